#include "platform/storage/PreferenceStore.h"
#include "platform/storage/SetAside.h"

#include <sqlite3.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <system_error>

#include "platform/runtime/Log.h"

namespace Engine {
namespace {

PreferenceStore* currentStore = nullptr;

// The type tag stored next to each value: reading a key back with another type gives the
// caller's default, like the phone's preferences do.
constexpr const char* TYPE_INT = "i";
constexpr const char* TYPE_FLOAT = "f";
constexpr const char* TYPE_BOOL = "b";
constexpr const char* TYPE_STRING = "s";

constexpr const char* SCHEMA =
    "CREATE TABLE IF NOT EXISTS preferences ("
    " key TEXT PRIMARY KEY NOT NULL,"
    " type TEXT NOT NULL,"
    " value)";

std::string SqliteProblem(sqlite3* db, int code) {
  std::string text = sqlite3_errstr(code);
  if (db) {
    const char* detail = sqlite3_errmsg(db);
    if (detail && text != detail) text += std::string(" (") + detail + ")";
  }
  return text;
}

bool Exec(sqlite3* db, const char* sql, std::string& problem) {
  char* message = nullptr;
  int code = sqlite3_exec(db, sql, nullptr, nullptr, &message);
  if (code == SQLITE_OK) return true;
  problem = sqlite3_errstr(code);
  if (message && problem != message) problem += std::string(": ") + message;
  sqlite3_free(message);
  return false;
}

// Owns one prepared statement.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { code = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr); }
  ~Statement() { sqlite3_finalize(stmt); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool Ok() const { return code == SQLITE_OK; }
  int Code() const { return code; }
  sqlite3_stmt* Get() const { return stmt; }

 private:
  sqlite3_stmt* stmt = nullptr;
  int code = SQLITE_OK;
};

// What SQLite says when the file's bytes are not a usable database. Every other failure (a
// full disk, an I/O error, a lock, a folder that cannot be written, no memory) says nothing
// against the file, and moving it aside would throw away a healthy store.
bool IsDamage(int code) {
  int primary = code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::filesystem::path WithSuffix(const std::filesystem::path& file, const std::string& suffix);

// A missing or empty write-ahead log holds nothing that the main file lacks.
bool WalIsEmpty(const std::filesystem::path& file) {
  std::error_code error;
  auto size = std::filesystem::file_size(WithSuffix(file, "-wal"), error);
  return error || size == 0;
}

// "file:" URI of a path, for the open flags that only a URI can carry.
std::string FileUri(const std::filesystem::path& file, const char* query) {
  std::string uri = "file:";
  for (unsigned char c : std::filesystem::absolute(file).string()) {
    if (std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      uri += escaped;
    }
  }
  return uri + "?" + query;
}

std::filesystem::path WithSuffix(const std::filesystem::path& file, const std::string& suffix) {
  return std::filesystem::path(file.string() + suffix);
}

// Renames `file` (and its WAL side files) to <file>.corrupt-<timestamp>; returns the new
// path, or empty when the rename failed.
std::filesystem::path MoveAside(const std::filesystem::path& file, std::string& problem) {
  std::error_code error;
  std::filesystem::path target = FreeSetAsidePath(file, "corrupt");
  std::filesystem::rename(file, target, error);
  if (error) {
    problem = error.message();
    return {};
  }
  // A write-ahead log belongs to the file it was written for: keep it next to that file.
  for (const char* side : {"-wal", "-shm"}) {
    std::filesystem::path sideFile = WithSuffix(file, side);
    if (std::filesystem::exists(sideFile, error))
      std::filesystem::rename(sideFile, WithSuffix(target, side), error);
  }
  return target;
}

}  // namespace

std::unique_ptr<PreferenceStore> PreferenceStore::Open(const std::filesystem::path& file, const char* vfs) {
  std::unique_ptr<PreferenceStore> store(new PreferenceStore());
  store->file = file;
  store->vfsName = vfs ? vfs : "";
  std::error_code error;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), error);
  const bool existed = std::filesystem::exists(file, error);

