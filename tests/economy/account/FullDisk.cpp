/*
 * Puts a thin layer between SQLite and its default VFS so that chosen files can be made to fail as
 * on a full disk. The constructor registers the layer as the default; from then on Open lets the
 * base VFS open the real file and places a small header in front of it. File calls arrive through
 * METHODS and are forwarded to that real file, but Write, Truncate and Sync ask Refuses first.
 * Refuses joins the per-file mark made by Open with the full flag of the live FullDisk, found
 * through a file-wide pointer. That pointer and the watched folder are shared state, so the code
 * expects one FullDisk at a time.
 */
#include "tests/economy/account/FullDisk.h"

#include <sqlite3.h>

#include <cstring>

namespace {

// The instance whose full flag Refuses reads; while it is null nothing is refused.
FullDisk* current = nullptr;

// The header of each open file. SQLite allocates the block and passes its start as a
// sqlite3_file*, so `base` must stay the first member for the casts back to ShimFile to hold.
struct ShimFile {
  sqlite3_file base;  // pMethods: the shim's methods
  bool watched;
  // The base VFS's own file object begins right behind this header, in the room that szOsFile
  // reserves for it.
  sqlite3_file* Real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<ShimFile*>(file)->Real(); }
bool Refuses(sqlite3_file* file);

int Close(sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); }
// Reads are forwarded even while the disk is full, since a full file system still gives back what
// it holds.
int Read(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
  return Real(f)->pMethods->xRead(Real(f), data, amount, offset);
}
int Write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
  // The refusal comes before the base is called, so no part of a refused write reaches the file.
  if (Refuses(f)) return SQLITE_FULL;
  return Real(f)->pMethods->xWrite(Real(f), data, amount, offset);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
  if (Refuses(f)) return SQLITE_FULL;
  return Real(f)->pMethods->xTruncate(Real(f), size);
}
int Sync(sqlite3_file* f, int flags) {
  if (Refuses(f)) return SQLITE_FULL;
  return Real(f)->pMethods->xSync(Real(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); }
int Lock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
int Unlock(sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
int CheckReservedLock(sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); }
int FileControl(sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); }
int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
int ShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
  return Real(f)->pMethods->xShmMap(Real(f), page, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int deleteFlag) { return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag); }
int Fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
  return Real(f)->pMethods->xFetch(Real(f), offset, amount, out);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 offset, void* data) {
  return Real(f)->pMethods->xUnfetch(Real(f), offset, data);
}

// The initializer is positional and must follow the member order of sqlite3_io_methods. The
// leading 3 is the interface version, which tells SQLite that the shared memory methods and Fetch
// and Unfetch are present.
const sqlite3_io_methods METHODS = {3,         Close,       Read,     Write,        Truncate,    Sync,
                                    FileSize,  Lock,        Unlock,   CheckReservedLock, FileControl, SectorSize,
                                    DeviceCharacteristics, ShmMap, ShmLock, ShmBarrier, ShmUnmap, Fetch, Unfetch};

// The base VFS must receive its own pointer and not the shim's, because it may read its own
// pAppData.
sqlite3_vfs* Base(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }

}  // namespace

// SQLite keeps the address of a registered VFS, so this lives on the heap for as long as the
// FullDisk does. The braces zero the fields that the constructor does not set.
struct FullDisk::Shim {
  sqlite3_vfs vfs{};
  sqlite3_vfs* base = nullptr;
  std::string folder;
};

