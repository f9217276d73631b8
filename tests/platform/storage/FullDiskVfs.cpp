/*
 * Puts a thin VFS in front of SQLite's default one, so that tests can switch storage failures on
 * and off under a live database. Register looks up the default VFS and must run before a database
 * is opened by NAME. From then on Open builds a pair of file records in one block, ours followed
 * by the real one, and METHODS sends each file call through RealOf to the second record. Write and
 * ShmMap consult one process-wide flag first, which SetFull changes for files already open as
 * well.
 */
#include "tests/platform/storage/FullDiskVfs.h"

#include <sqlite3.h>

#include <atomic>

namespace FullDiskVfs {
namespace {

// Atomic because SQLite may be inside a call on one thread while a test flips the flag on another.
std::atomic<bool> diskFull{false};
// Null until Register has run, which is also how a repeated Register is recognised. The forwarding
// functions use it without a check.
sqlite3_vfs* real = nullptr;
// SQLite keeps a pointer to this record rather than a copy, so it needs static storage.
sqlite3_vfs shim{};

// Our file record, followed in the same allocation by the real layer's record.
struct ShimFile {
  // Has to stay the first member: SQLite passes a sqlite3_file pointer, and RealOf casts it back
  // to the ShimFile that starts at the same address.
  sqlite3_file base;
  // Adding 1 steps over one whole ShimFile. If that is 8 bytes, the real record starts at byte 8
  // of the block sized in Register.
  sqlite3_file* Real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

sqlite3_file* RealOf(sqlite3_file* file) { return reinterpret_cast<ShimFile*>(file)->Real(); }

int Close(sqlite3_file* f) { return RealOf(f)->pMethods->xClose(RealOf(f)); }
int Read(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset) {
  return RealOf(f)->pMethods->xRead(RealOf(f), out, amount, offset);
}
int Write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
  // Answers before the real layer is touched, so a refused write leaves no partial data behind.
  if (diskFull) return SQLITE_FULL;
  return RealOf(f)->pMethods->xWrite(RealOf(f), data, amount, offset);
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
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  // The extend argument is not looked at, so mapping a region that already exists fails too.
  if (diskFull) return SQLITE_IOERR_SHMSIZE;
  return RealOf(f)->pMethods->xShmMap(RealOf(f), region, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return RealOf(f)->pMethods->xShmLock(RealOf(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) { RealOf(f)->pMethods->xShmBarrier(RealOf(f)); }
int ShmUnmap(sqlite3_file* f, int deleteFlag) { return RealOf(f)->pMethods->xShmUnmap(RealOf(f), deleteFlag); }
int Fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
  return RealOf(f)->pMethods->xFetch(RealOf(f), offset, amount, out);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
  return RealOf(f)->pMethods->xUnfetch(RealOf(f), offset, page);
}

// Filled by position, so the order must match sqlite3_io_methods. Version 3 tells SQLite that the
// shared-memory and the Fetch/Unfetch entries are present.
const sqlite3_io_methods METHODS = {
    3,      Close,     Read,        Write,       Truncate, Sync,    FileSize, Lock,  Unlock, CheckReservedLock,
    FileControl, SectorSize, DeviceCharacteristics, ShmMap, ShmLock, ShmBarrier, ShmUnmap, Fetch, Unfetch,
};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  auto* ours = reinterpret_cast<ShimFile*>(file);
  // SQLite calls xClose on any file whose pMethods is set, even after a failed open. Null stays in
  // place unless the real open succeeds.
  ours->base.pMethods = nullptr;
  int code = real->xOpen(real, name, ours->Real(), flags, outFlags);
  if (code == SQLITE_OK && ours->Real()->pMethods) ours->base.pMethods = &METHODS;
  return code;
}
int Delete(sqlite3_vfs*, const char* name, int syncDir) { return real->xDelete(real, name, syncDir); }
int Access(sqlite3_vfs*, const char* name, int flags, int* out) { return real->xAccess(real, name, flags, out); }
int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return real->xFullPathname(real, name, size, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) { return real->xDlOpen(real, name); }
void DlError(sqlite3_vfs*, int size, char* out) { real->xDlError(real, size, out); }
void (*DlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) { return real->xDlSym(real, handle, symbol); }
void DlClose(sqlite3_vfs*, void* handle) { real->xDlClose(real, handle); }
int Randomness(sqlite3_vfs*, int size, char* out) { return real->xRandomness(real, size, out); }
int Sleep(sqlite3_vfs*, int micros) { return real->xSleep(real, micros); }
int CurrentTime(sqlite3_vfs*, double* out) { return real->xCurrentTime(real, out); }
int GetLastError(sqlite3_vfs*, int size, char* out) { return real->xGetLastError(real, size, out); }
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return real->xCurrentTimeInt64(real, out); }

}  // namespace

void Register() {
  if (real) return;
  real = sqlite3_vfs_find(nullptr);
  shim.iVersion = 2;
  // SQLite allocates this many bytes per file, so it must cover both records: 8 for ours and 120
  // for the real one would give 128.
  shim.szOsFile = static_cast<int>(sizeof(ShimFile)) + real->szOsFile;
  shim.mxPathname = real->mxPathname;
  shim.zName = NAME;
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
  // The 0 leaves the default VFS as it was, so only databases opened with NAME pass through the
  // shim.
  sqlite3_vfs_register(&shim, 0);
}

void SetFull(bool full) { diskFull = full; }

}  // namespace FullDiskVfs