  std::string problem;
  int code = SQLITE_OK;
  std::error_code sizeError;
  if (existed && std::filesystem::file_size(file, sizeError) == 0 && !sizeError && WalIsEmpty(file)) {
    // SQLite would take an empty file for a new database, but a store always holds at least
    // its header once made: this one lost its content, and the player must hear of it.
    problem = "the file is empty (0 bytes)";
    code = SQLITE_NOTADB;
  } else {
    // A second try gets past a passing hiccup (a lock held a moment too long, a flaky read).
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (store->OpenAndLoad(problem, code)) return store;
      store->CloseDatabase();
      store->values.clear();
      if (IsDamage(code)) break;
    }
  }

  if (!IsDamage(code)) {
    // Nothing is wrong with the file itself: never move it. Read what can be read and write
    // nothing until the file takes writes again.
    std::string readProblem;
    if (!existed) {
      Log::Error("[PreferenceStore] Cannot create the store file " + file.string() + " (" + problem +
                 "); for now changes are kept in memory only and saved once the file can be made. Check that "
                 "the data folder is writable and the disk has room.");
    } else if (store->LoadReadOnly(readProblem)) {
      Log::Error("[PreferenceStore] Cannot write the store file " + file.string() + " (" + problem +
                 "); it was read without writing, changes are kept in memory and saved once the disk has room "
                 "or the folder is writable again. The file is left as it is.");
    } else {
      store->valuesFromFile = false;
      Log::Error("[PreferenceStore] Cannot read the store file " + file.string() + " (" + problem + "; " +
                 readProblem + "); the file is left as it is and this run keeps its preferences in memory only. "
                 "Check the disk and the data folder.");
    }
    return store;
  }

  std::string moveProblem;
  std::filesystem::path aside = MoveAside(file, moveProblem);
  if (aside.empty()) {
    store->valuesFromFile = false;  // the damaged file is still there: never write over it
    Log::Error("[PreferenceStore] The store file " + file.string() + " is damaged (" + problem +
               ") and moving it aside failed (" + moveProblem + "); this run keeps its preferences in memory only");
    return store;
  }
  store->setAside = aside;
  Log::Error("[PreferenceStore] The store file " + file.string() + " is damaged (" + problem + "); moved it aside to " +
             aside.string() + " and started an empty store");
  std::string freshProblem;
  int freshCode = SQLITE_OK;
  if (store->OpenAndLoad(freshProblem, freshCode)) return store;
  store->CloseDatabase();
  store->values.clear();
  Log::Error("[PreferenceStore] Cannot create a new store file " + file.string() + " (" + freshProblem +
             "); changes are kept in memory and saved once the file can be made");
  return store;
}

bool PreferenceStore::OpenAndLoad(std::string& problem, int& code) {
  code = SQLITE_OK;
  if (OpenDatabase(file.string(), problem) && LoadAll(problem)) return true;
  // A file that answers but fails its integrity check is damaged, whatever the last code was.
  code = problem.rfind("integrity check failed", 0) == 0 ? SQLITE_CORRUPT
         : db                                             ? sqlite3_extended_errcode(db)
                                                          : SQLITE_CANTOPEN;
  return false;
}

