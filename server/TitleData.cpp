/*
 * Checks, reads and rewrites a JSON object of text values, and keeps its last good contents in
 * memory. File text passes through Read into Parse, which applies KeyProblem and ValueProblem to
 * each entry, so Load, Current and Write accept the same files. Load and Current share the cached
 * values and the stamp under one mutex. Write is static and touches just the file: a running
 * instance learns of the change when Current next compares stamps.
 */
#include "server/TitleData.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/runtime/Log.h"

namespace Server {
namespace {

// Explicit ranges keep the test independent of the locale. The bytes of a multi-byte UTF-8
// character fall outside them, so a key is plain ASCII.
bool IsKeyCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.' || c == ':';
}

// Writes `text` to `file` through a temporary file of the same folder, synced before the rename
// so that a crash leaves either the old file or the new one.
bool ReplaceFile(const std::filesystem::path& file, const std::string& text, std::string& error) {
  // A bare file name has no parent path, so "." stands in for it. The temporary file has to be in
  // the target's folder because a rename cannot cross file systems.
  std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  // mkstemp overwrites the six X in place, so this string holds the real name afterwards. For
  // "data/a.json" the pattern is "data/.a.json.XXXXXX".
  std::string temporary = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
  int fd = mkstemp(temporary.data());
  if (fd < 0) {
    error = fmt::format("cannot write in {}: {}", folder.string(), std::strerror(errno));
    return false;
  }
  // The file keeps the usual permissions of a content file, whatever mkstemp chose.
  fchmod(fd, 0644);
  std::size_t written = 0;
  // write may take fewer bytes than asked, so the loop goes on from where it stopped. A signal
  // just repeats the call; another failure leaves `written` short, which the test after the loop
  // detects.
  while (written < text.size()) {
    ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  bool ok = written == text.size() && ::fsync(fd) == 0;
  // Saved before close, which may overwrite errno and hide the real reason.
  int savedErrno = errno;
  ::close(fd);
  // The rename runs only after a full, synced write. When the rename itself fails, errno is taken
  // again, since the saved one belongs to the earlier steps.
  if (!ok || std::rename(temporary.c_str(), file.c_str()) != 0) {
    if (ok) savedErrno = errno;
    ::unlink(temporary.c_str());
    error = fmt::format("cannot write {}: {}", file.string(), std::strerror(savedErrno));
    return false;
  }
  return true;
}

}  // namespace

TitleData::TitleData(std::filesystem::path file) : file(std::move(file)) {}

std::string TitleData::KeyProblem(const std::string& key) {
  if (key.empty()) return "a title data key must not be empty";
  // The length is tested before the characters, so the message below quotes at most 128 characters
  // of a bad key.
  if (key.size() > MAX_KEY_LENGTH) return fmt::format("title data key is longer than {} characters", MAX_KEY_LENGTH);
  for (char c : key)
    if (!IsKeyCharacter(c)) return fmt::format("title data key \"{}\" may hold only letters, digits and _ - . :", key);
  return {};
}

std::string TitleData::ValueProblem(const std::string& value) {
  // The limit counts bytes, not characters: a two-byte UTF-8 letter uses two of the 65536.
  if (value.size() > MAX_VALUE_BYTES) return fmt::format("a title data value is longer than {} bytes", MAX_VALUE_BYTES);
  for (char c : value) {
    // Where char is signed, bytes from 0x80 up would be negative and fall below 0x20. The cast
    // keeps UTF-8 text valid. A carriage return is refused, so text with CR LF line ends does not
    // pass.
    auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t' && c != '\n') || byte == 0x7F) return "a title data value holds a control character";
  }
  return {};
}

std::optional<TitleData::Values> TitleData::Parse(const std::string& text, std::string& error) {
  if (text.find('\0') != std::string::npos) {
    error = "the title data file holds a NUL byte";
    return std::nullopt;
  }
  // The last argument turns exceptions off: bad syntax gives a discarded value, which the next
  // test catches.
  auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    error = "the title data file must be one JSON object of key to text";
    return std::nullopt;
  }
  Values values;
  // The first bad entry refuses the whole text, so a caller gets either all keys or none. An empty
  // object is valid and gives an empty map.
  for (const auto& [key, value] : json.items()) {
    if (std::string problem = KeyProblem(key); !problem.empty()) {
      error = problem;
      return std::nullopt;
    }
    if (!value.is_string()) {
      // Title data is text on PlayFab too: "true" and "30" are written in quotes.
      error = fmt::format("title data \"{}\" must be text (write numbers and true/false in quotes)", key);
      return std::nullopt;
    }
    // A reference into `json`, valid while that lives; it hides the parameter of the same name
    // inside the loop.
    const auto& text = value.get_ref<const std::string&>();
    if (std::string problem = ValueProblem(text); !problem.empty()) {
      error = fmt::format("title data \"{}\": {}", key, problem);
      return std::nullopt;
    }
    values[key] = text;
  }
  return values;
}

