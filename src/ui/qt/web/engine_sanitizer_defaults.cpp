// SPDX-License-Identifier: GPL-3.0-or-later
// Linked into the web window's helper program (the one program with the browser engine) in the
// sanitizer build only. The engine is a
// stripped, uninstrumented library: what the sanitizers find inside it cannot be fixed here, and
// its frames carry no names narrower than the library's. Both entries are as narrow as that
// allows: every other check stays on, and a leak stays reported unless the engine is on its
// allocation stack (so a leak of ours made inside one of the engine's callbacks would be missed).
//
// What the engine shows in its tests (Qt WebEngine 6.4, Debian 12): a new/delete size mismatch
// while a page's web contents are destroyed, and about 4.5 KiB in some 30 allocations still held
// at exit, every frame inside libQt6WebEngineCore; and about 300 bytes the engine's font loading
// leaves in fontconfig, whose stack ends in that library.

extern "C" {

// Read before ASAN_OPTIONS, which still overrides any of these.
const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }

// Added to the suppressions of LSAN_OPTIONS (scripts/lsan.supp).
const char* __lsan_default_suppressions() { return "leak:libQt6WebEngineCore.so\nleak:libfontconfig.so\n"; }

}
