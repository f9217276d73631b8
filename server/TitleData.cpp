/*
 * Checks, stores and reads back the title's key/value settings. Text from a file passes through
 * Read and Parse and the two rules KeyProblem and ValueProblem before TakeInFile stores it; Set
 * applies the same rules to a single entry. TakeInFile and a Set that stores a value both take the
 * "title data" turn inside their write, so what they checked still holds when they store. The
 * mutex guards lastRead, the copy Current falls back on. TitleDataCommand runs the take-in first
 * and then serves one console command through the same methods.
 */
#include "server/TitleData.h"

#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/runtime/Log.h"
#include "server/BackendStore.h"
#include "server/SqlDatabase.h"

namespace Server {
namespace {

// Spelled-out ASCII ranges keep the answer independent of the locale. The bytes of a UTF-8 letter
// such as "é" fall outside them, so a key holding one is refused.
bool IsKeyCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.' || c == ':';
}

}  // namespace

TitleData::TitleData(Database& database) : database(database) {}

std::string TitleData::KeyProblem(const std::string& key) {
  if (key.empty()) return "a title data key must not be empty";
  // The limit is inclusive: a key of 128 characters passes, one of 129 is refused.
  if (key.size() > MAX_KEY_LENGTH) return fmt::format("title data key is longer than {} characters", MAX_KEY_LENGTH);
  for (char c : key)
    if (!IsKeyCharacter(c)) return fmt::format("title data key \"{}\" may hold only letters, digits and _ - . :", key);
  return {};
}

std::string TitleData::ValueProblem(const std::string& value) {
  if (value.size() > MAX_VALUE_BYTES) return fmt::format("a title data value is longer than {} bytes", MAX_VALUE_BYTES);
  for (char c : value) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would count as below 0x20.
    // The cast lets them through, while a carriage return is still refused.
    auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t' && c != '\n') || byte == 0x7F) return "a title data value holds a control character";
  }
  return {};
}

std::optional<TitleData::Values> TitleData::Parse(const std::string& text, std::string& error) {
  // The JSON parser takes a NUL byte as the end of its input, so text after one would be dropped
  // without an error. An escaped NUL inside a value is caught later by ValueProblem.
  if (text.find('\0') != std::string::npos) {
    error = "the title data file holds a NUL byte";
    return std::nullopt;
  }
  // With exceptions turned off, broken JSON comes back as a discarded value, which the next check
  // turns into a reason.
  auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    error = "the title data file must be one JSON object of key to text";
    return std::nullopt;
  }
  Values values;
  for (const auto& [key, value] : json.items()) {
    // One bad entry refuses the whole text, so a caller never gets a part of the values.
    if (std::string problem = KeyProblem(key); !problem.empty()) {
      error = problem;
      return std::nullopt;
    }
    if (!value.is_string()) {
      // Title data is text on PlayFab too: "true" and "30" are written in quotes.
      error = fmt::format("title data \"{}\" must be text (write numbers and true/false in quotes)", key);
      return std::nullopt;
    }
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
  // An empty map is a success, unlike nullopt. A file that exists but has zero bytes goes on to
  // Parse and is refused there, since it holds no JSON object.
  if (!std::filesystem::exists(file, ec)) return Values{};
  auto size = std::filesystem::file_size(file, ec);
  if (ec) {
    error = fmt::format("cannot read {}: {}", file.string(), ec.message());
    return std::nullopt;
  }
  // Checked before loading, so an oversized file is not read into memory.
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
  // Parse sees text without a path, so the file's name is put in front of its reason here.
  if (!values) error = file.string() + ": " + error;
  return values;
}

namespace {

// What a value of the title data costs in bytes, as each database counts them.
const char* BytesOf(SqlConnection& db) {
  // Both forms count bytes, to match the std::string sizes that Set adds to the sum. SQLite's
  // length() of a text counts characters, hence the cast to BLOB: "é" is 1 character but 2 bytes.
  return db.Dialect() == SqlDialect::Postgres ? "octet_length(key) + octet_length(value)"
                                              : "length(CAST(key AS BLOB)) + length(CAST(value AS BLOB))";
}

bool TookInFileBefore(SqlConnection& db) {
  return db.QueryInt("SELECT COUNT(*) FROM title_data_source", 0) > 0;
}

}  // namespace

const char* TitleData::Schema() {
  // title_data_source: one row once a file was taken in (or found missing), so it is never
  // read again; a table of its own, so a copy of the store carries it along.
  return R"sql(
CREATE TABLE IF NOT EXISTS title_data(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS title_data_source(
  id INTEGER PRIMARY KEY CHECK (id = 1),
  file TEXT NOT NULL,
  keys_taken BIGINT NOT NULL,
  at_ms BIGINT NOT NULL);
)sql";
}

// The rows go into a local map that replaces lastRead after the read has succeeded, so a failure
// halfway leaves the earlier copy whole. The mutex is not held during the query, so callers do not
// wait here for each other's database reads. Before the first successful read the fallback is
// empty.
TitleData::Values TitleData::Current() {
  Values values;
  try {
    database.Read([&](SqlConnection& db) {
      auto rows = db.Query("SELECT key, value FROM title_data ORDER BY key");
      while (rows.Step()) values.emplace(rows.Text(0), rows.Text(1));
    });
  } catch (const DbError& failure) {
    Engine::Log::Warning(std::string("[LocalBackend] The title data cannot be read, the last values read stay: ") +
                         failure.what());
    std::lock_guard lock(mutex);
    return lastRead;
  }
  std::lock_guard lock(mutex);
  lastRead = values;
  return values;
}

