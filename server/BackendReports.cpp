#include "server/BackendReports.h"

#include <fmt/format.h>

#include "server/BackendStore.h"
#include "server/Sqlite.h"

namespace Server {
namespace {

bool OpenReadOnly(const std::filesystem::path& dataDir, SqliteConnection& connection, std::string& error) {
  auto file = dataDir / BackendStore::DATABASE_FILE;
  if (!std::filesystem::exists(file)) {
    error = "no backend database at " + file.string();
    return false;
  }
  try {
    connection.Open(file, false, true);
  } catch (const SqliteError& failure) {
    error = failure.what();
    return false;
  }
  return true;
}

}  // namespace

bool PrintPlayers(const std::filesystem::path& dataDir, std::ostream& out, std::string& error) {
  SqliteConnection connection;
  if (!OpenReadOnly(dataDir, connection, error)) return false;
  try {
    auto rows = connection.Prepare(
        "SELECT a.playfab_id, a.created_ms, "
        "COALESCE((SELECT balance FROM balances b WHERE b.playfab_id = a.playfab_id AND b.currency = 'CO'), 0), "
        "COALESCE((SELECT balance FROM balances b WHERE b.playfab_id = a.playfab_id AND b.currency = 'RS'), 0) "
        "FROM accounts a ORDER BY a.created_ms, a.playfab_id");
    out << fmt::format("{:<16}  {:<24}  {:>10}  {:>6}\n", "PlayFabId", "Created", "CO", "RS");
    while (rows.Step())
      out << fmt::format("{:<16}  {:<24}  {:>10}  {:>6}\n", rows.ColumnText(0), IsoTime(rows.ColumnInt(1)),
                         rows.ColumnInt(2), rows.ColumnInt(3));
  } catch (const SqliteError& failure) {
    error = failure.what();
    return false;
  }
  return true;
}

bool PrintLedger(const std::filesystem::path& dataDir, const std::string& playFabId, std::ostream& out,
                 std::string& error) {
  SqliteConnection connection;
  if (!OpenReadOnly(dataDir, connection, error)) return false;
  try {
    auto account = connection.Prepare("SELECT 1 FROM accounts WHERE playfab_id = ?1");
    account.Bind(1, playFabId);
    if (!account.Step()) {
      error = "no account " + playFabId;
      return false;
    }
    auto rows = connection.Prepare(
        "SELECT at_ms, currency, delta, balance_after, call, source, idempotency_key, item_id FROM ledger "
        "WHERE playfab_id = ?1 ORDER BY id");
    rows.Bind(1, playFabId);
    out << fmt::format("{:<24}  {:<2}  {:>8}  {:>10}  {:<27}  {:<10}  {}\n", "Time", "VC", "Delta", "Balance",
                       "Call", "Source", "IdempotencyKey");
    while (rows.Step()) {
      std::string source = rows.ColumnText(5);
      std::string item = rows.ColumnText(7);
      if (!item.empty()) source += " " + item;
      out << fmt::format("{:<24}  {:<2}  {:>8}  {:>10}  {:<27}  {:<10}  {}\n", IsoTime(rows.ColumnInt(0)),
                         rows.ColumnText(1), rows.ColumnInt(2), rows.ColumnInt(3), rows.ColumnText(4),
                         source.empty() ? "-" : source, rows.ColumnIsNull(6) ? "-" : rows.ColumnText(6));
    }
  } catch (const SqliteError& failure) {
    error = failure.what();
    return false;
  }
  return true;
}

}  // namespace Server