bool PreferenceStore::LoadReadOnly(std::string& problem) {
  const char* vfs = vfsName.empty() ? nullptr : vfsName.c_str();
  auto attempt = [&](const std::string& location, int flags) {
    sqlite3* reader = nullptr;
    int code = sqlite3_open_v2(location.c_str(), &reader, flags, vfs);
    bool loaded = false;
    if (code == SQLITE_OK) {
      sqlite3_extended_result_codes(reader, 1);
      sqlite3_busy_timeout(reader, 2000);
      db = reader;
      loaded = LoadAll(problem);
      db = nullptr;
    } else {
      problem = SqliteProblem(reader, code);
    }
    sqlite3_close_v2(reader);
    if (!loaded) values.clear();
    return loaded;
  };
  if (attempt(file.string(), SQLITE_OPEN_READONLY)) return true;
  // Reading a WAL file needs its shared-memory index, which a full disk or a read-only folder
  // may not let SQLite make. When the log is empty the main file alone holds everything, and
  // it can be read as immutable, without that index.
  if (!WalIsEmpty(file)) return false;
  return attempt(FileUri(file, "immutable=1"), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
}

bool PreferenceStore::ReopenForWriting() {
  std::error_code error;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), error);
  std::string problem;
  if (OpenDatabase(file.string(), problem)) {
    Log::Info("[PreferenceStore] The store file " + file.string() +
              " can be written again; the changes kept meanwhile are saved now");
    lastSaveProblem.clear();
    return true;
  }
  CloseDatabase();
  if (problem != lastSaveProblem)
    Log::Error("[PreferenceStore] The store file " + file.string() + " still cannot be written (" + problem +
               "); the changes stay in memory and the next flush tries again");
  lastSaveProblem = problem;
  return false;
}

std::unique_ptr<PreferenceStore> PreferenceStore::OpenInMemory() {
  std::unique_ptr<PreferenceStore> store(new PreferenceStore());
  std::string problem;
  if (!store->OpenDatabase(":memory:", problem)) {
    Log::Error("[PreferenceStore] Cannot open an in-memory store: " + problem);
    store->CloseDatabase();
  }
  return store;
}

PreferenceStore::~PreferenceStore() {
  if (HasPendingChanges()) Flush();
  CloseDatabase();
  if (currentStore == this) currentStore = nullptr;
}

bool PreferenceStore::OpenDatabase(const std::string& location, std::string& problem) {
  int code = sqlite3_open_v2(location.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                             vfsName.empty() ? nullptr : vfsName.c_str());
  if (code != SQLITE_OK) {
    problem = SqliteProblem(db, code);
    return false;
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, 2000);
  // WAL with synchronous=FULL: a commit is a single append to the log that is synced before
  // COMMIT returns, so a killed process (or a lost power) keeps every flushed value and never
  // sees half a transaction.
  // A new, empty file is set up (WAL switch and schema) without syncs: until the first flush
  // there is nothing to lose, the next start sets an empty file up again, and the first flush's
  // sync makes the log written before it durable with it.
  bool fresh = false;
  {
    Statement pages(db, "PRAGMA page_count");
    fresh = pages.Ok() && sqlite3_step(pages.Get()) == SQLITE_ROW && sqlite3_column_int64(pages.Get(), 0) == 0;
  }
  if (fresh && !Exec(db, "PRAGMA synchronous=OFF", problem)) return false;
  if (!Exec(db, "PRAGMA journal_mode=WAL", problem)) return false;
  {
    Statement check(db, "PRAGMA quick_check");
    if (!check.Ok()) {
      problem = SqliteProblem(db, check.Code());
      return false;
    }
    int step = sqlite3_step(check.Get());
    if (step != SQLITE_ROW) {
      problem = SqliteProblem(db, step);
      return false;
    }
    const unsigned char* verdict = sqlite3_column_text(check.Get(), 0);
    if (!verdict || std::string_view(reinterpret_cast<const char*>(verdict)) != "ok") {
      problem = "integrity check failed: " +
                std::string(verdict ? reinterpret_cast<const char*>(verdict) : "no answer");
      return false;
    }
  }
  if (!Exec(db, SCHEMA, problem)) return false;
  return Exec(db, "PRAGMA synchronous=FULL", problem);
}

