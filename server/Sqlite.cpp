/*
 * Wraps SQLite connections and prepared statements in movable owners that release what they hold
 * and turn failed opens, prepares, binds and steps into exceptions. A connection is opened, then
 * hands out statements that borrow its handle; a statement is bound, stepped, read column by
 * column while a row is there, and reset before its next run. Parameters count from 1, columns
 * from 0. Nothing here locks, and connections open without SQLite's own mutex, so a connection and
 * its statements must not be used by two threads at once.
 */
#include "server/Sqlite.h"

#include <sqlite3.h>

#include <utility>

namespace Server {
namespace {

// SQLite's allocation statistics take one process-wide lock on every allocation, which the
// writer and every reader thread would share; the backend never reads them. Set before the
// library starts (static initialisation); where it has started already, this changes nothing.
[[maybe_unused]] const int NO_MEMORY_STATISTICS = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
[[noreturn]] void Throw(sqlite3* db, std::string_view what) {
  throw SqliteError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no database"));
}
}  // namespace

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql) : db(db) {
  // The length is passed because a view need not end in a zero byte; the flag tells SQLite that
  // the statement will be kept and reused.
  if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                         nullptr) != SQLITE_OK)
    Throw(db, "prepare \"" + std::string(sql) + "\"");
}

SqliteStatement::~SqliteStatement() {
  if (stmt) sqlite3_finalize(stmt);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : db(std::exchange(other.db, nullptr)), stmt(std::exchange(other.stmt, nullptr)) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
  if (this != &other) {
    if (stmt) sqlite3_finalize(stmt);
    db = std::exchange(other.db, nullptr);
    stmt = std::exchange(other.stmt, nullptr);
  }
  return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, int64_t value) {
  // SQLite refuses to bind to a statement that was stepped and not reset, so a forgotten Reset()
  // surfaces here as an exception.
  if (sqlite3_bind_int64(stmt, index, value) != SQLITE_OK) Throw(db, "bind");
  return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller's buffer may be
  // gone by the time of Step().
  if (sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
    Throw(db, "bind");
  return *this;
}

SqliteStatement& SqliteStatement::BindBlob(int index, std::string_view bytes) {
  if (sqlite3_bind_blob(stmt, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT) != SQLITE_OK)
    Throw(db, "bind");
  return *this;
}

SqliteStatement& SqliteStatement::BindNull(int index) {
  if (sqlite3_bind_null(stmt, index) != SQLITE_OK) Throw(db, "bind");
  return *this;
}

bool SqliteStatement::Step() {
  int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Copied before the reset, because the text belongs to the connection and later calls may
  // overwrite it.
  std::string message = sqlite3_errmsg(db);
  sqlite3_reset(stmt);
  throw SqliteError("step: " + message);
}

void SqliteStatement::Reset() {
  sqlite3_reset(stmt);
  // sqlite3_reset alone keeps the old values; after this, a parameter that is not bound again is
  // NULL.
  sqlite3_clear_bindings(stmt);
}

int64_t SqliteStatement::ColumnInt(int column) const { return sqlite3_column_int64(stmt, column); }

std::string SqliteStatement::ColumnText(int column) const {
  // Fetched before its length, since fetching may convert the value and the length must be that of
  // the converted text. NULL comes back as an empty string; ColumnIsNull() tells the two apart.
  const auto* text = sqlite3_column_text(stmt, column);
  if (!text) return {};
  return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
}

std::string SqliteStatement::ColumnBlob(int column) const {
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, column));
  if (!bytes) return {};
  return std::string(bytes, static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
}

bool SqliteStatement::ColumnIsNull(int column) const { return sqlite3_column_type(stmt, column) == SQLITE_NULL; }

// To be asked before the column is read as another type: after a conversion SQLite leaves the
// answer undefined.
int SqliteStatement::ColumnType(int column) const { return sqlite3_column_type(stmt, column); }

int SqliteStatement::ColumnCount() const { return sqlite3_column_count(stmt); }

SqliteConnection::~SqliteConnection() {
  // The v2 close tolerates statements that are still alive: SQLite frees the connection once the
  // last of them is finalized.
  if (db) sqlite3_close_v2(db);
}

SqliteConnection::SqliteConnection(SqliteConnection&& other) noexcept : db(std::exchange(other.db, nullptr)) {}

SqliteConnection& SqliteConnection::operator=(SqliteConnection&& other) noexcept {
  if (this != &other) {
    if (db) sqlite3_close_v2(db);
    db = std::exchange(other.db, nullptr);
  }
  return *this;
}

void SqliteConnection::Open(const std::filesystem::path& path, bool create, bool readOnly) {
  int flags = SQLITE_OPEN_NOMUTEX;
  flags |= readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  if (create && !readOnly) flags |= SQLITE_OPEN_CREATE;
  sqlite3* handle = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle, which carries the message and has to be closed.
    std::string message = handle ? sqlite3_errmsg(handle) : "out of memory";
    if (handle) sqlite3_close_v2(handle);
    throw SqliteError("open " + path.string() + ": " + message);
  }
  // The old connection goes only now, so a failed Open() leaves it usable.
  if (db) sqlite3_close_v2(db);
  db = handle;
  // A call that meets another connection's lock retries for up to 10 seconds before it fails as
  // busy.
  sqlite3_busy_timeout(db, 10000);
}

void SqliteConnection::Exec(std::string_view sql) {
  // sqlite3_exec wants a zero-terminated string, which a view does not promise.
  std::string text(sql);
  char* message = nullptr;
  if (sqlite3_exec(db, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string what = message ? message : "unknown error";
    sqlite3_free(message);
    throw SqliteError(what + " (in \"" + text + "\")");
  }
}

SqliteStatement SqliteConnection::Prepare(std::string_view sql) { return SqliteStatement(db, sql); }

}  // namespace Server
