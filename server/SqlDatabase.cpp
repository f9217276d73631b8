/*
 * Lends out kept statements and brings a database's schema up to date. A connection prepares each
 * SQL text once, and a Sql object marks the statement as in use until it is destroyed. Migrations
 * run through the same calls inside a single transaction, so a failed step leaves the schema as it
 * was.
 */
#include "server/SqlDatabase.h"

#include <utility>

namespace Server {

// ---- a kept statement while it runs ----

Sql::Sql(SqlStatement& statement) : statement(&statement) {
  // The same text used again while its rows are still being read would clobber them.
  if (statement.inUse) throw DbError("a kept statement was used again while it ran");
  statement.inUse = true;
}

Sql::~Sql() {
  // A moved-from Sql holds null and must not reset the statement its successor is using.
  if (!statement) return;
  statement->Reset();
  statement->inUse = false;
}

Sql::Sql(Sql&& other) noexcept : statement(std::exchange(other.statement, nullptr)) {}

Sql& Sql::Bind(int index, int64_t value) {
  statement->Bind(index, value);
  return *this;
}

Sql& Sql::Bind(int index, std::string_view text) {
  statement->Bind(index, text);
  return *this;
}

Sql& Sql::Bind(int index, SqlBlob blob) {
  statement->BindBlob(index, blob.bytes);
  return *this;
}

Sql& Sql::Bind(int index, std::nullopt_t) {
  statement->BindNull(index);
  return *this;
}

Sql& Sql::Bind(int index, const std::optional<std::string>& text) {
  if (text)
    statement->Bind(index, std::string_view(*text));
  else
    statement->BindNull(index);
  return *this;
}

SqlStatement& SqlConnection::Kept(std::string_view sql) {
  auto found = kept.find(sql);
  if (found != kept.end()) return *found->second;
  auto prepared = Prepare(sql);
  // The map holds pointers, so returned references survive its growth. The key is copied because
  // sql is only a view.
  return *kept.emplace(std::string(sql), std::move(prepared)).first->second;
}

// ---- migrations ----

namespace {
constexpr const char* META_TABLE = "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL)";
}  // namespace

int SchemaVersion(SqlConnection& connection) {
  connection.Exec(META_TABLE);
  auto stored = connection.QueryText("SELECT value FROM meta WHERE key = 'schema_version'");
  if (!stored) return 0;
  try {
    size_t used = 0;
    int version = std::stoi(*stored, &used);
    // The whole text must be a number: for "12x", stoi gives 12 but uses 2 of 3 characters, so it
    // is refused.
    if (used == stored->size() && version >= 0) return version;
  } catch (const std::exception&) {
  }
  throw DbError("the database's schema version \"" + *stored + "\" is not a number");
}

void ApplyMigrations(SqlConnection& connection, const std::vector<Migration>& migrations) {
  // Taken from the last entry, so the list must be in ascending order.
  int latest = migrations.empty() ? 0 : migrations.back().version;
  // IMMEDIATE takes SQLite's write lock at once, so no other writer can change the version after
  // it is read.
  connection.Exec(connection.Dialect() == SqlDialect::Sqlite ? "BEGIN IMMEDIATE" : "BEGIN");
  try {
    // Nodes starting together migrate one after the other; the later ones find nothing to do.
    connection.Serialize("schema migrations");
    int version = SchemaVersion(connection);
    if (version > latest)
      throw DbError("the database has schema version " + std::to_string(version) + ", this backend knows " +
                    std::to_string(latest));
    for (const auto& step : migrations) {
      // At version 3 with steps 1 to 5, only 4 and 5 run, and 5 is then recorded once.
      if (step.version <= version) continue;
      connection.Exec(connection.Dialect() == SqlDialect::Postgres && step.postgresSql ? step.postgresSql : step.sql);
    }
    if (version < latest) {
      connection.Execute(
          "INSERT INTO meta(key, value) VALUES ('schema_version', ?1) "
          "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
          std::to_string(latest));
    }
    connection.Exec("COMMIT");
  } catch (...) {
    try {
      connection.Exec("ROLLBACK");
    } catch (const DbError&) {
    }
    throw;
  }
}

bool IsPostgresUrl(std::string_view text) {
  return text.rfind("postgresql://", 0) == 0 || text.rfind("postgres://", 0) == 0;
}

}  // namespace Server