bool PreferenceStore::LoadAll(std::string& problem) {
  if (!db) return true;
  Statement select(db, "SELECT key, type, value FROM preferences");
  if (!select.Ok()) {
    problem = SqliteProblem(db, select.Code());
    return false;
  }
  int skipped = 0;
  int step;
  while ((step = sqlite3_step(select.Get())) == SQLITE_ROW) {
    sqlite3_stmt* row = select.Get();
    const char* keyText = reinterpret_cast<const char*>(sqlite3_column_text(row, 0));
    std::string key(keyText ? keyText : "", static_cast<size_t>(sqlite3_column_bytes(row, 0)));
    const char* typeText = reinterpret_cast<const char*>(sqlite3_column_text(row, 1));
    std::string_view type = typeText ? typeText : "";
    int storage = sqlite3_column_type(row, 2);
    if (type == TYPE_INT && storage == SQLITE_INTEGER) {
      sqlite3_int64 number = sqlite3_column_int64(row, 2);
      if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) {
        ++skipped;
        continue;
      }
      values[key] = static_cast<int>(number);
    } else if (type == TYPE_FLOAT && (storage == SQLITE_FLOAT || storage == SQLITE_INTEGER)) {
      values[key] = static_cast<float>(sqlite3_column_double(row, 2));
    } else if (type == TYPE_FLOAT && storage == SQLITE_NULL) {
      values[key] = std::numeric_limits<float>::quiet_NaN();  // SQLite keeps NaN as NULL
    } else if (type == TYPE_BOOL && storage == SQLITE_INTEGER) {
      values[key] = sqlite3_column_int64(row, 2) != 0;
    } else if (type == TYPE_STRING && storage == SQLITE_TEXT) {
      const char* text = reinterpret_cast<const char*>(sqlite3_column_text(row, 2));
      values[key] = std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(row, 2)));
    } else {
      ++skipped;
    }
  }
  if (step != SQLITE_DONE) {
    problem = SqliteProblem(db, step);
    return false;
  }
  if (skipped > 0)
    Log::Warning("[PreferenceStore] Skipped " + std::to_string(skipped) + " unreadable entries in " +
                 file.string() + "; those keys read as their defaults");
  return true;
}

void PreferenceStore::CloseDatabase() {
  if (db) sqlite3_close_v2(db);
  db = nullptr;
}

const PreferenceStore::Value* PreferenceStore::Find(std::string_view key) const {
  auto found = values.find(key);
  return found == values.end() ? nullptr : &found->second;
}

int PreferenceStore::GetInt(std::string_view key, int defaultValue) const {
  const Value* value = Find(key);
  const int* number = value ? std::get_if<int>(value) : nullptr;
  return number ? *number : defaultValue;
}

float PreferenceStore::GetFloat(std::string_view key, float defaultValue) const {
  const Value* value = Find(key);
  const float* number = value ? std::get_if<float>(value) : nullptr;
  return number ? *number : defaultValue;
}

bool PreferenceStore::GetBool(std::string_view key, bool defaultValue) const {
  const Value* value = Find(key);
  const bool* flag = value ? std::get_if<bool>(value) : nullptr;
  return flag ? *flag : defaultValue;
}

std::string PreferenceStore::GetString(std::string_view key, std::string_view defaultValue) const {
  const Value* value = Find(key);
  const std::string* text = value ? std::get_if<std::string>(value) : nullptr;
  return text ? *text : std::string(defaultValue);
}

void PreferenceStore::Put(std::string_view key, Value value) {
  auto found = values.find(key);
  if (found != values.end() && found->second == value) return;
  std::string name(key);
  values[name] = value;
  pending[name] = std::move(value);
}

void PreferenceStore::SetInt(std::string_view key, int value) { Put(key, value); }
void PreferenceStore::SetFloat(std::string_view key, float value) { Put(key, value); }
void PreferenceStore::SetBool(std::string_view key, bool value) { Put(key, value); }
void PreferenceStore::SetString(std::string_view key, std::string_view value) { Put(key, std::string(value)); }

bool PreferenceStore::HasKey(std::string_view key) const { return Find(key) != nullptr; }

