#include "server/PayoutStore.h"

// Sections: schema and names; accepting a request; operator commands.

#include <limits>

#include <fmt/format.h>

#include "server/BackendReports.h"

namespace Server {

// ---- schema and names ----

// Portable SQL: the id is chosen by the change that records it (no rowid), times are Unix
// milliseconds.
const char* const PAYOUT_SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS payouts(
  id BIGINT PRIMARY KEY,
  created_ms BIGINT NOT NULL,
  playfab_id TEXT NOT NULL,
  method TEXT NOT NULL,
  full_name TEXT NOT NULL,
  account TEXT NOT NULL,
  amount BIGINT NOT NULL,
  item_id TEXT NOT NULL,
  item_instance_id TEXT NOT NULL UNIQUE,
  coin_currency TEXT NOT NULL,
  coins BIGINT NOT NULL,
  country TEXT NOT NULL,
  requested_at TEXT NOT NULL,
  game_name TEXT NOT NULL,
  status TEXT NOT NULL,
  reason TEXT NOT NULL DEFAULT '',
  settled_ms BIGINT);
CREATE INDEX IF NOT EXISTS payouts_player ON payouts(playfab_id, id);
CREATE INDEX IF NOT EXISTS payouts_status ON payouts(status, id);
)sql";

namespace {

constexpr const char* STATUS_PENDING = "pending";
constexpr const char* STATUS_HELD = "held";
constexpr const char* STATUS_APPROVED = "approved";
constexpr const char* STATUS_REJECTED = "rejected";
constexpr const char* REFUND_CALL = "PayoutRejected";
constexpr const char* REFUND_SOURCE = "payout";

// The same words for an unknown instance and another player's: a forger learns nothing.
constexpr const char* NO_SUCH_ITEM = "No unconsumed cash-out item with this ItemInstanceId belongs to this player";

const char* KindName(PayoutOutcome::Kind kind) {
  switch (kind) {
    case PayoutOutcome::Kind::Accepted: return "accepted";
    case PayoutOutcome::Kind::AlreadyAccepted: return "already accepted";
    case PayoutOutcome::Kind::Refused: break;
  }
  return "refused";
}

CallResult Outcome(PayoutOutcome::Kind kind, int64_t payoutId, const std::string& reason = {}) {
  return CallResult::Success({{"kind", KindName(kind)}, {"payoutId", payoutId}, {"reason", reason}});
}

}  // namespace

const char* PayoutMethodName(PayoutMethod method) { return method == PayoutMethod::Paypal ? "paypal" : "paytm"; }

const char* PayoutItemSuffix(PayoutMethod method) { return method == PayoutMethod::Paypal ? " USD" : " RS"; }

std::string PayoutAmountText(PayoutMethod method, int64_t amount) {
  return method == PayoutMethod::Paypal ? fmt::format("${}", amount) : fmt::format("Rs {}", amount);
}

// ---- accepting a request ----

PayoutStore::PayoutStore(BackendStore& store, const TitleConfig& title, BackendClock clock)
    : store(store), title(title), clock(std::move(clock)) {}

