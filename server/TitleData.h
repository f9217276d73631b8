#pragma once
// The title's remote settings: PlayFab's "title data", string keys to string values that an
// operator edits and every client reads with GetTitleData. The local backend keeps them in a
// JSON file of their own (content/backend/title-data.json, beside the title file), one object
// of key to text:
//
//   { "AppLatestVersion": "1.0.0", "AppForceUpdate": "false" }
//
// The file is read once at start (a broken file stops the backend with the reason; a missing
// one is an empty title data) and again whenever it changed, so an operator's edit reaches the
// players with their next GetTitleData and no restart. A changed file that cannot be read
// keeps the last good values in force and is logged once per change.
//
// `ringfall-backend title-data set KEY VALUE` writes one key: it reads the file, refuses a
// broken one (nothing is written), and replaces it whole through a temporary file in the same
// folder, so a reader never sees half of it. Thread-safe: Current() runs on the server's
// worker threads.

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace Server {

class TitleData {
 public:
  using Values = std::map<std::string, std::string>;

  static constexpr const char* FILE_NAME = "title-data.json";
  static constexpr std::size_t MAX_KEY_LENGTH = 128;
  static constexpr std::size_t MAX_VALUE_BYTES = 64 * 1024;
  static constexpr std::size_t MAX_FILE_BYTES = 4 * 1024 * 1024;

  explicit TitleData(std::filesystem::path file);

  // Reads the file; false with the reason in `error` when it exists and is broken.
  bool Load(std::string& error);
  // The values in force, read again first when the file changed since the last read.
  Values Current();
  const std::filesystem::path& File() const { return file; }

  // Keys are 1 to MAX_KEY_LENGTH letters, digits and "_-.:" (so a key is the same word in the
  // file, on the command line and in the client's fields). Empty `why` when valid.
  static std::string KeyProblem(const std::string& key);
  // Values: text of at most MAX_VALUE_BYTES, without control characters other than tab and
  // line feed.
  static std::string ValueProblem(const std::string& value);
  // The values of a file's text; nothing (and the reason) when the text breaks a rule.
  static std::optional<Values> Parse(const std::string& text, std::string& error);
  // The values of a file; a missing file is empty.
  static std::optional<Values> Read(const std::filesystem::path& file, std::string& error);
  // Sets (or, with no value, removes) one key of the file. False with the reason when the key
  // or value is refused or the file cannot be read or written; the file is then as it was.
  static bool Write(const std::filesystem::path& file, const std::string& key, const std::optional<std::string>& value,
                    std::string& error);

 private:
  struct Stamp {
    bool exists = false;
    std::int64_t modifiedNs = 0;
    std::int64_t size = 0;
    std::uint64_t inode = 0;
    bool operator==(const Stamp&) const = default;
  };
  static Stamp StampOf(const std::filesystem::path& file);

  std::filesystem::path file;
  std::mutex mutex;
  Values values;
  Stamp stamp;
  bool stampKnown = false;
};

}  // namespace Server
