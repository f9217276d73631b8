#pragma once
// The title's remote settings: PlayFab's "title data", string keys to string values that an
// operator edits and every client reads with GetTitleData. They live in the backend's database
// (table title_data), so every node over one PostgreSQL database serves the same values, and an
// operator's change (`ringfall-backend title-data set`, the console) reaches the players with
// their next GetTitleData, on every node and with no restart.
//
// Installs from before kept them in a JSON file beside the title file
// (content/backend/title-data.json), one object of key to text:
//
//   { "AppLatestVersion": "1.0.0", "AppForceUpdate": "false" }
//
// The first start over a database that has not taken a file in reads that file (a missing one
// is an empty title data; a broken one stops the backend with the reason and stores nothing)
// and stores its values with a note of where they came from; from then on the database holds
// the title data and the file is not read again. Thread-safe: Current() runs on the server's
// worker threads.

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace Server {

class Database;
struct StoreLocation;

class TitleData {
 public:
  using Values = std::map<std::string, std::string>;

  static constexpr const char* FILE_NAME = "title-data.json";
  static constexpr std::size_t MAX_KEY_LENGTH = 128;
  static constexpr std::size_t MAX_VALUE_BYTES = 64 * 1024;
  // What one GetTitleData may answer at most (keys and values together), as the file was.
  static constexpr std::size_t MAX_FILE_BYTES = 4 * 1024 * 1024;

  // The title data in `database` (not owned; open while this is used).
  explicit TitleData(Database& database);

  // The values in force. When the database cannot be read, the last values read (logged).
  Values Current();
  // Sets (or, with no value, removes) one key. False with the reason when the key or value is
  // refused, the key to remove is missing, the whole would grow past MAX_FILE_BYTES, or the
  // database fails; nothing is changed then.
  bool Set(const std::string& key, const std::optional<std::string>& value, std::string& error);

  // Once per database: the values of an old install's file. Nothing to do when the database
  // took a file in before. False with the reason when the file is broken or the database
  // fails (nothing is stored); `said` names what was taken in, empty when nothing was.
  static bool TakeInFile(Database& database, const std::filesystem::path& file, int64_t nowMs, std::string& said,
                         std::string& error);
  // The schema step of the title data.
  static const char* Schema();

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

 private:
  Database& database;
  std::mutex mutex;
  Values lastRead;
};

// ringfall-backend title-data [show [KEY] | set KEY VALUE | remove KEY]: on the store of
// `location` (opened and migrated as serve does, taking in `file` first when it never took a
// file in). Prints to `out`; false with the reason in `error`, and nothing changed.
bool TitleDataCommand(const StoreLocation& location, const std::filesystem::path& file,
                      const std::vector<std::string>& words, std::ostream& out, std::string& error);

}  // namespace Server
