// SPDX-License-Identifier: GPL-3.0-or-later
#include "e2e/failing_sqlite_vfs.h"

#include <sqlcipher/sqlite3.h>

#include <atomic>
#include <cstring>

namespace tallowby::e2e {
namespace {

// Puts a shim in front of SQLite's default VFS that can make writes to one database fail as if the
// disk were full. Constructing FailingSqliteVfs registers the shim as the default; Open then wraps
// each real file in a ShimFile whose methods forward to it, and only Write may refuse. The path,
// switch, counter and real VFS pointer are shared by the whole process, because SQLite's callbacks
// are plain functions, so keep one instance alive at a time.
std::string databasePath;
std::atomic<bool> diskFull{false};
std::atomic<int> refusedWrites{0};
sqlite3_vfs* real = nullptr;
sqlite3_vfs shim{};

// The shim's file: its own methods first, the real VFS's file right behind it.
struct ShimFile {
  // Must stay the first member: SQLite passes this sqlite3_file back to each method, and Shim
  // casts its address to the whole ShimFile.
  sqlite3_file base;
  // Decided once in Open, so Write needs no name lookup.
  bool ofTheDatabase;
  sqlite3_file* Real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

ShimFile* Shim(sqlite3_file* file) { return reinterpret_cast<ShimFile*>(file); }
sqlite3_file* RealOf(sqlite3_file* file) { return Shim(file)->Real(); }

int Close(sqlite3_file* f) { return RealOf(f)->pMethods->xClose(RealOf(f)); }
int Read(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
  return RealOf(f)->pMethods->xRead(RealOf(f), buffer, amount, offset);
}
int Write(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
  // Refuses before anything reaches the real file, so a refused write leaves no partial data.
  // Reads, syncs and truncation still go through while the disk is "full".
  if (Shim(f)->ofTheDatabase && diskFull) {
    ++refusedWrites;
    return SQLITE_FULL;
  }
  return RealOf(f)->pMethods->xWrite(RealOf(f), buffer, amount, offset);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) { return RealOf(f)->pMethods->xTruncate(RealOf(f), size); }
int Sync(sqlite3_file* f, int flags) { return RealOf(f)->pMethods->xSync(RealOf(f), flags); }
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return RealOf(f)->pMethods->xFileSize(RealOf(f), size); }
int Lock(sqlite3_file* f, int level) { return RealOf(f)->pMethods->xLock(RealOf(f), level); }
int Unlock(sqlite3_file* f, int level) { return RealOf(f)->pMethods->xUnlock(RealOf(f), level); }
int CheckReservedLock(sqlite3_file* f, int* out) { return RealOf(f)->pMethods->xCheckReservedLock(RealOf(f), out); }
int FileControl(sqlite3_file* f, int op, void* arg) { return RealOf(f)->pMethods->xFileControl(RealOf(f), op, arg); }
int SectorSize(sqlite3_file* f) { return RealOf(f)->pMethods->xSectorSize(RealOf(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return RealOf(f)->pMethods->xDeviceCharacteristics(RealOf(f)); }
int ShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
  return RealOf(f)->pMethods->xShmMap(RealOf(f), page, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) { return RealOf(f)->pMethods->xShmLock(RealOf(f), offset, n, flags); }
void ShmBarrier(sqlite3_file* f) { RealOf(f)->pMethods->xShmBarrier(RealOf(f)); }
int ShmUnmap(sqlite3_file* f, int deleteFlag) { return RealOf(f)->pMethods->xShmUnmap(RealOf(f), deleteFlag); }
int Fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
  return RealOf(f)->pMethods->xFetch(RealOf(f), offset, amount, out);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) { return RealOf(f)->pMethods->xUnfetch(RealOf(f), offset, page); }

// The methods the real file has, in the version it has.
sqlite3_io_methods MethodsFor(const sqlite3_io_methods& realMethods) {
  // Zeroed first, so methods newer than the real file's version stay null: a version 1 file gets
  // neither the shared memory group nor the fetch pair.
  sqlite3_io_methods m{};
  m.iVersion = realMethods.iVersion;
  m.xClose = Close;
  m.xRead = Read;
  m.xWrite = Write;
  m.xTruncate = Truncate;
  m.xSync = Sync;
  m.xFileSize = FileSize;
  m.xLock = Lock;
  m.xUnlock = Unlock;
  m.xCheckReservedLock = CheckReservedLock;
  m.xFileControl = FileControl;
  m.xSectorSize = SectorSize;
  m.xDeviceCharacteristics = DeviceCharacteristics;
  if (realMethods.iVersion >= 2) {
    m.xShmMap = ShmMap;
    m.xShmLock = ShmLock;
    m.xShmBarrier = ShmBarrier;
    m.xShmUnmap = ShmUnmap;
  }
  if (realMethods.iVersion >= 3) {
    m.xFetch = Fetch;
    m.xUnfetch = Unfetch;
  }
  return m;
}

// One set of methods per version the real VFS hands out (unix files use one).
sqlite3_io_methods methods[4];

int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  ShimFile* shimFile = Shim(file);
  // SQLite calls xClose only when pMethods is set, so it stays null until the real open has
  // succeeded.
  shimFile->base.pMethods = nullptr;
  // A prefix match, so the database's companions count too: with path "/t/a.db", "/t/a.db-journal"
  // and "/t/a.db-wal" are also refused. Temporary files may come with a null name and never match.
  shimFile->ofTheDatabase = name != nullptr && std::strncmp(name, databasePath.c_str(), databasePath.size()) == 0;
  const int rc = real->xOpen(real, name, shimFile->Real(), flags, outFlags);
  if (rc != SQLITE_OK || shimFile->Real()->pMethods == nullptr) return rc;
  const sqlite3_io_methods& realMethods = *shimFile->Real()->pMethods;
  // Clamped to the array's indexes 1 to 3: version 0 uses slot 1, version 4 slot 3.
  const int version = realMethods.iVersion < 1 ? 1 : (realMethods.iVersion > 3 ? 3 : realMethods.iVersion);
  methods[version] = MethodsFor(realMethods);
  // SQLite keeps this pointer while the file is open, so the table has static storage.
  shimFile->base.pMethods = &methods[version];
  return rc;
}

int Delete(sqlite3_vfs*, const char* name, int syncDir) { return real->xDelete(real, name, syncDir); }
int Access(sqlite3_vfs*, const char* name, int flags, int* out) { return real->xAccess(real, name, flags, out); }
int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) { return real->xFullPathname(real, name, size, out); }
void* DlOpen(sqlite3_vfs*, const char* name) { return real->xDlOpen(real, name); }
void DlError(sqlite3_vfs*, int size, char* out) { real->xDlError(real, size, out); }
// Takes a library handle and a symbol name and returns a pointer to a void function.
void (*DlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) { return real->xDlSym(real, handle, symbol); }
void DlClose(sqlite3_vfs*, void* handle) { real->xDlClose(real, handle); }
int Randomness(sqlite3_vfs*, int size, char* out) { return real->xRandomness(real, size, out); }
int Sleep(sqlite3_vfs*, int micro) { return real->xSleep(real, micro); }
int CurrentTime(sqlite3_vfs*, double* out) { return real->xCurrentTime(real, out); }
int GetLastError(sqlite3_vfs*, int size, char* out) { return real->xGetLastError ? real->xGetLastError(real, size, out) : 0; }
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return real->xCurrentTimeInt64(real, out); }

}  // namespace

