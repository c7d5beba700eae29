// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Other processes, as far as files left behind by them are concerned.

namespace tallowby::runtime {

// True while a process with this id exists (whoever owns it). A file named after a process that is
// not alive was left by one that ended without cleaning up: a kill, a crash, a power cut. An id
// may be reused by a later process, so a file of a dead one can look alive; never the other way.
bool ProcessAlive(long pid);

}  // namespace tallowby::runtime
