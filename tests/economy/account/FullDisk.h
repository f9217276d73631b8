#pragma once
// A disk that fills up, for the real SQLite preference file: an SQLite VFS over the default one,
// registered as the default while it lives, that fails every write, truncation and sync of a
// file under `folder` with SQLITE_FULL while SetFull(true) holds, as a full file system does.
// Files elsewhere (the local backend's own database) are left alone. It must outlive every
// database opened while it was registered. Main thread only.

#include <filesystem>
#include <memory>
#include <string>

class FullDisk {
 public:
  explicit FullDisk(const std::filesystem::path& folder);
  ~FullDisk();
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  void SetFull(bool value) { full = value; }
  bool IsFull() const { return full; }

  struct Shim;

 private:
  std::string folder;
  bool full = false;
  std::unique_ptr<Shim> shim;
};