void PreferenceStore::DeleteKey(std::string_view key) {
  auto found = values.find(key);
  if (found == values.end()) return;
  values.erase(found);
  pending[std::string(key)] = std::nullopt;
}

void PreferenceStore::DeleteAll() {
  values.clear();
  pending.clear();
  pendingDeleteAll = true;
}

bool PreferenceStore::HasPendingChanges() const { return pendingDeleteAll || !pending.empty(); }

bool PreferenceStore::Flush() {
  if (!HasPendingChanges()) return true;
  if (!db) {
    // Not durable since Open (see its log line). The changes stay pending either way, so a
    // file that takes writes again gets all of them.
    if (file.empty() || !valuesFromFile) {
      if (lastSaveProblem.empty())
        Log::Error("[PreferenceStore] The store cannot be saved in this run (see the earlier error); changes stay "
                   "in memory only");
      lastSaveProblem = "memory only";
      return false;
    }
    if (!ReopenForWriting()) return false;
  }
  std::string problem;
  auto fail = [&](const std::string& what) {
    Log::Error("[PreferenceStore] Flush of " + (file.empty() ? std::string("the in-memory store") : file.string()) +
               " failed (" + what + "); the changes stay pending and the next flush retries them");
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  };
  if (!Exec(db, "BEGIN IMMEDIATE", problem)) {
    Log::Error("[PreferenceStore] Flush failed to start a transaction (" + problem +
               "); the changes stay pending");
    return false;
  }
  if (pendingDeleteAll && !Exec(db, "DELETE FROM preferences", problem)) return fail(problem);
  {
    Statement upsert(db,
                     "INSERT INTO preferences(key, type, value) VALUES(?1, ?2, ?3) "
                     "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value");
    Statement remove(db, "DELETE FROM preferences WHERE key = ?1");
    if (!upsert.Ok()) return fail(SqliteProblem(db, upsert.Code()));
    if (!remove.Ok()) return fail(SqliteProblem(db, remove.Code()));
    for (const auto& [key, change] : pending) {
      sqlite3_stmt* stmt = change ? upsert.Get() : remove.Get();
      sqlite3_reset(stmt);
      sqlite3_clear_bindings(stmt);
      sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
      if (change) {
        std::visit(
            [&](const auto& value) {
              using T = std::decay_t<decltype(value)>;
              if constexpr (std::is_same_v<T, int>) {
                sqlite3_bind_text(stmt, 2, TYPE_INT, -1, SQLITE_STATIC);
                sqlite3_bind_int64(stmt, 3, value);
              } else if constexpr (std::is_same_v<T, float>) {
                sqlite3_bind_text(stmt, 2, TYPE_FLOAT, -1, SQLITE_STATIC);
                sqlite3_bind_double(stmt, 3, static_cast<double>(value));
              } else if constexpr (std::is_same_v<T, bool>) {
                sqlite3_bind_text(stmt, 2, TYPE_BOOL, -1, SQLITE_STATIC);
                sqlite3_bind_int(stmt, 3, value ? 1 : 0);
              } else {
                sqlite3_bind_text(stmt, 2, TYPE_STRING, -1, SQLITE_STATIC);
                sqlite3_bind_text(stmt, 3, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
              }
            },
            *change);
      }
      int step = sqlite3_step(stmt);
      if (step != SQLITE_DONE) return fail(SqliteProblem(db, step));
    }
  }
  if (!Exec(db, "COMMIT", problem)) return fail(problem);
  pending.clear();
  pendingDeleteAll = false;
  return true;
}

PreferenceStore& PreferenceStore::Current() {
  if (!currentStore) {
    Log::Error("[PreferenceStore] Current() called before the app set a store with SetCurrent()");
    std::abort();
  }
  return *currentStore;
}

void PreferenceStore::SetCurrent(PreferenceStore* store) { currentStore = store; }

bool PreferenceStore::HasCurrent() { return currentStore != nullptr; }

}  // namespace Engine
