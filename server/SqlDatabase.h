#pragma once
// One way to write the store's logic for either database: portable SQL on a connection whose
// statements are prepared once and kept, transactions run by a Database (SQLite: the single
// writer with group commit; PostgreSQL: a pool of connections, one transaction per change,
// retried when it lost a conflict), and the schema built by numbered migrations at start-up.
//
// Portable SQL, as both databases run it: INTEGER/BIGINT/TEXT columns (times as Unix
// milliseconds), parameters written ?1, ?2, ..., `INSERT ... ON CONFLICT (...) DO ...` (never
// `INSERT OR ...`), no rowid (the one exception, inventory order, has a column of that name on
// PostgreSQL). A change that reads, then writes, what another change of the same player may
// write at the same time calls Serialize() first. See server/README.md.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "server/CallResult.h"

namespace Server {

enum class SqlDialect { Sqlite, Postgres };

// A database failure. A Conflict is a transaction that lost a race with another one
// (serialization failure, deadlock, a unique key taken meanwhile): run again, it can succeed.
class DbError : public std::runtime_error {
 public:
  enum class Kind { Other, Conflict };
  explicit DbError(const std::string& message, Kind kind = Kind::Other)
      : std::runtime_error(message), kind(kind) {}
  Kind kind;
};

// One prepared statement of one database. Parameters count from 1, columns from 0.
class SqlStatement {
 public:
  virtual ~SqlStatement() = default;
  virtual void Bind(int index, int64_t value) = 0;
  virtual void Bind(int index, std::string_view text) = 0;
  virtual void BindBlob(int index, std::string_view bytes) = 0;
  virtual void BindNull(int index) = 0;
  // Runs the statement on the first call; true while a row is available.
  virtual bool Step() = 0;
  // Runs the statement for its effect alone. Inside a write transaction a database may send
  // it together with the transaction's next statement that reads, or with its commit, and
  // report its failure from there; it still runs in its place, before what follows it.
  virtual void Run() { Step(); }
  // Ends the run and clears the bindings.
  virtual void Reset() = 0;
  virtual int64_t ColumnInt(int column) const = 0;
  virtual std::string ColumnText(int column) const = 0;
  virtual std::string ColumnBlob(int column) const = 0;
  virtual bool ColumnIsNull(int column) const = 0;

  bool inUse = false;  // a kept statement runs once at a time
};

// Bytes to bind as a BLOB (SQLite) or BYTEA (PostgreSQL).
struct SqlBlob {
  std::string_view bytes;
};

// A kept statement while it runs: bind, step, read columns; it is reset when this goes.
class Sql {
 public:
  explicit Sql(SqlStatement& statement);
  ~Sql();
  Sql(Sql&& other) noexcept;
  Sql(const Sql&) = delete;
  Sql& operator=(const Sql&) = delete;
  Sql& operator=(Sql&&) = delete;

  Sql& Bind(int index, int64_t value);
  Sql& Bind(int index, std::string_view text);
  Sql& Bind(int index, const std::string& text) { return Bind(index, std::string_view(text)); }
  Sql& Bind(int index, const char* text) { return Bind(index, std::string_view(text)); }
  Sql& Bind(int index, SqlBlob blob);
  Sql& Bind(int index, std::nullopt_t);
  Sql& Bind(int index, const std::optional<std::string>& text);
  template <typename Int, typename = std::enable_if_t<std::is_integral_v<Int> && !std::is_same_v<Int, bool>>>
  Sql& Bind(int index, Int value) {
    return Bind(index, static_cast<int64_t>(value));
  }

  bool Step() { return statement->Step(); }
  void Run() { statement->Run(); }
  int64_t Int(int column) const { return statement->ColumnInt(column); }
  std::string Text(int column) const { return statement->ColumnText(column); }
  std::string Blob(int column) const { return statement->ColumnBlob(column); }
  bool IsNull(int column) const { return statement->ColumnIsNull(column); }

 private:
  SqlStatement* statement;
};

class SqlConnection {
 public:
  virtual ~SqlConnection() = default;
  virtual SqlDialect Dialect() const = 0;
  // Runs SQL without parameters (several statements allowed); throws DbError.
  virtual void Exec(std::string_view sql) = 0;
  // Serialises the running write transaction with every other one that names the same key,
  // until it ends. PostgreSQL takes a transaction lock on the key; SQLite has one writer, so
  // there is nothing to wait for.
  virtual void Serialize(std::string_view key) = 0;

