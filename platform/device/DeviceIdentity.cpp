/*
 * Finds the player's device id by trying the file first, then the preference store's copy, and
 * makes a new one only when neither has anything to offer. The order of the checks in Establish is
 * the point: each case that could hide an existing id returns before the code that creates one. A
 * result is a failure until a branch sets ok, and a failed one carries a problem text that is also
 * logged. The files written here go through WriteAtomically, so a reader sees either the old
 * content or the complete new one.
 */
#include "platform/device/DeviceIdentity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "platform/device/Device.h"
#include "platform/storage/SetAside.h"
#include "platform/runtime/Log.h"
#include "platform/storage/PreferenceStore.h"

namespace Engine {
namespace {

constexpr std::size_t ID_BYTES = 8;
// A well-formed file is 17 bytes; anything much longer is not one of ours.
constexpr std::size_t MAX_FILE_BYTES = 256;

std::string ErrnoText(int error) { return std::strerror(error); }

// Missing is the one outcome that can lead to a new id, so it is kept for a file that truly does
// not exist. Any other failure to open or read must stay Unreadable.
enum class ReadOutcome { Missing, Read, Unreadable };

// Fills content on Read and problem on Unreadable. An empty file counts as Read with empty
// content, which the caller then treats as damaged.
ReadOutcome ReadSmallFile(const std::filesystem::path& file, std::string& content, std::string& problem) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return ReadOutcome::Missing;
    problem = ErrnoText(errno);
    return ReadOutcome::Unreadable;
  }
  content.clear();
  // One byte larger than the limit, so a single read can show that a file is too long. A file of
  // 300 bytes may give 257 at once, which ends the loop; the rest is never read.
  char buffer[MAX_FILE_BYTES + 1];
  while (content.size() <= MAX_FILE_BYTES) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      // A signal interrupted the read before any data arrived; that is no fault of the file, so
      // try again.
      if (errno == EINTR) continue;
      problem = ErrnoText(errno);
      ::close(fd);
      return ReadOutcome::Unreadable;
    }
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return ReadOutcome::Read;
}

// The id in a file's text, or empty when the text is not exactly one id (a trailing line end
// is allowed).
std::string IdFromText(std::string text) {
  // At most one line feed and then one carriage return are dropped. An id followed by "\r\n" is 18
  // bytes and comes down to 16; with two line feeds 17 remain and the text is refused.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return DeviceIdentity::IsWellFormed(text) ? text : std::string();
}

// Says why content was refused, for messages only. The size is reported but not the content
// itself.
std::string Describe(const std::string& content) {
  if (content.empty()) return "it is empty";
  if (content.size() > MAX_FILE_BYTES) return fmt::format("it holds more than {} bytes", MAX_FILE_BYTES);
  return fmt::format("it holds {} bytes that are not a device id", content.size());
}

}  // namespace

bool DeviceIdentity::IsWellFormed(const std::string& id) {
  // Two hex digits per byte: 8 bytes make 16 characters. Digits of either case pass.
  if (id.size() != ID_BYTES * 2) return false;
  for (char c : id)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

bool DeviceIdentity::WriteAtomically(const std::filesystem::path& file, const std::string& content,
                                     std::string& problem) {
  // A bare file name has no parent path, so the current folder stands in; the folder is opened by
  // name further down to sync it.
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  // The temporary file sits beside the target because rename cannot move a file across file
  // systems. The random suffix keeps two writers from sharing a name, and O_EXCL makes the open
  // fail if the name is taken after all.
  const std::filesystem::path temporary = file.string() + ".tmp-" + Device::RandomHex(4);
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    problem = "cannot create " + temporary.string() + ": " + ErrnoText(errno);
    return false;
  }
  // For failures while fd is still open. The errno text is taken first, since close and unlink may
  // overwrite errno.
  auto fail = [&](const std::string& what) {
    problem = what + ": " + ErrnoText(errno);
    ::close(fd);
    ::unlink(temporary.c_str());
    return false;
  };
  std::size_t written = 0;
  // write may accept fewer bytes than asked for, so continue from where it stopped until
  // everything is out.
  while (written < content.size()) {
    ssize_t wrote = ::write(fd, content.data() + written, content.size() - written);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write " + temporary.string());
    }
    written += static_cast<std::size_t>(wrote);
  }
  // The data must reach the disk before the rename; otherwise a power cut could leave the final
  // name pointing at an empty or partial file.
  if (::fsync(fd) != 0) return fail("cannot sync " + temporary.string());
  // This does not go through fail, which would close fd a second time; by then the number could
  // belong to another open file.
  if (::close(fd) != 0) {
    problem = "cannot close " + temporary.string() + ": " + ErrnoText(errno);
    ::unlink(temporary.c_str());
    return false;
  }
  if (::rename(temporary.c_str(), file.c_str()) != 0) {
    problem = "cannot rename " + temporary.string() + " to " + file.string() + ": " + ErrnoText(errno);
    ::unlink(temporary.c_str());
    return false;
  }
  // The rename itself is durable only once the folder is synced.
  int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new content is already in place under its final name here, so a folder that cannot be
  // opened does not turn the write into a failure.
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
  return true;
}