bool TitleData::Set(const std::string& key, const std::optional<std::string>& value, std::string& error) {
  if (error = KeyProblem(key); !error.empty()) return false;
  if (value) {
    if (error = ValueProblem(*value); !error.empty()) return false;
  }
  CallResult result = database.Write([&](SqlConnection& db) -> CallResult {
    // Removing a key can only shrink the total, so this branch needs neither the turn nor the size
    // check.
    if (!value) {
      if (db.QueryInt("SELECT COUNT(*) FROM title_data WHERE key = ?1", 0, key) == 0)
        return CallResult::Failure(WireErrorKind::InvalidParams, fmt::format("the title data has no key \"{}\"", key));
      db.Execute("DELETE FROM title_data WHERE key = ?1", key);
      return CallResult::Success({});
    }
    // One writer of the title data at a time, so two sets cannot both pass the size check.
    db.Serialize("title data");
    // The key's old value is left out of the sum because the new one replaces it. COALESCE gives 0
    // when there are no other keys, where SUM alone is NULL.
    int64_t others = db.QueryInt(fmt::format("SELECT COALESCE(SUM({}), 0) FROM title_data WHERE key <> ?1", BytesOf(db)),
                                 0, key);
    // With 4194300 bytes in the other entries, key "abc" with a one-byte value lands exactly on
    // 4194304 and is stored; a two-byte value makes 4194305 and is refused.
    if (others + static_cast<int64_t>(key.size() + value->size()) > static_cast<int64_t>(MAX_FILE_BYTES))
      return CallResult::Failure(WireErrorKind::InvalidParams,
                                 fmt::format("the title data would grow past {} bytes", MAX_FILE_BYTES));
    db.Execute("INSERT INTO title_data(key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
               key, *value);
    return CallResult::Success({});
  });
  if (result.error) {
    error = result.error->message;
    return false;
  }
  return true;
}

bool TitleData::TakeInFile(Database& database, const std::filesystem::path& file, int64_t nowMs, std::string& said,
                           std::string& error) {
  said.clear();
  try {
    bool before = false;
    // Once a file was noted, this look ends the call before the file is opened, so a later change
    // or fault in the file has no effect.
    database.Read([&](SqlConnection& db) { before = TookInFileBefore(db); });
    if (before) return true;
  } catch (const DbError& failure) {
    error = failure.what();
    return false;
  }
  // The file is read and checked in full before the write begins, so a broken one leaves no note
  // and the next call tries again.
  auto values = Read(file, error);
  if (!values) return false;
  int64_t taken = 0;
  CallResult result = database.Write([&](SqlConnection& db) {
    // Reset inside the body, so running the body again would not add to an earlier count.
    taken = 0;
    db.Serialize("title data");
    // Another node may have taken its file in meanwhile: the first one's values stand.
    if (TookInFileBefore(db)) return CallResult::Success({});
    for (const auto& [key, text] : *values) {
      // A key set by hand before the first start is newer than the file's.
      db.Execute("INSERT INTO title_data(key, value) VALUES (?1, ?2) ON CONFLICT(key) DO NOTHING", key, text);
      ++taken;
    }
    // Noted for a missing or empty file too, so a file put there later is not taken in.
    db.Execute("INSERT INTO title_data_source(id, file, keys_taken, at_ms) VALUES (1, ?1, ?2, ?3)",
               std::filesystem::absolute(file).lexically_normal().string(), taken, nowMs);
    return CallResult::Success({{"taken", true}});
  });
  if (result.error) {
    error = "cannot store the title data of " + file.string() + ": " + result.error->message;
    return false;
  }
  // "taken" is in the answer when this call wrote the note. If another node came first it is
  // absent and `said` stays empty.
  if (result.data.contains("taken"))
    said = taken > 0 ? fmt::format("took {} title data keys in from {}; the database holds them from now on", taken,
                                   file.string())
                     : std::string();
  return true;
}

bool TitleDataCommand(const StoreLocation& location, const std::filesystem::path& file,
                      const std::vector<std::string>& words, std::ostream& out, std::string& error) {
  std::unique_ptr<Database> database = OpenStoreDatabase(location, 1, error);
  if (!database) return false;
  // Declared after `database` and so destroyed before it: Close runs on each return below while
  // the object still exists.
  struct Closer {
    Database& database;
    ~Closer() { database.Close(); }
  } closer{*database};
  std::string said;
  if (!TitleData::TakeInFile(*database, file, SystemClockMs(), said, error)) return false;
  if (!said.empty()) out << said << "\n";
  TitleData data(*database);
  // A first word other than "show" changes a key: "set" brings a value, and without one Set
  // removes the key. The words must have the counts of the usage line, KEY for both and VALUE for
  // set.
  if (!words.empty() && words.front() != "show") {
    std::optional<std::string> value;
    if (words.front() == "set") value = words[2];
    if (!data.Set(words[1], value, error)) return false;
    out << (value ? "set " : "removed ") << words[1] << "\n";
    return true;
  }
  TitleData::Values values = data.Current();
  // Two words can only be "show KEY" here; no words, or "show" alone, go on to the full list.
  if (words.size() == 2) {
    auto found = values.find(words[1]);
    if (found == values.end()) {
      error = fmt::format("the title data has no key \"{}\"", words[1]);
      return false;
    }
    out << found->second << "\n";
    return true;
  }
  for (const auto& [key, value] : values) out << key << "\t" << value << "\n";
  return true;
}

}  // namespace Server