FailingSqliteVfs::FailingSqliteVfs(std::string path) {
  databasePath = std::move(path);
  diskFull = false;
  refusedWrites = 0;
  // The built-in VFSes must be registered before the default one is looked up.
  sqlite3_initialize();
  real = sqlite3_vfs_find(nullptr);
  shim = {};
  shim.iVersion = 2;
  // SQLite allocates this many bytes per open file. Real() points just past the ShimFile, so the
  // block must hold both: 16 + 120 would give 136.
  shim.szOsFile = static_cast<int>(sizeof(ShimFile)) + real->szOsFile;
  shim.mxPathname = real->mxPathname;
  shim.zName = "tallowby-full-disk";
  shim.xOpen = Open;
  shim.xDelete = Delete;
  shim.xAccess = Access;
  shim.xFullPathname = FullPathname;
  shim.xDlOpen = DlOpen;
  shim.xDlError = DlError;
  shim.xDlSym = DlSym;
  shim.xDlClose = DlClose;
  shim.xRandomness = Randomness;
  shim.xSleep = Sleep;
  shim.xCurrentTime = CurrentTime;
  shim.xGetLastError = GetLastError;
  shim.xCurrentTimeInt64 = CurrentTimeInt64;
  // The 1 makes the shim the default, so connections opened without naming a VFS go through it.
  sqlite3_vfs_register(&shim, 1);
}

FailingSqliteVfs::~FailingSqliteVfs() {
  sqlite3_vfs_unregister(&shim);
  // Registering again with 1 makes the real VFS the default once more.
  sqlite3_vfs_register(real, 1);
}

// Write reads the flag on each call, so connections already open feel the change at their next
// write.
void FailingSqliteVfs::SetFull(bool full) { diskFull = full; }

// Counts since construction; SetFull(false) does not reset it.
int FailingSqliteVfs::RefusedWrites() const { return refusedWrites; }

}  // namespace tallowby::e2e
