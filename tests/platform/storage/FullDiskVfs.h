#pragma once
// An SQLite I/O layer for tests that fails the way a full disk fails: while "full", every
// write answers SQLITE_FULL and the shared-memory index of a WAL file cannot be made
// (SQLITE_IOERR_SHMSIZE, what SQLite says when it cannot extend that file). Everything else
// goes to SQLite's own layer, so the files are the real ones.
//
//   FullDiskVfs::Register();                       // once; name FullDiskVfs::NAME
//   FullDiskVfs::SetFull(true);  ...  FullDiskVfs::SetFull(false);

namespace FullDiskVfs {

inline constexpr const char* NAME = "ringfall-test-full-disk";

void Register();
void SetFull(bool full);

}  // namespace FullDiskVfs
