#pragma once
// A thin RAII layer over the SQLite C API for the backend store. Failures throw SqliteError (a
// DbError), which the store turns into an InternalServerError answer and a log line.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "server/SqlDatabase.h"

struct sqlite3;
struct sqlite3_stmt;

namespace Server {

class SqliteError : public DbError {
 public:
  explicit SqliteError(const std::string& message) : DbError(message) {}
};

class SqliteStatement {
 public:
  SqliteStatement() = default;
  SqliteStatement(sqlite3* db, std::string_view sql);
  ~SqliteStatement();
  SqliteStatement(SqliteStatement&& other) noexcept;
  SqliteStatement& operator=(SqliteStatement&& other) noexcept;
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  // Binding starts a fresh execution: the statement is reset and earlier bindings cleared
  // by Reset(), which Step() callers use between runs.
  SqliteStatement& Bind(int index, int64_t value);
  SqliteStatement& Bind(int index, std::string_view text);
  SqliteStatement& BindBlob(int index, std::string_view bytes);
  SqliteStatement& BindNull(int index);
  // True while a row is available; false when done.
  bool Step();
  void Reset();

  int64_t ColumnInt(int column) const;
  std::string ColumnText(int column) const;
  std::string ColumnBlob(int column) const;
  bool ColumnIsNull(int column) const;
  int ColumnType(int column) const;  // SQLITE_INTEGER, SQLITE_TEXT, ...
  int ColumnCount() const;

 private:
  sqlite3* db = nullptr;
  sqlite3_stmt* stmt = nullptr;
};

class SqliteConnection {
 public:
  SqliteConnection() = default;
  ~SqliteConnection();
  SqliteConnection(SqliteConnection&& other) noexcept;
  SqliteConnection& operator=(SqliteConnection&& other) noexcept;
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  // Opens (creating when `create`) the file; throws SqliteError on failure.
  void Open(const std::filesystem::path& path, bool create, bool readOnly);
  void Exec(std::string_view sql);
  SqliteStatement Prepare(std::string_view sql);
  bool IsOpen() const { return db != nullptr; }
  sqlite3* Handle() const { return db; }

 private:
  sqlite3* db = nullptr;
};

// Runs `body` between BEGIN IMMEDIATE and COMMIT, rolling back if it throws.
template <typename Body>
void InTransaction(SqliteConnection& connection, Body&& body) {
  connection.Exec("BEGIN IMMEDIATE");
  try {
    body();
    connection.Exec("COMMIT");
  } catch (...) {
    try {
      connection.Exec("ROLLBACK");
    } catch (...) {
    }
    throw;
  }
}

}  // namespace Server
