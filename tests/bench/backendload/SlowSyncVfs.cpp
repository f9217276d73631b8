/*
 * Registers a SQLite VFS that wraps the process's current default one and lengthens syncs. SQLite
 * opens a file through Open, which has the real VFS open its own file in the memory right behind
 * ours and then puts our method table in front. From then on SQLite calls the functions here, and
 * they forward to the real file's methods; only Sync adds something, a sleep. InstallSlowSync has
 * to run before the first open, because Open relies on the pointer it stores.
 */
#include "tests/bench/backendload/SlowSyncVfs.h"

#include <sqlite3.h>
#include <sys/prctl.h>

#include <thread>

namespace BenchPlayers {
namespace {

// Read by each syncing thread without a lock, so it must be set before files are in use; zero
// means no added wait.
std::chrono::microseconds extra{0};
sqlite3_vfs* real = nullptr;
// Static because SQLite keeps the registered pointer instead of a copy.
sqlite3_vfs slow;

// Our file: the method table first (SQLite's layout), then the real VFS's file.
struct SlowFile {
  sqlite3_file base;
  sqlite3_file* Inner() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

sqlite3_file* Inner(sqlite3_file* file) { return reinterpret_cast<SlowFile*>(file)->Inner(); }

int Close(sqlite3_file* f) { return Inner(f)->pMethods->xClose(Inner(f)); }
int Read(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset) {
  return Inner(f)->pMethods->xRead(Inner(f), out, amount, offset);
}
int Write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
  return Inner(f)->pMethods->xWrite(Inner(f), data, amount, offset);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) { return Inner(f)->pMethods->xTruncate(Inner(f), size); }
// The wait comes on top of the real sync, even a failed one, and the real result is returned: a
// 300 us sync with 2000 us extra takes about 2300 us.
int Sync(sqlite3_file* f, int flags) {
  int rc = Inner(f)->pMethods->xSync(Inner(f), flags);
  if (extra.count() > 0) {
    // The kernel's default 50 us of timer slack would make every wait that much longer.
    thread_local bool tight = prctl(PR_SET_TIMERSLACK, 1000UL) == 0;
    (void)tight;
    std::this_thread::sleep_for(extra);
  }
  return rc;
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Inner(f)->pMethods->xFileSize(Inner(f), size); }
int Lock(sqlite3_file* f, int level) { return Inner(f)->pMethods->xLock(Inner(f), level); }
int Unlock(sqlite3_file* f, int level) { return Inner(f)->pMethods->xUnlock(Inner(f), level); }
int CheckReservedLock(sqlite3_file* f, int* out) { return Inner(f)->pMethods->xCheckReservedLock(Inner(f), out); }
int FileControl(sqlite3_file* f, int op, void* arg) { return Inner(f)->pMethods->xFileControl(Inner(f), op, arg); }
int SectorSize(sqlite3_file* f) { return Inner(f)->pMethods->xSectorSize(Inner(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return Inner(f)->pMethods->xDeviceCharacteristics(Inner(f)); }
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  return Inner(f)->pMethods->xShmMap(Inner(f), region, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return Inner(f)->pMethods->xShmLock(Inner(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) { Inner(f)->pMethods->xShmBarrier(Inner(f)); }
int ShmUnmap(sqlite3_file* f, int deleteFlag) { return Inner(f)->pMethods->xShmUnmap(Inner(f), deleteFlag); }
int Fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
  return Inner(f)->pMethods->xFetch(Inner(f), offset, amount, out);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
  return Inner(f)->pMethods->xUnfetch(Inner(f), offset, page);
}

// The entries are positional and must keep the order of sqlite3_io_methods. Version 3 tells SQLite
// that the shared-memory and the fetch calls are present.
const sqlite3_io_methods methods = {3,        Close,    Read,        Write,      Truncate, Sync,
                                    FileSize, Lock,     Unlock,      CheckReservedLock, FileControl,
                                    SectorSize, DeviceCharacteristics, ShmMap, ShmLock, ShmBarrier,
                                    ShmUnmap, Fetch,    Unfetch};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  auto* ours = reinterpret_cast<SlowFile*>(file);
  ours->base.pMethods = nullptr;
  // Cleared so that the test after the open sees only what the real VFS set, not leftover bytes.
  ours->Inner()->pMethods = nullptr;
  int rc = real->xOpen(real, name, ours->Inner(), flags, outFlags);
  // Set even when the open failed but left methods behind: SQLite then closes the file.
  if (ours->Inner()->pMethods) ours->base.pMethods = &methods;
  return rc;
}

}  // namespace

void InstallSlowSync(std::chrono::microseconds extraPerSync) {
  extra = extraPerSync;
  // Must come before the registration: afterwards this lookup would return our own VFS, and Open
  // would call itself without end.
  real = sqlite3_vfs_find(nullptr);
  slow = *real;
  slow.zName = "slow-sync";
  // SQLite allocates this many bytes per file, so both parts must fit: 8 of ours and 120 of the
  // real one make 128.
  slow.szOsFile = static_cast<int>(sizeof(SlowFile)) + real->szOsFile;
  slow.xOpen = Open;
  sqlite3_vfs_register(&slow, 1);
}

}  // namespace BenchPlayers
