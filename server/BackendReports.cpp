/*
 * Prints the account list and one player's ledger from an existing store, for operators. Both
 * printers get their connection from OpenStoreForReading, run their query and write rows to the
 * stream while stepping through the result, so rows already printed stay printed when a DbError
 * ends the report midway. Failures come back as false with the text in `error`. Nothing here
 * migrates the store, so the ledger query fits its columns to the schema version it finds.
 */
#include "server/BackendReports.h"

#include <fmt/format.h>

#include "server/BackendStore.h"

namespace Server {
std::unique_ptr<SqlConnection> OpenStoreForReading(const StoreLocation& location, std::string& error) {
  try {
    if (!location.postgresUrl.empty()) return OpenPostgresConnection(location.postgresUrl);
    auto file = location.dataDir / BackendStore::DATABASE_FILE;
    // Checked before opening, so a missing database is reported with the path that was tried.
    if (!std::filesystem::exists(file)) {
      error = "no backend database at " + file.string();
      return nullptr;
    }
    return OpenSqliteReadOnly(file);
  } catch (const DbError& failure) {
    error = failure.what();
    return nullptr;
  }
}

bool PrintPlayers(const StoreLocation& location, std::ostream& out, std::string& error) {
  auto connection = OpenStoreForReading(location, error);
  if (!connection) return false;
  try {
    // Subqueries with COALESCE keep an account in the list when it has no balance row for CO or
    // RS; it shows 0 there.
    auto rows = connection->Query(
        "SELECT a.playfab_id, a.created_ms, "
        "COALESCE((SELECT balance FROM balances b WHERE b.playfab_id = a.playfab_id AND b.currency = 'CO'), 0), "
        "COALESCE((SELECT balance FROM balances b WHERE b.playfab_id = a.playfab_id AND b.currency = 'RS'), 0) "
        "FROM accounts a ORDER BY a.created_ms, a.playfab_id");
    out << fmt::format("{:<16}  {:<24}  {:>10}  {:>6}\n", "PlayFabId", "Created", "CO", "RS");
    while (rows.Step())
      out << fmt::format("{:<16}  {:<24}  {:>10}  {:>6}\n", rows.Text(0), IsoTime(rows.Int(1)),
                         rows.Int(2), rows.Int(3));
  } catch (const DbError& failure) {
    error = failure.what();
    return false;
  }
  return true;
}

bool PrintLedger(const StoreLocation& location, const std::string& playFabId, std::ostream& out,
                 std::string& error) {
  auto connection = OpenStoreForReading(location, error);
  if (!connection) return false;
  try {
    // The 0 is what QueryInt gives when no row matches. This tells an unknown id from an account
    // without ledger rows, which prints just the header line.
    if (connection->QueryInt("SELECT 1 FROM accounts WHERE playfab_id = ?1", 0, playFabId) == 0) {
      error = "no account " + playFabId;
      return false;
    }
    const int version = SchemaVersion(*connection);
    // Naming a column the store lacks would fail the whole SELECT, so a constant stands in for it:
    // NULL prints as "-" and an empty note adds nothing. Columns 8 and 9 keep their positions
    // either way.
    const bool withProof = version >= ProvenCoinsSchemaVersion();
    const bool withNote = version >= OperatorNotesSchemaVersion();
    auto rows = connection->Query(
        std::string("SELECT at_ms, currency, delta, balance_after, call, source, idempotency_key, item_id, ") +
            (withProof ? "proof" : "NULL") + ", " + (withNote ? "note" : "''") +
            " FROM ledger WHERE playfab_id = ?1 ORDER BY id",
        playFabId);
    // The proof last: the names of what proved a grant ("play:ID", "operator"), "-" for none.
    constexpr const char* LINE = "{:<24}  {:<2}  {:>8}  {:>10}  {:<27}  {:<10}  {:<20}  {}\n";
    out << fmt::format(LINE, "Time", "VC", "Delta", "Balance", "Call", "Source", "IdempotencyKey", "Proof");
    while (rows.Step()) {
      std::string source = rows.Text(5);
      std::string item = rows.Text(7);
      if (!item.empty()) source += " " + item;
      // An operator's credit says why it was made.
      std::string note = rows.Text(9);
      // The widths in LINE are minimums: "purchase hat" has 12 characters in a column of 10, so
      // the rest of that row moves right by two.
      if (!note.empty()) source += " (" + note + ")";
      out << fmt::format(LINE, IsoTime(rows.Int(0)), rows.Text(1), rows.Int(2), rows.Int(3), rows.Text(4),
                         source.empty() ? "-" : source, rows.IsNull(6) ? "-" : rows.Text(6),
                         rows.IsNull(8) ? "-" : rows.Text(8));
    }
  } catch (const DbError& failure) {
    error = failure.what();
    return false;
  }
  return true;
}

}  // namespace Server