  // The statement of this SQL text, prepared on first use and kept with the connection, with
  // `args` bound to ?1, ?2, ... in order. Throws DbError.
  template <typename... Args>
  Sql Query(std::string_view sql, const Args&... args) {
    Sql query(Kept(sql));
    int index = 0;
    (query.Bind(++index, args), ...);
    return query;
  }
  // Runs a statement for its effect (see SqlStatement::Run: on PostgreSQL its failure may
  // come from the transaction's next read or its commit).
  template <typename... Args>
  void Execute(std::string_view sql, const Args&... args) {
    Query(sql, args...).Run();
  }
  // The first column of the first row as an integer, or `fallback` when there is no row.
  template <typename... Args>
  int64_t QueryInt(std::string_view sql, int64_t fallback, const Args&... args) {
    auto query = Query(sql, args...);
    return query.Step() && !query.IsNull(0) ? query.Int(0) : fallback;
  }
  // The first column of the first row as text, or nothing when there is no row.
  template <typename... Args>
  std::optional<std::string> QueryText(std::string_view sql, const Args&... args) {
    auto query = Query(sql, args...);
    if (!query.Step()) return std::nullopt;
    return query.Text(0);
  }

 protected:
  virtual std::unique_ptr<SqlStatement> Prepare(std::string_view sql) = 0;
  // Drops the kept statements (before the connection closes).
  void ForgetStatements() { kept.clear(); }

 private:
  SqlStatement& Kept(std::string_view sql);

  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };
  std::unordered_map<std::string, std::unique_ptr<SqlStatement>, TextHash, std::equal_to<>> kept;
};

// One step of the schema. `sql` is portable unless `postgresSql` is given, which PostgreSQL
// runs in its place (only for steps written before the schema was shared).
struct Migration {
  int version;
  const char* sql;
  const char* postgresSql = nullptr;
};

// The backend's schema, oldest step first (server/Migrations.cpp).
const std::vector<Migration>& BackendMigrations();

// Brings the schema to the last migration's version in one write transaction: every step not
// yet applied, in order, and the version in meta.schema_version. A database newer than the
// list is refused (DbError) and left as it is.
void ApplyMigrations(SqlConnection& connection, const std::vector<Migration>& migrations);
// The version a database is at (0 when it has none yet).
int SchemaVersion(SqlConnection& connection);

// Where the durable state lives and how changes reach it.
class Database {
 public:
  using Change = std::function<CallResult(SqlConnection&)>;
  using Reading = std::function<void(SqlConnection&)>;

  virtual ~Database() = default;
  virtual SqlDialect Dialect() const = 0;
  // Runs `change` inside a write transaction and answers once that transaction committed.
  // The change may run more than once (a PostgreSQL transaction that lost a conflict runs
  // again), so it touches nothing outside the database. A DbError it throws rolls back its
  // effects and answers InternalServerError, as does a commit that failed.
  virtual CallResult Write(Change change) = 0;
  // Runs `reading` on one consistent view of committed data; DbError passes through.
  virtual void Read(const Reading& reading) = 0;
  // Finishes the queued changes, then closes every connection.
  virtual void Close() = 0;
};

// The SQLite file (created when missing), migrated. Throws DbError.
std::unique_ptr<Database> OpenSqliteDatabase(const std::filesystem::path& file,
                                             const std::vector<Migration>& migrations);
// A read-only connection to an existing SQLite file (reports, copies), not migrated.
std::unique_ptr<SqlConnection> OpenSqliteReadOnly(const std::filesystem::path& file);
// A read-write connection to a SQLite file (created when missing) in write-ahead-log mode, not
// migrated, running its own transactions (tools, the commit queue's own tests).
std::unique_ptr<SqlConnection> OpenSqliteReadWrite(const std::filesystem::path& file);
// True for a postgresql:// or postgres:// connection URI.
bool IsPostgresUrl(std::string_view text);
// A pool of `connections` PostgreSQL connections, migrated. Throws DbError.
std::unique_ptr<Database> OpenPostgresDatabase(const std::string& url, const std::vector<Migration>& migrations,
                                               int connections);
// One PostgreSQL connection (reports, copies), not migrated. Throws DbError.
std::unique_ptr<SqlConnection> OpenPostgresConnection(const std::string& url);

}  // namespace Server