std::optional<TitleData::Values> TitleData::Read(const std::filesystem::path& file, std::string& error) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return Values{};
  auto size = std::filesystem::file_size(file, ec);
  if (ec) {
    error = fmt::format("cannot read {}: {}", file.string(), ec.message());
    return std::nullopt;
  }
  // Tested before the file is opened, so an oversized file is not pulled into memory.
  if (size > MAX_FILE_BYTES) {
    error = fmt::format("{} is larger than {} bytes", file.string(), MAX_FILE_BYTES);
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = fmt::format("cannot read {}", file.string());
    return std::nullopt;
  }
  std::stringstream text;
  text << in.rdbuf();
  auto values = Parse(text.str(), error);
  if (!values) error = file.string() + ": " + error;
  return values;
}

bool TitleData::Write(const std::filesystem::path& file, const std::string& key,
                      const std::optional<std::string>& value, std::string& error) {
  // The key and value are checked before the file is read, so a refused argument costs no disk
  // access.
  if (error = KeyProblem(key); !error.empty()) return false;
  if (value) {
    if (error = ValueProblem(*value); !error.empty()) return false;
  }
  auto values = Read(file, error);
  if (!values) {
    error += "; fix or remove the file first, nothing was changed";
    return false;
  }
  // With a value the key is added or overwritten. Without one it is erased, and an absent key
  // returns before the file is rewritten.
  if (value) {
    (*values)[key] = *value;
  } else if (values->erase(key) == 0) {
    error = fmt::format("the title data has no key \"{}\"", key);
    return false;
  }
  // Starts as an object because a default json is null. Removing the last key therefore writes
  // "{}", which Parse accepts. The map is ordered, so keys come out sorted.
  nlohmann::json json = nlohmann::json::object();
  for (const auto& [name, text] : *values) json[name] = text;
  return ReplaceFile(file, json.dump(2) + "\n", error);
}

TitleData::Stamp TitleData::StampOf(const std::filesystem::path& file) {
  struct stat info {};
  Stamp stamp;
  // A missing file gives the default stamp. Two such stamps are equal, so Current does not read
  // again while the file stays absent.
  if (::stat(file.c_str(), &info) != 0) return stamp;
  stamp.exists = true;
  // Seconds and nanoseconds become one number: 5 s and 250 ns give 5000000250.
  stamp.modifiedNs = std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec;
  stamp.size = info.st_size;
  // A file put in place by ReplaceFile has another inode than the one it replaces, so the change
  // shows even when size and time are equal.
  stamp.inode = info.st_ino;
  return stamp;
}

bool TitleData::Load(std::string& error) {
  std::lock_guard lock(mutex);
  // Taken before the read, as in Current, and stored only on success. After a failure the old
  // values and stamp remain.
  Stamp now = StampOf(file);
  auto read = Read(file, error);
  if (!read) return false;
  values = std::move(*read);
  stamp = now;
  stampKnown = true;
  return true;
}

TitleData::Values TitleData::Current() {
  std::lock_guard lock(mutex);
  Stamp now = StampOf(file);
  // A deleted file counts as a change too: its stamp differs, Read returns an empty map, and the
  // cached values are cleared.
  if (!stampKnown || !(now == stamp)) {
    // The stamp is taken first: a write landing during the read changes it again, and the
    // next call reads once more.
    stamp = now;
    // Set whether or not the read below succeeds, so a broken file is not parsed again on each
    // call but only when its stamp changes.
    stampKnown = true;
    std::string error;
    if (auto read = Read(file, error)) {
      values = std::move(*read);
      Engine::Log::Info(fmt::format("[LocalBackend] Title data read from {} ({} keys)", file.string(), values.size()));
    } else {
      Engine::Log::Warning("[LocalBackend] The changed title data cannot be used, the last good values stay: " + error);
    }
  }
  // The caller gets its own copy, made while the lock is held, so a later reload cannot change it.
  return values;
}

}  // namespace Server