PayoutOutcome PayoutStore::Accept(const PayoutRequest& request) {
  // May run more than once (PostgreSQL retries a transaction that lost a conflict): it reads
  // and writes nothing but the database and its answer.
  CallResult result = store.Db().Write([&](SqlConnection& db) -> CallResult {
    db.Serialize("player " + request.playFabId);
    {
      auto earlier = db.Query(
          "SELECT id, playfab_id, method, account, amount, full_name FROM payouts WHERE item_instance_id = ?1",
          request.itemInstanceId);
      if (earlier.Step()) {
        // The app's outbox sends a request again until it hears an answer: the same request is
        // answered as before. Other details with a used instance pay nothing.
        bool same = earlier.Text(1) == request.playFabId && earlier.Text(2) == PayoutMethodName(request.method) &&
                    earlier.Text(3) == request.account && earlier.Int(4) == request.amount &&
                    earlier.Text(5) == request.fullName;
        if (same) return Outcome(PayoutOutcome::Kind::AlreadyAccepted, earlier.Int(0));
        return Outcome(PayoutOutcome::Kind::Refused, 0, "This ItemInstanceId was already paid out for another request");
      }
    }
    std::string itemId, currency;
    int64_t coins = 0, provenCoins = 0;
    {
      auto owned = db.Query(
          "SELECT item_id, unit_currency, unit_price, proven_coins FROM inventory WHERE item_instance_id = ?1 AND "
          "playfab_id = ?2",
          request.itemInstanceId, request.playFabId);
      if (!owned.Step()) return Outcome(PayoutOutcome::Kind::Refused, 0, NO_SUCH_ITEM);
      itemId = owned.Text(0);
      currency = owned.Text(1);
      coins = owned.Int(2);
      provenCoins = owned.Int(3);
    }
    // The item must be this method's item of exactly this amount ("5 USD" for $5 on PayPal).
    const CatalogItem* item = title.FindItem(itemId);
    std::string expected = std::to_string(request.amount) + PayoutItemSuffix(request.method);
    if (!item || itemId != expected || item->itemClass != PayoutMethodName(request.method))
      return Outcome(PayoutOutcome::Kind::Refused, 0,
                     fmt::format("The item bought does not pay out {} by {}",
                                 PayoutAmountText(request.method, request.amount), PayoutMethodName(request.method)));

    // Consumed as ConsumeItem consumes an item with one use: it leaves the inventory.
    db.Execute("DELETE FROM inventory WHERE item_instance_id = ?1", request.itemInstanceId);
    // Two nodes numbering at once collide on the key; the loser's transaction runs again.
    int64_t id = db.QueryInt("SELECT COALESCE(MAX(id), 0) + 1 FROM payouts", 1);
    // Money goes out only for coins the server proved; the rest waits for the operator's look.
    // The request is still accepted: the coins stay with the request until it is settled.
    const bool held = provenCoins < coins;
    const std::string reason =
        held ? fmt::format("{} of its {} coins are not proven", coins - provenCoins, coins) : std::string();
    db.Execute(
        "INSERT INTO payouts(id, created_ms, playfab_id, method, full_name, account, amount, item_id, "
        "item_instance_id, coin_currency, coins, country, requested_at, game_name, status, reason, proven_coins) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)",
        id, clock(), request.playFabId, PayoutMethodName(request.method), request.fullName, request.account,
        request.amount, itemId, request.itemInstanceId, currency, coins, request.country, request.requestedAt,
        request.gameName, held ? STATUS_HELD : STATUS_PENDING, reason, provenCoins);
    return Outcome(PayoutOutcome::Kind::Accepted, id);
  });
  if (result.error) throw DbError("the payout could not be recorded: " + result.error->message);
  PayoutOutcome outcome;
  std::string kind = result.data.value("kind", std::string());
  outcome.kind = kind == "accepted"           ? PayoutOutcome::Kind::Accepted
                 : kind == "already accepted" ? PayoutOutcome::Kind::AlreadyAccepted
                                              : PayoutOutcome::Kind::Refused;
  outcome.payoutId = result.data.value("payoutId", int64_t{0});
  outcome.reason = result.data.value("reason", std::string());
  return outcome;
}

// ---- operator commands ----

namespace {

constexpr int PAYOUTS_SCHEMA_VERSION = 5;  // the migration that made the payouts table


std::string OrDash(const std::string& text) { return text.empty() ? "-" : text; }

}  // namespace

bool PrintPayouts(const StoreLocation& location, std::ostream& out, std::string& error) {
  std::unique_ptr<SqlConnection> db = OpenStoreForReading(location, error);
  if (!db) return false;
  try {
    constexpr const char* LINE =
        "{:>4}  {:<24}  {:<8}  {:<6}  {:>6}  {:>7}  {:>7}  {:<16}  {:<12}  {:<19}  {}  <{}>{}\n";
    out << fmt::format(LINE, "ID", "Created", "Status", "Method", "Amount", "Coins", "Proven", "PlayFabId",
                       "Country", "Requested (UTC)", "Name", "Account", "  Reason");
    // A store no backend of this version has opened yet has no payouts (nor the table).
    if (SchemaVersion(*db) < PAYOUTS_SCHEMA_VERSION) return true;
    const bool withProof = SchemaVersion(*db) >= ProvenCoinsSchemaVersion();
    auto rows = db->Query(std::string("SELECT id, created_ms, status, method, amount, coins, playfab_id, country, "
                                      "requested_at, full_name, account, reason, ") +
                          (withProof ? "proven_coins" : "0") + " FROM payouts ORDER BY id");
    while (rows.Step()) {
      PayoutMethod method = rows.Text(3) == "paytm" ? PayoutMethod::Paytm : PayoutMethod::Paypal;
      std::string reason = rows.Text(11);
      out << fmt::format(LINE, rows.Int(0), IsoTime(rows.Int(1)), rows.Text(2), rows.Text(3),
                         PayoutAmountText(method, rows.Int(4)), rows.Int(5), rows.Int(12), rows.Text(6),
                         OrDash(rows.Text(7)),
                         rows.Text(8), rows.Text(9), rows.Text(10), reason.empty() ? "" : "  " + reason);
    }
  } catch (const DbError& failure) {
    error = failure.what();
    return false;
  }
  return true;
}