namespace {

const std::string& WatchedFolder();

int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  auto* shim = reinterpret_cast<ShimFile*>(file);
  // SQLite calls xClose after a failed open if pMethods is set. Null here keeps Close away from a
  // file the base never opened.
  shim->base.pMethods = nullptr;
  int rc = Base(vfs)->xOpen(Base(vfs), name, shim->Real(), flags, outFlags);
  if (rc != SQLITE_OK) return rc;
  // The mark is made once, at open. Journal and WAL files sit beside their database and so share
  // the folder prefix. SQLite passes a null name for temporary files, which are left unwatched.
  shim->watched = name && std::strncmp(name, WatchedFolder().c_str(), WatchedFolder().size()) == 0;
  shim->base.pMethods = &METHODS;
  return SQLITE_OK;
}
int Delete(sqlite3_vfs* v, const char* name, int syncDir) { return Base(v)->xDelete(Base(v), name, syncDir); }
int Access(sqlite3_vfs* v, const char* name, int flags, int* out) { return Base(v)->xAccess(Base(v), name, flags, out); }
int FullPathname(sqlite3_vfs* v, const char* name, int n, char* out) {
  return Base(v)->xFullPathname(Base(v), name, n, out);
}
void* DlOpen(sqlite3_vfs* v, const char* name) { return Base(v)->xDlOpen(Base(v), name); }
void DlError(sqlite3_vfs* v, int n, char* out) { Base(v)->xDlError(Base(v), n, out); }
void (*DlSym(sqlite3_vfs* v, void* handle, const char* symbol))(void) { return Base(v)->xDlSym(Base(v), handle, symbol); }
void DlClose(sqlite3_vfs* v, void* handle) { Base(v)->xDlClose(Base(v), handle); }
int Randomness(sqlite3_vfs* v, int n, char* out) { return Base(v)->xRandomness(Base(v), n, out); }
int Sleep(sqlite3_vfs* v, int micro) { return Base(v)->xSleep(Base(v), micro); }
int CurrentTime(sqlite3_vfs* v, double* out) { return Base(v)->xCurrentTime(Base(v), out); }
int GetLastError(sqlite3_vfs* v, int n, char* out) { return Base(v)->xGetLastError(Base(v), n, out); }
int CurrentTimeInt64(sqlite3_vfs* v, sqlite3_int64* out) { return Base(v)->xCurrentTimeInt64(Base(v), out); }

std::string watchedFolder;
const std::string& WatchedFolder() { return watchedFolder; }

}  // namespace

namespace {
// The flag is read at each call, so SetFull also affects files that are already open.
bool Refuses(sqlite3_file* file) {
  if (!current || !current->IsFull() || !reinterpret_cast<ShimFile*>(file)->watched) return false;
  return true;
}
}  // namespace

FullDisk::FullDisk(const std::filesystem::path& folderPath) : shim(std::make_unique<Shim>()) {
  std::filesystem::create_directories(folderPath);
  // Links are resolved in the part of the path that exists, which is why the folder is created
  // first.
  folder = std::filesystem::weakly_canonical(folderPath).string();
  watchedFolder = folder;
  // The default has to be looked up before the shim is registered; afterwards this call would
  // return the shim, which would then forward to itself.
  shim->base = sqlite3_vfs_find(nullptr);
  sqlite3_vfs& vfs = shim->vfs;
  // Version 2 covers xCurrentTimeInt64 but not the system call methods of version 3, which stay
  // null here.
  vfs.iVersion = 2;
  // One allocation holds both parts: with a 16-byte header and a base file of 120 bytes, SQLite
  // would reserve 136.
  vfs.szOsFile = static_cast<int>(sizeof(ShimFile)) + shim->base->szOsFile;
  vfs.mxPathname = shim->base->mxPathname;
  vfs.zName = "ringfall-full-disk";
  vfs.pAppData = shim->base;
  vfs.xOpen = Open;
  vfs.xDelete = Delete;
  vfs.xAccess = Access;
  vfs.xFullPathname = FullPathname;
  vfs.xDlOpen = DlOpen;
  vfs.xDlError = DlError;
  vfs.xDlSym = DlSym;
  vfs.xDlClose = DlClose;
  vfs.xRandomness = Randomness;
  vfs.xSleep = Sleep;
  vfs.xCurrentTime = CurrentTime;
  vfs.xGetLastError = GetLastError;
  vfs.xCurrentTimeInt64 = CurrentTimeInt64;
  // The 1 makes it the default, so databases opened without a VFS name go through it.
  sqlite3_vfs_register(&vfs, 1);
  current = this;
}

FullDisk::~FullDisk() {
  // Refusals end first, then the shim leaves SQLite's list before its memory is freed, and the
  // base becomes the default again.
  current = nullptr;
  sqlite3_vfs_unregister(&shim->vfs);
  sqlite3_vfs_register(shim->base, 1);
}
