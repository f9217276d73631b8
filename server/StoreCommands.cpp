/*
 * Carries out three operator jobs on a store: raising its schema, copying an SQLite store into a
 * PostgreSQL database, and crediting coins to one player. Each returns true on success, or false
 * with the reason in `error`. The first two work on plain connections and catch DbError
 * themselves, while the grant goes through BackendStore and reads its outcome from the CallResult
 * and from texts that its change fills in. The copy migrates both sides before it reads a row,
 * because it matches tables and columns by name.
 */
#include "server/StoreCommands.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "server/BackendReports.h"
#include "server/Sqlite.h"
#include "server/SqlDatabase.h"

namespace Server {
namespace {

// Makes an SQL identifier of a name: a quote inside is doubled, so a"b becomes "a""b". Table and
// column names cannot be bound as parameters, hence they are put into the statement text this way.
std::string Quoted(const std::string& name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

int CurrentVersion(const StoreLocation& location) {
  std::unique_ptr<SqlConnection> connection =
      location.postgresUrl.empty() ? OpenSqliteReadOnly(location.dataDir / BackendStore::DATABASE_FILE)
                                   : OpenPostgresConnection(location.postgresUrl);
  // Only reads happen in this transaction, so rolling it back loses nothing.
  connection->Exec("BEGIN");
  int version = SchemaVersion(*connection);
  connection->Exec("ROLLBACK");
  return version;
}

void Migrate(const StoreLocation& location) {
  // For an SQLite file, opening is what applies the migrations, so all that is left to do is to
  // close again. It also creates a file that is not there, which callers have to rule out where
  // that matters.
  auto database = location.postgresUrl.empty()
                      ? OpenSqliteDatabase(location.dataDir / BackendStore::DATABASE_FILE, BackendMigrations())
                      : OpenPostgresDatabase(location.postgresUrl, BackendMigrations(), 1);
  database->Close();
}

}  // namespace

bool MigrateStore(const StoreLocation& location, std::ostream& out, std::string& error) {
  try {
    if (!MakeStoreFolder(location, error)) return false;
    // A read-only open does not create an SQLite file and would throw for a missing one, so a new
    // store counts as version 0 and is reported as, say, "0 -> 7". A PostgreSQL database is taken
    // to exist.
    bool existed = !location.postgresUrl.empty() ||
                   std::filesystem::exists(location.dataDir / BackendStore::DATABASE_FILE);
    int before = existed ? CurrentVersion(location) : 0;
    Migrate(location);
    // Read back from the store instead of assumed, so the report shows what is really there.
    int after = CurrentVersion(location);
    if (before == after)
      out << fmt::format("schema version {}: up to date\n", after);
    else
      out << fmt::format("schema version {} -> {}\n", before, after);
  } catch (const DbError& failure) {
    error = failure.what();
    return false;
  }
  return true;
}

bool CopySqliteToPostgres(const std::filesystem::path& dataDir, const std::string& url, std::ostream& out,
                          std::string& error) {
  auto file = dataDir / BackendStore::DATABASE_FILE;
  // Has to come before Migrate(), which would create an empty database here and then copy nothing
  // from it.
  if (!std::filesystem::exists(file)) {
    error = "no backend database at " + file.string();
    return false;
  }
  try {
    // Both sides at the current schema, so every table of the file has its counterpart.
    Migrate(StoreLocation{dataDir, {}});
    Migrate(StoreLocation{{}, url});

    SqliteConnection source;
    source.Open(file, false, true);
    auto target = OpenPostgresConnection(url);

    source.Exec("BEGIN");  // one committed state of the file, however long the copy takes
    // Everything written to the target up to its COMMIT is one transaction; an exception on the
    // way leaves it uncommitted.
    target->Exec("BEGIN");
    int64_t accounts = target->QueryInt("SELECT COUNT(*) FROM accounts", 0);
    if (accounts > 0) {
      error = fmt::format("the PostgreSQL database already holds {} accounts; copy only into a database "
                          "without any (nothing was copied)",
                          accounts);
      target->Exec("ROLLBACK");
      return false;
    }

    // A node that served the new database before may have taken its own title data file in;
    // the copied store's title data replaces it.
    target->Exec("DELETE FROM title_data; DELETE FROM title_data_source");

    std::vector<std::string> tables;
    {
      // SQLite's internal tables are skipped, and so is `meta`: the target keeps the one it has.
      auto list = source.Prepare(
          "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' AND name <> 'meta' "
          "ORDER BY name");
      while (list.Step()) tables.push_back(list.ColumnText(0));
    }
    for (const auto& table : tables) {
      if (target->QueryInt("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = current_schema() "
                           "AND table_name = ?1",
                           0, table) == 0)
        throw DbError("the table " + table + " of the file has no counterpart in PostgreSQL");
      std::vector<std::string> columns;
      {
        auto info = source.Prepare("SELECT name FROM pragma_table_info(?1) ORDER BY cid");
        info.Bind(1, table);
        while (info.Step()) columns.push_back(info.ColumnText(0));
      }
      // Rows in the order they were stored, where the table keeps one (inventory's order).
      bool hasRowid = true;
      try {
        // Preparing only compiles the statement and reads no row. A table made WITHOUT ROWID has
        // no such column, so compiling fails and the exception is the answer.
        source.Prepare("SELECT rowid FROM " + Quoted(table) + " LIMIT 0");
      } catch (const SqliteError&) {
        hasRowid = false;
      }
      std::string names, parameters;
      // Columns a and b give the names "a", "b" and the parameters ?1, ?2. The SELECT and the
      // INSERT share the one name list, so result column i always belongs to parameter i + 1.
      for (size_t i = 0; i < columns.size(); ++i) {
        names += (i ? ", " : "") + Quoted(columns[i]);
        parameters += fmt::format("{}?{}", i ? ", " : "", i + 1);
      }
      auto rows = source.Prepare("SELECT " + names + " FROM " + Quoted(table) + (hasRowid ? " ORDER BY rowid" : ""));
      std::string insertSql = fmt::format("INSERT INTO {}({}) VALUES ({})", Quoted(table), names, parameters);
      int64_t copied = 0;
      while (rows.Step()) {
        auto insert = target->Query(insertSql);
        for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
          // SQLite types each value, not each column, so the type is asked anew for every row, and
          // before the value is read, as reading may convert it. The default takes text, and also
          // floating-point values, which travel in their text form.
          switch (rows.ColumnType(i)) {
            case SQLITE_NULL: insert.Bind(i + 1, std::nullopt); break;
            case SQLITE_INTEGER: insert.Bind(i + 1, rows.ColumnInt(i)); break;
            case SQLITE_BLOB: insert.Bind(i + 1, SqlBlob{rows.ColumnBlob(i)}); break;
            default: insert.Bind(i + 1, rows.ColumnText(i)); break;
          }
        }
        insert.Step();
        ++copied;
      }
      out << fmt::format("{:<16} {:>10} rows\n", table, copied);
    }
    // Identity columns go on after the highest copied value.
    std::vector<std::pair<std::string, std::string>> identities;
    {
      auto list = target->Query(
          "SELECT table_name, column_name FROM information_schema.columns WHERE table_schema = current_schema() "
          "AND is_identity = 'YES' ORDER BY table_name");
      while (list.Step()) identities.emplace_back(list.Text(0), list.Text(1));
    }
    // Rows inserted with explicit values do not advance a sequence, so without this the next
    // generated value could collide with a copied one. A highest value of 41 gives setval(41,
    // true), and 42 comes next; an empty table gives setval(1, false), and 1 comes next. The table
    // is passed quoted because pg_get_serial_sequence parses it as an identifier, whereas it takes
    // the column name literally.
    for (const auto& [table, column] : identities)
      target->Execute("SELECT setval(pg_get_serial_sequence(?1, ?2), GREATEST(COALESCE(MAX(" + Quoted(column) +
                          "), 0), 1), COALESCE(MAX(" + Quoted(column) + "), 0) > 0) FROM " + Quoted(table),
                      Quoted(table), column);
    target->Exec("COMMIT");
    source.Exec("COMMIT");
  } catch (const DbError& failure) {
    error = std::string(failure.what()) + " (nothing was copied)";
    return false;
  }
  return true;
}

bool GrantAsOperator(const StoreLocation& location, const TitleConfig& title, const std::string& playFabId,
                     int64_t amount, const std::string& reason, std::ostream& out, std::string& error,
                     const BackendClock& clock) {
  if (amount < 1 || amount > MAX_OPERATOR_GRANT) {
    error = fmt::format("the amount must be a whole number of coins from 1 to {}, not {}", MAX_OPERATOR_GRANT, amount);
    return false;
  }
  if (reason.empty() || reason.size() > MAX_REASON_LENGTH) {
    error = fmt::format("--reason must say why, in 1 to {} characters", MAX_REASON_LENGTH);
    return false;
  }
  // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be -61, below 0x20, and
  // accented letters would be refused.
  if (std::any_of(reason.begin(), reason.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
    error = "--reason must be one line without control characters";
    return false;
  }
  {
    // Only an existing store is written to: a wrong folder must not make a new, empty one.
    std::unique_ptr<SqlConnection> probe = OpenStoreForReading(location, error);
    if (!probe) return false;
  }
  const std::string& currency = title.policy.coinCurrency;
  BackendStore store(location, title, clock);
  if (!store.Open(error)) return false;
  std::string refusal, said;
  CallResult result = store.Db().Write([&](SqlConnection& db) -> CallResult {
    // Cleared at the start, so that if the change is run more than once, only the last run's
    // outcome is told.
    refusal.clear();
    said.clear();
    // Comes before the first read, because the new balance is worked out from the one read here.
    // On SQLite it does nothing: changes there run on a single writer.
    db.Serialize("player " + playFabId);
    if (db.QueryInt("SELECT COUNT(*) FROM accounts WHERE playfab_id = ?1", 0, playFabId) == 0) {
      refusal = "no account " + playFabId + "; nothing was credited";
      // A refusal ends as a success that wrote nothing; the text in `refusal` is what tells the
      // caller.
      return CallResult::Success({});
    }
    // A player without a row in this currency starts from 0 for both.
    int64_t before = 0, proven = 0;
    {
      auto balance = db.Query("SELECT balance, proven FROM balances WHERE playfab_id = ?1 AND currency = ?2",
                              playFabId, currency);
      if (balance.Step()) {
        before = balance.Int(0);
        proven = balance.Int(1);
      }
    }
    // Summed in 64 bits so that the check sees the true value: 2147483000 + 1000 is 2147484000,
    // past 2147483647, and is refused. Exactly 2147483647 is still allowed.
    const int64_t after = before + amount;
    if (after > std::numeric_limits<int32_t>::max()) {
      refusal = fmt::format("the {} balance of {} would pass {}; nothing was credited", currency, playFabId,
                            std::numeric_limits<int32_t>::max());
      return CallResult::Success({});
    }
    const int64_t now = clock();
    // The operator vouches for these coins: they count as proven, as a cash-out needs.
    db.Execute(
        "INSERT INTO balances(playfab_id, currency, balance, proven) VALUES (?1, ?2, ?3, ?4) "
        "ON CONFLICT(playfab_id, currency) DO UPDATE SET balance = excluded.balance, proven = excluded.proven",
        playFabId, currency, after, proven + amount);
    // Written in the same change as the balance, with the same `after`, so ledger and balance
    // agree. The idempotency key is NULL: running the command twice books two grants.
    db.Execute(
        "INSERT INTO ledger(playfab_id, at_ms, currency, delta, balance_after, call, source, idempotency_key, "
        "item_id, proof, note) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, NULL, '', ?8, ?9)",
        playFabId, now, currency, amount, after, OPERATOR_GRANT_CALL, OPERATOR_SOURCE, OPERATOR_PROOF, reason);
    said = fmt::format("granted {} {} to {} (balance {})\n", amount, currency, playFabId, after);
    return CallResult::Success({});
  });
  store.Close();
  if (result.error) {
    error = "the grant could not be booked: " + result.error->message;
    return false;
  }
  if (!refusal.empty()) {
    error = refusal;
    return false;
  }
  // Printed only now, once the write has come back without an error or a refusal.
  out << said;
  return true;
}

}  // namespace Server