DeviceIdentity::Result DeviceIdentity::Establish(const std::filesystem::path& dataDir,
                                                 const PreferenceStore* legacyStore) {
  Result result;
  const std::filesystem::path file = dataDir / FILE_NAME;
  std::string legacy = legacyStore ? legacyStore->GetString(Device::ANDROID_ID_KEY) : std::string();
  // A malformed id in the store counts as no id from here on, so the branches below need only test
  // for empty.
  if (!IsWellFormed(legacy)) legacy.clear();

  std::string content, problem;
  ReadOutcome read = ReadSmallFile(file, content, problem);
  // This fails even when the store has an id: the file exists and may hold a different one, which
  // must not be overruled unseen.
  if (read == ReadOutcome::Unreadable) {
    result.problem = fmt::format(
        "cannot read the device id file {} ({}); it says which player account is yours, so the game does not "
        "start as a new player. Make the file readable, or restore it from a backup.",
        file.string(), problem);
    Log::Error("[Device] " + result.problem);
    return result;
  }
  if (read == ReadOutcome::Read) {
    std::string id = IdFromText(content);
    if (!id.empty()) {
      result.ok = true;
      result.id = id;
      result.source = Source::File;
      return result;
    }
    if (legacy.empty()) {
      result.problem = fmt::format(
          "the device id file {} is damaged ({}); it says which player account is yours, so the game does not "
          "start as a new player. Restore the file from a backup, or delete it to start as a new player.",
          file.string(), Describe(content));
      Log::Error("[Device] " + result.problem);
      return result;
    }
    // The store still knows the id: keep the damaged file for a person to look at, and
    // write the id back.
    const std::filesystem::path aside = FreeSetAsidePath(file, "damaged");
    // With an error_code the rename reports failure instead of throwing. A failed move only
    // changes the log text, because WriteAtomically then replaces the damaged file where it lies.
    std::error_code error;
    std::filesystem::rename(file, aside, error);
    Log::Error(fmt::format("[Device] The device id file {} is damaged ({}); {}, and it is rewritten from the "
                           "preference store's copy of the id",
                           file.string(), Describe(content),
                           error ? "it could not be moved aside (" + error.message() + ")"
                                 : "moved it aside to " + aside.string()));
    result.ok = true;
    result.id = legacy;
    result.source = Source::Repaired;
    // The result is already ok, as the id is known from the store. If this write fails, the next
    // start finds either no file and migrates, or the damaged file still there and repairs again.
    if (!WriteAtomically(file, legacy + "\n", problem))
      Log::Error("[Device] Could not rewrite the device id file (" + problem + "); the next start tries again");
    return result;
  }

  // No file yet.
  if (!legacy.empty()) {
    result.ok = true;
    result.id = legacy;
    result.source = Source::Migrated;
    if (WriteAtomically(file, legacy + "\n", problem))
      Log::Info("[Device] The device id moved from the preference store into " + file.string());
    else
      Log::Error("[Device] Could not write the device id file " + file.string() + " (" + problem +
                 "); the id stays in the preference store and the next start tries again");
    return result;
  }
  // Reached only when the store gave no usable id. An empty answer proves nothing if the store
  // itself could not be read, so this check has to come before a new id is made.
  if (legacyStore && !legacyStore->ReadTheFile()) {
    // The store could not be read, and it may hold the id of a player from an older build.
    result.problem = fmt::format(
        "cannot read the preference store {}, which may hold your device id, and there is no {} yet; the game "
        "does not start as a new player. Check the disk and start again.",
        legacyStore->File().string(), file.string());
    Log::Error("[Device] " + result.problem);
    return result;
  }
  std::string id = Device::RandomHex(ID_BYTES);
  // Unlike the branches that take the id from the store, this one must succeed before ok is set:
  // no other copy of the new id exists, and an unsaved one would be lost at the next start.
  if (!WriteAtomically(file, id + "\n", problem)) {
    result.problem = fmt::format(
        "cannot store a new device id in {} ({}); without it every start would be a new player account. Free "
        "some disk space or make the folder writable, or choose another folder with --data-dir.",
        dataDir.string(), problem);
    Log::Error("[Device] " + result.problem);
    return result;
  }
  Log::Debug("[Device] A new device id was made and stored in " + file.string());
  result.ok = true;
  result.id = id;
  result.source = Source::Created;
  return result;
}

}  // namespace Engine
