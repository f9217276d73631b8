/*
 * Runs the console's queries over accounts, balances, ledger, payouts and plays, and keeps its
 * audit log. The reading methods share one shape: they open a Read on the shared store, fill a
 * local result inside the callback and return it afterwards; Audit goes through Write instead.
 * Player and FindPlayers both build their rows with ReadPlayer. The per-day methods group times
 * into whole UTC days, and coinCurrency decides which currency counts as coins.
 */
#include "server/console/ConsoleStore.h"

#include <algorithm>
#include <tuple>

namespace Server::Console {

// The index serves the ledger, not the audit table: GrantsPerDay filters by at_ms across all
// players. The ledger table must exist before this runs; IF NOT EXISTS lets it run again without
// failing.
const char* const AUDIT_SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS console_audit(
  seq BIGINT PRIMARY KEY,
  at_ms BIGINT NOT NULL,
  session TEXT NOT NULL,
  action TEXT NOT NULL,
  detail TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS ledger_time ON ledger(at_ms);
)sql";

namespace {

// Integer division by this drops the time of day: 1,700,000,000,000 / 86,400,000 gives day 19675,
// so days change at midnight UTC.
constexpr int64_t DAY_MS = 86'400'000;

// Takes id and creation time from the caller's query and runs four more for the rest, so a list of
// 50 players costs 201 queries.
PlayerRow ReadPlayer(SqlConnection& db, const std::string& playFabId, int64_t createdMs, const std::string& coin) {
  PlayerRow row;
  row.playFabId = playFabId;
  row.createdMs = createdMs;
  row.coins = db.QueryInt("SELECT balance FROM balances WHERE playfab_id = ?1 AND currency = ?2", 0, playFabId, coin);
  int64_t session = db.QueryInt("SELECT MAX(created_ms) FROM sessions WHERE playfab_id = ?1", 0, playFabId);
  // The player's newest ledger row, found at the end of the ledger_player index rather than
  // by reading every row of a player who may have thousands.
  int64_t change =
      db.QueryInt("SELECT at_ms FROM ledger WHERE playfab_id = ?1 ORDER BY id DESC LIMIT 1", 0, playFabId);
  // Either event can be the later one: a session created at 1000 and a ledger change at 4000 give
  // 4000.
  row.lastSeenMs = std::max(session, change);
  auto ids = db.Query("SELECT kind, external_id FROM identities WHERE playfab_id = ?1 ORDER BY kind, external_id",
                      playFabId);
  while (ids.Step()) row.identities.emplace_back(ids.Text(0), ids.Text(1));
  return row;
}

}  // namespace

ConsoleStore::ConsoleStore(BackendStore& store, std::string coinCurrency)
    : store(store), coinCurrency(std::move(coinCurrency)) {}

std::vector<PlayerRow> ConsoleStore::FindPlayers(const std::string& search, int limit) {
  std::vector<PlayerRow> players;
  store.Db().Read([&](SqlConnection& db) {
    std::vector<std::pair<std::string, int64_t>> found;
    if (search.empty()) {
      auto rows = db.Query("SELECT playfab_id, created_ms FROM accounts ORDER BY created_ms DESC, playfab_id LIMIT ?1",
                           limit);
      while (rows.Step()) found.emplace_back(rows.Text(0), rows.Int(1));
    } else {
      // Only the account id is matched in upper case, so "ab12" finds "AB12"; external ids are
      // compared exactly as typed.
      std::string upper = search;
      std::transform(upper.begin(), upper.end(), upper.begin(),
                     [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
      auto rows = db.Query(
          "SELECT playfab_id, created_ms FROM accounts WHERE playfab_id = ?1 OR playfab_id IN "
          "(SELECT playfab_id FROM identities WHERE external_id = ?2) ORDER BY created_ms DESC, playfab_id LIMIT ?3",
          upper, search, limit);
      while (rows.Step()) found.emplace_back(rows.Text(0), rows.Int(1));
    }
    // The list is read in full first, so its statement is gone before ReadPlayer starts its own
    // queries on the same connection.
    for (const auto& [id, created] : found) players.push_back(ReadPlayer(db, id, created, coinCurrency));
  });
  return players;
}

std::optional<PlayerRow> ConsoleStore::Player(const std::string& playFabId) {
  std::optional<PlayerRow> player;
  store.Db().Read([&](SqlConnection& db) {
    auto created = db.Query("SELECT created_ms FROM accounts WHERE playfab_id = ?1", playFabId);
    if (created.Step()) player = ReadPlayer(db, playFabId, created.Int(0), coinCurrency);
  });
  return player;
}

std::vector<std::pair<std::string, int64_t>> ConsoleStore::Balances(const std::string& playFabId) {
  std::vector<std::pair<std::string, int64_t>> balances;
  store.Db().Read([&](SqlConnection& db) {
    auto rows = db.Query("SELECT currency, balance FROM balances WHERE playfab_id = ?1 ORDER BY currency", playFabId);
    while (rows.Step()) balances.emplace_back(rows.Text(0), rows.Int(1));
  });
  return balances;
}

LedgerPage ConsoleStore::Ledger(const std::string& playFabId, const std::string& source, int64_t offset, int limit) {
  LedgerPage page;
  store.Db().Read([&](SqlConnection& db) {
    // ?2 = '' matches every source.
    page.total = db.QueryInt("SELECT COUNT(*) FROM ledger WHERE playfab_id = ?1 AND (?2 = '' OR source = ?2)", 0,
                             playFabId, source);
    // Ordered by id rather than at_ms, so rows of the same millisecond keep a fixed order between
    // pages. With a limit of 50, offset 100 gives the third page.
    auto rows = db.Query(
        "SELECT at_ms, currency, delta, balance_after, call, source, idempotency_key, item_id, proof, note FROM "
        "ledger WHERE playfab_id = ?1 AND (?2 = '' OR source = ?2) ORDER BY id DESC LIMIT ?3 OFFSET ?4",
        playFabId, source, limit, offset);
    while (rows.Step()) {
      LedgerRow row;
      row.atMs = rows.Int(0);
      row.currency = rows.Text(1);
      row.delta = rows.Int(2);
      row.balanceAfter = rows.Int(3);
      row.call = rows.Text(4);
      row.source = rows.Text(5);
      row.idempotencyKey = rows.IsNull(6) ? std::string() : rows.Text(6);
      row.itemId = rows.Text(7);
      row.proof = rows.IsNull(8) ? std::string() : rows.Text(8);
      row.note = rows.Text(9);
      page.rows.push_back(std::move(row));
    }
    // Leaves out the source filter, so the choices stay complete while a single source is shown.
    auto sources = db.Query("SELECT DISTINCT source FROM ledger WHERE playfab_id = ?1 ORDER BY source", playFabId);
    while (sources.Step()) page.sources.push_back(sources.Text(0));
  });
  return page;
}

int64_t ConsoleStore::ProvenCoins(const std::string& playFabId) {
  int64_t proven = 0;
  store.Db().Read([&](SqlConnection& db) { proven = BackendStore::ProvenCoins(db, playFabId, coinCurrency); });
  return proven;
}

int64_t ConsoleStore::CoinsFrom(const std::string& playFabId, const std::vector<std::string>& sources) {
  int64_t total = 0;
  store.Db().Read([&](SqlConnection& db) {
    // Adds up gains only; a negative delta is left out, so spending does not lower the result. A
    // source listed twice is counted twice, so the list must name each once. An empty list gives
    // 0.
    for (const auto& source : sources)
      total += db.QueryInt(
          "SELECT SUM(delta) FROM ledger WHERE playfab_id = ?1 AND currency = ?2 AND source = ?3 AND delta > 0", 0,
          playFabId, coinCurrency, source);
  });
  return total;
}

std::vector<PayoutRow> ConsoleStore::Payouts(const std::string& status, int64_t offset, int limit, int64_t& total) {
  std::vector<PayoutRow> payouts;
  // ?1 = 'open' takes both statuses that wait for the operator.
  constexpr const char* MATCH =
      "(?1 = 'all' OR status = ?1 OR (?1 = 'open' AND (status = 'pending' OR status = 'held')))";
  store.Db().Read([&](SqlConnection& db) {
    // The count and the page share MATCH, so total covers the same rows that LIMIT and OFFSET walk
    // through. A status other than 'all' or 'open' is compared literally, and one that no payout
    // has gives no rows and a total of 0.
    total = db.QueryInt(std::string("SELECT COUNT(*) FROM payouts WHERE ") + MATCH, 0, status);
    auto rows = db.Query(std::string("SELECT id, created_ms, playfab_id, method, full_name, account, amount, item_id, "
                                     "coin_currency, coins, country, status, reason, settled_ms FROM payouts WHERE ") +
                             MATCH + " ORDER BY id DESC LIMIT ?2 OFFSET ?3",
                         status, limit, offset);
    while (rows.Step()) {
      PayoutRow row;
      row.id = rows.Int(0);
      row.createdMs = rows.Int(1);
      row.playFabId = rows.Text(2);
      row.method = rows.Text(3);
      row.fullName = rows.Text(4);
      row.account = rows.Text(5);
      row.amount = rows.Int(6);
      row.itemId = rows.Text(7);
      row.coinCurrency = rows.Text(8);
      row.coins = rows.Int(9);
      row.country = rows.Text(10);
      row.status = rows.Text(11);
      row.reason = rows.Text(12);
      row.settledMs = rows.IsNull(13) ? 0 : rows.Int(13);
      payouts.push_back(std::move(row));
    }
  });
  return payouts;
}

std::vector<DailyAmount> ConsoleStore::CashOutsPerDay(int64_t sinceMs) {
  std::vector<DailyAmount> amounts;
  store.Db().Read([&](SqlConnection& db) {
    // Counts requests of every status, settled or not. Both amount and count get the number of
    // requests, not the sum asked for: three requests by one method in a day give 3 and 3.
    auto rows = db.Query(
        "SELECT created_ms / ?1 AS day, method, COUNT(*) FROM payouts WHERE created_ms >= ?2 "
        "GROUP BY 1, 2 ORDER BY 1, 2",
        DAY_MS, sinceMs);
    while (rows.Step()) amounts.push_back({rows.Int(0), rows.Text(1), rows.Int(2), rows.Int(2)});
  });
  return amounts;
}

bool ConsoleStore::Audit(int64_t atMs, const std::string& session, const std::string& action,
                         const std::string& detail) {
  auto result = store.Db().Write([&](SqlConnection& db) {
    // Has to come before MAX(seq) is read: two writers that saw the same maximum, say 7, would
    // both insert 8, and the primary key would refuse the second.
    db.Serialize("console audit");
    int64_t seq = db.QueryInt("SELECT MAX(seq) FROM console_audit", 0) + 1;
    db.Execute("INSERT INTO console_audit(seq, at_ms, session, action, detail) VALUES (?1, ?2, ?3, ?4, ?5)", seq,
               atMs, session, action, detail);
    return CallResult::Success({});
  });
  return result.Ok();
}

std::vector<AuditRow> ConsoleStore::AuditLog(int64_t offset, int limit, int64_t& total) {
  std::vector<AuditRow> log;
  store.Db().Read([&](SqlConnection& db) {
    total = db.QueryInt("SELECT COUNT(*) FROM console_audit", 0);
    auto rows = db.Query(
        "SELECT seq, at_ms, session, action, detail FROM console_audit ORDER BY seq DESC LIMIT ?1 OFFSET ?2", limit,
        offset);
    while (rows.Step()) log.push_back({rows.Int(0), rows.Int(1), rows.Text(2), rows.Text(3), rows.Text(4)});
  });
  return log;
}

std::vector<DailyAmount> ConsoleStore::GrantsPerDay(int64_t sinceMs) {
  std::vector<DailyAmount> amounts;
  store.Db().Read([&](SqlConnection& db) {
    // Only positive changes made through AddUserVirtualCurrency with a source count as grants. Two
    // of them, 50 and 30, from one source on one day give amount 80 and count 2. If sinceMs falls
    // within a day, the first day holds just the rest of it.
    auto rows = db.Query(
        "SELECT at_ms / ?1 AS day, source, SUM(delta), COUNT(*) FROM ledger "
        "WHERE currency = ?2 AND delta > 0 AND source <> '' AND at_ms >= ?3 "
        "AND call = 'AddUserVirtualCurrency' GROUP BY 1, 2 ORDER BY 1, 2",
        DAY_MS, coinCurrency, sinceMs);
    while (rows.Step()) amounts.push_back({rows.Int(0), rows.Text(1), rows.Int(2), rows.Int(3)});
  });
  return amounts;
}

std::vector<DailyAmount> ConsoleStore::RefusedPlaysPerDay(int64_t sinceMs) {
  std::vector<DailyAmount> amounts;
  store.Db().Read([&](SqlConnection& db) {
    auto rows = db.Query(
        "SELECT decided_ms / ?1 AS day, reason, COUNT(*) FROM plays WHERE outcome = 'refused' AND decided_ms >= ?2 "
        "GROUP BY 1, 2 ORDER BY 1, 2",
        DAY_MS, sinceMs);
    while (rows.Step()) amounts.push_back({rows.Int(0), rows.Text(1), rows.Int(2), rows.Int(2)});
    // Rejected payouts are dated by settled_ms; one with NULL there fails the comparison and is
    // left out.
    auto rejected = db.Query(
        "SELECT settled_ms / ?1 AS day, reason, COUNT(*) FROM payouts WHERE status = 'rejected' AND settled_ms >= ?2 "
        "GROUP BY 1, 2 ORDER BY 1, 2",
        DAY_MS, sinceMs);
    // The prefix keeps a payout reason apart from a play reason with the same text.
    while (rejected.Step())
      amounts.push_back({rejected.Int(0), "payout: " + rejected.Text(1), rejected.Int(2), rejected.Int(2)});
  });
  // Each query is sorted by itself, but the payouts are appended after the plays, so day 19675 may
  // follow day 19676 until both are sorted together.
  std::sort(amounts.begin(), amounts.end(),
            [](const DailyAmount& a, const DailyAmount& b) { return std::tie(a.day, a.series) < std::tie(b.day, b.series); });
  return amounts;
}

}  // namespace Server::Console