bool SettlePayout(const StoreLocation& location, int64_t payoutId, bool approve, std::ostream& out,
                  std::string& error, const BackendClock& clock) {
  {
    // Only an existing store is settled in: a wrong folder must not make a new, empty one.
    std::unique_ptr<SqlConnection> probe = OpenStoreForReading(location, error);
    if (!probe) return false;
  }
  TitleConfig noTitle;
  BackendStore store(location, noTitle, clock);
  if (!store.Open(error)) return false;
  std::string said;
  bool settled = SettlePayoutIn(store.Db(), payoutId, approve, "rejected by the operator", said, error, clock);
  store.Close();
  if (settled) out << said;
  return settled;
}

bool SettlePayoutIn(Database& database, int64_t payoutId, bool approve, const std::string& reason, std::string& said,
                    std::string& error, const BackendClock& clock) {
  std::string refusal;
  // One write transaction: the status moves on and the refund is booked together, so a second
  // reject (or a reject racing an approve) finds it settled and returns nothing. It may run
  // again on PostgreSQL, so it starts from scratch each time.
  CallResult result = database.Write([&](SqlConnection& db) -> CallResult {
    said.clear();
    refusal.clear();
    db.Serialize(fmt::format("payout {}", payoutId));
    std::string status, player, currency, itemId;
    int64_t coins = 0, provenCoins = 0;
    {
      auto payout = db.Query(
          "SELECT status, playfab_id, coin_currency, coins, item_id, proven_coins FROM payouts WHERE id = ?1",
          payoutId);
      if (!payout.Step()) {
        refusal = fmt::format("no payout {}", payoutId);
        return CallResult::Success({});
      }
      status = payout.Text(0);
      player = payout.Text(1);
      currency = payout.Text(2);
      coins = payout.Int(3);
      itemId = payout.Text(4);
      provenCoins = payout.Int(5);
    }
    if (status != STATUS_PENDING && status != STATUS_HELD) {
      refusal = fmt::format("payout {} is already {}; nothing changed", payoutId, status);
      return CallResult::Success({});
    }
    int64_t now = clock();
    if (approve) {
      // An approved payout keeps the reason it was held for, as history.
      db.Execute("UPDATE payouts SET status = ?1, settled_ms = ?2 WHERE id = ?3", STATUS_APPROVED, now, payoutId);
      said = fmt::format("payout {} approved\n", payoutId);
      return CallResult::Success({});
    }
    db.Serialize("player " + player);
    int64_t before = 0, provenBefore = 0;
    {
      auto balance =
          db.Query("SELECT balance, proven FROM balances WHERE playfab_id = ?1 AND currency = ?2", player, currency);
      if (balance.Step()) {
        before = balance.Int(0);
        provenBefore = balance.Int(1);
      }
    }
    int64_t after = before + coins;
    if (after > std::numeric_limits<int32_t>::max()) {
      refusal = fmt::format("payout {} cannot be refunded: the {} balance would pass {}", payoutId, currency,
                            std::numeric_limits<int32_t>::max());
      return CallResult::Success({});
    }
    // The coins come back as they went: the proven ones proven again.
    db.Execute(
        "INSERT INTO balances(playfab_id, currency, balance, proven) VALUES (?1, ?2, ?3, ?4) "
        "ON CONFLICT(playfab_id, currency) DO UPDATE SET balance = excluded.balance, proven = excluded.proven",
        player, currency, after, provenBefore + provenCoins);
    db.Execute(
        "INSERT INTO ledger(playfab_id, at_ms, currency, delta, balance_after, call, source, idempotency_key, "
        "item_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, NULL, ?8)",
        player, now, currency, coins, after, REFUND_CALL, REFUND_SOURCE, itemId);
    db.Execute("UPDATE payouts SET status = ?1, settled_ms = ?2, reason = ?3 WHERE id = ?4", STATUS_REJECTED, now,
               reason, payoutId);
    said = fmt::format("payout {} rejected: {} {} returned to {} (balance {})\n", payoutId, coins, currency, player,
                       after);
    return CallResult::Success({});
  });
  if (result.error) {
    error = "the payout could not be settled: " + result.error->message;
    return false;
  }
  if (!refusal.empty()) {
    error = refusal;
    return false;
  }
  return true;
}

}  // namespace Server
