/*
 * Keeps accounts, sessions, balances, the ledger and purchases in one SQL store, SQLite or
 * PostgreSQL depending on the location. After Open, a change goes from its public method through
 * Write into an InTransaction method, which may run more than once and so must work out its
 * outcome afresh. Currency changes and purchases share an order there: serialize the player, look
 * for a stored answer, check, then write balance, ledger row and answer together. PlayerForTicket
 * and Inventory go through Read instead.
 */
#include "server/BackendStore.h"

// Sections: time helpers; names; open and close; logins and sessions; currency changes and
// the policy's history; purchases; inventory.

#include <algorithm>
#include <chrono>
#include <ctime>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "platform/runtime/Log.h"
#include "server/GrantGuard.h"
#include "server/GrantWindow.h"
#include "server/SecureRandom.h"

namespace Server {

// ---- time helpers ----

int64_t SystemClockMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// UTC with milliseconds: 1500 gives "1970-01-01T00:00:01.500Z". gmtime_r fills the caller's own
// struct, so threads formatting at once do not share a buffer.
std::string IsoTime(int64_t unixMs) {
  std::time_t seconds = static_cast<std::time_t>(unixMs / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                     utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(unixMs % 1000));
}

namespace {

// ---- names ----

const char* IdentityKindName(IdentityKind kind) {
  // These words are stored in identities.kind and are part of the login lookup, so changing one
  // would cut existing devices off from their accounts.
  return kind == IdentityKind::AndroidDevice ? "android" : "custom";
}

// Written to the ledger and to the idempotency rows. StoredAnswer compares the stored name with
// the current one, so a renamed call would refuse repeats of keys used before the change.
constexpr const char* ADD_CALL = "AddUserVirtualCurrency";
constexpr const char* SUBTRACT_CALL = "SubtractUserVirtualCurrency";
constexpr const char* PURCHASE_CALL = "PurchaseItem";
constexpr const char* INITIAL_CALL = "AccountCreated";

// Shared by the purchase answer and the inventory list, so an item looks the same in both. An
// empty display name or class is left out of the object instead of being sent as "".
nlohmann::json ItemInstanceJson(const std::string& itemId, const std::string& instanceId, int64_t purchaseMs,
                                const std::string& catalogVersion, const std::string& displayName,
                                const std::string& itemClass, const std::string& currency, int64_t price) {
  nlohmann::json item = {
      {"ItemId", itemId},
      {"ItemInstanceId", instanceId},
      {"PurchaseDate", IsoTime(purchaseMs)},
      {"CatalogVersion", catalogVersion},
      {"UnitCurrency", currency},
      {"UnitPrice", price},
  };
  if (!displayName.empty()) item["DisplayName"] = displayName;
  if (!itemClass.empty()) item["ItemClass"] = itemClass;
  return item;
}

}  // namespace

// ---- proven coins ----

// Each grant row names what proved it; each balance keeps how much of it is proven; a cash-out
// item and the payout made of it keep how much of their price was proven. Rows written before
// this have no proof and count as unproven, as does every coin an account started with (any
// device id makes an account, so a starting balance is no player's earning).
const char* const PROVEN_COINS_SCHEMA = R"sql(
ALTER TABLE ledger ADD COLUMN proof TEXT;
ALTER TABLE balances ADD COLUMN proven BIGINT NOT NULL DEFAULT 0;
ALTER TABLE inventory ADD COLUMN proven_coins BIGINT NOT NULL DEFAULT 0;
ALTER TABLE payouts ADD COLUMN proven_coins BIGINT NOT NULL DEFAULT 0;
)sql";

// Looks the version up in the migration list by the step's SQL, so the number is kept in one
// place; 0 when no step carries that SQL.
int ProvenCoinsSchemaVersion() {
  for (const Migration& step : BackendMigrations())
    if (step.sql == PROVEN_COINS_SCHEMA) return step.version;
  return 0;
}

// Joins the names with single spaces: "a" and "b" give "a b", and no names give an empty text.
// This is what the ledger's proof column holds.
std::string GrantProofs::Text() const {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
  return text;
}

// Reads through the caller's connection, so inside a transaction it sees that transaction's own
// writes. A player without a row for the currency has 0.
int64_t BackendStore::ProvenCoins(SqlConnection& db, const std::string& playFabId, const std::string& currency) {
  return ReadBalance(db, playFabId, currency).proven;
}

// ---- open and close ----

BackendStore::BackendStore(std::filesystem::path dataDir, const TitleConfig& title, BackendClock clock)
    : BackendStore(StoreLocation{std::move(dataDir), {}}, title, std::move(clock)) {}

// Opens nothing yet. Until Open has succeeded, changes and Inventory answer ServiceUnavailable and
// PlayerForTicket finds no player.
BackendStore::BackendStore(StoreLocation location, const TitleConfig& title, BackendClock clock)
    : location(std::move(location)), title(title), clock(std::move(clock)) {}

BackendStore::~BackendStore() { Close(); }

// PostgreSQL needs no folder. A folder that is there already is no error for create_directories,
// so this can run at each start.
bool MakeStoreFolder(const StoreLocation& location, std::string& error) {
  if (!location.postgresUrl.empty()) return true;
  std::error_code ec;
  std::filesystem::create_directories(location.dataDir, ec);
  if (ec) {
    error = "cannot create the data folder " + location.dataDir.string() + ": " + ec.message();
    return false;
  }
  return true;
}

// `connections` matters to PostgreSQL alone. DbError is turned into a null result with `error`
// set, so callers need no try block for a store that fails to open.
std::unique_ptr<Database> OpenStoreDatabase(const StoreLocation& location, int connections, std::string& error) {
  if (!MakeStoreFolder(location, error)) return nullptr;
  try {
    return location.postgresUrl.empty()
               ? OpenSqliteDatabase(location.dataDir / BackendStore::DATABASE_FILE, BackendMigrations())
               : OpenPostgresDatabase(location.postgresUrl, BackendMigrations(), connections);
  } catch (const DbError& failure) {
    error = failure.what();
    return nullptr;
  }
}

bool BackendStore::Open(std::string& error) {
  database = OpenStoreDatabase(location, location.postgresConnections, error);
  if (!database) return false;
  // The time is read once, outside the change, so a change that runs again deletes by the same
  // limit. The <= matches PlayerForTicket, which accepts a session only while its expiry lies
  // after the present.
  auto swept = database->Write([now = clock()](SqlConnection& db) {
    db.Execute("DELETE FROM sessions WHERE expires_ms <= ?1", now);
    return CallResult::Success({});
  });
  // A store that cannot be written is closed again, so a failed Open leaves no half-open database
  // behind.
  if (!swept.Ok()) {
    error = "cannot remove expired sessions: " + swept.error->message;
    Close();
    return false;
  }
  return true;
}

// Dropping the pointer is what makes later calls answer that the backend is shutting down. A
// second Close, such as the destructor's after an explicit one, finds nothing to do.
void BackendStore::Close() {
  if (database) database->Close();
  database.reset();
}

// The one way into Database::Write for logins, currency changes and purchases, so the check for a
// closed store sits here and not in each of them.
CallResult BackendStore::Write(Database::Change change) {
  if (!database) return CallResult::Failure(WireErrorKind::ServiceUnavailable, "The backend is shutting down");
  return database->Write(std::move(change));
}

// ---- logins and sessions ----

CallResult BackendStore::Login(IdentityKind kind, const std::string& externalId, bool createAccount,
                               const NewAccountOrigin& origin) {
  // Captured by value, so the change carries its own copies of the identity and origin.
  return Write(
      [=, this](SqlConnection& db) { return LoginInTransaction(db, kind, externalId, createAccount, origin); });
}

// Finds the account linked to the identity, or makes one if allowed, then issues a fresh ticket in
// the same transaction. A known device thus keeps its PlayFabId but gets a new ticket at each
// login; its other unexpired sessions stay valid.
CallResult BackendStore::LoginInTransaction(SqlConnection& db, IdentityKind kind, const std::string& externalId,
                                            bool createAccount, const NewAccountOrigin& origin) {
  // Two first logins of one device on two nodes would both make an account.
  db.Serialize(std::string("identity ") + IdentityKindName(kind) + " " + externalId);
  int64_t now = clock();
  bool newlyCreated = false;
  std::string playFabId =
      db.QueryText("SELECT playfab_id FROM identities WHERE kind = ?1 AND external_id = ?2", IdentityKindName(kind),
                   externalId)
          .value_or("");

  if (playFabId.empty()) {
    if (!createAccount)
      return CallResult::Failure(WireErrorKind::AccountNotFound,
                                 "No account is linked to this identity; log in with CreateAccount true to make one");
    // An id that is already taken is drawn again, up to eight times. Failing randomness ends the
    // loop at once. Both cases leave playFabId empty and are answered below.
    for (int attempt = 0; attempt < 8 && playFabId.empty(); ++attempt) {
      auto candidate = RandomHex(8);
      if (!candidate) break;
      if (db.QueryInt("SELECT 1 FROM accounts WHERE playfab_id = ?1", 0, *candidate) == 0) playFabId = *candidate;
    }
    if (playFabId.empty())
      return CallResult::Failure(WireErrorKind::InternalServerError, "Could not create an account identifier");
    // Reached only when an account is about to be made, so logins of known identities do not count
    // towards the limits. It comes before the account's own rows are written.
    if (auto refusal = CountNewAccount(db, title.accountLimits, origin, playFabId, now))
      return CallResult::Failure(*refusal);
    db.Execute("INSERT INTO accounts(playfab_id, created_ms) VALUES (?1, ?2)", playFabId, now);
    db.Execute("INSERT INTO identities(kind, external_id, playfab_id) VALUES (?1, ?2, ?3)", IdentityKindName(kind),
               externalId, playFabId);
    // A balance row is written for each title currency, even at 0, but a ledger row only for a
    // positive start. Starting with 100 gives balance 100, proven 0 and a ledger delta of 100, so
    // the ledger's deltas still add up to the balance.
    for (const auto& currency : title.currencies) {
      SetBalance(db, playFabId, currency.code, {currency.initialBalance, 0});
      if (currency.initialBalance > 0)
        AddLedgerRow(db, playFabId, now, currency.code, currency.initialBalance, currency.initialBalance,
                     INITIAL_CALL, "initial", std::nullopt, "");
    }
    newlyCreated = true;
  }

  auto secret = RandomHex(32);
  if (!secret) return CallResult::Failure(WireErrorKind::InternalServerError, "No randomness for a session ticket");
  std::string ticket = playFabId + "-" + *secret;
  // Only the hash is stored; the ticket itself leaves in the answer and cannot be read back from
  // the database. PlayerForTicket hashes what it is given and looks for the same bytes.
  std::string hash = Sha256(ticket);
  if (hash.empty()) return CallResult::Failure(WireErrorKind::InternalServerError, "Could not hash a session ticket");
  // Clears this player's expired sessions at login, so they do not pile up between the sweeps that
  // Open makes.
  db.Execute("DELETE FROM sessions WHERE playfab_id = ?1 AND expires_ms <= ?2", playFabId, now);
  // The lifetime is in seconds and the columns in milliseconds: 3600 becomes now + 3,600,000.
  db.Execute("INSERT INTO sessions(ticket_hash, playfab_id, created_ms, expires_ms) VALUES (?1, ?2, ?3, ?4)",
             SqlBlob{hash}, playFabId, now, now + title.sessionTicketLifetimeSeconds * 1000);
  return CallResult::Success({{"PlayFabId", playFabId}, {"SessionTicket", ticket}, {"NewlyCreated", newlyCreated}});
}

// Nothing for an unknown ticket, an expired one, a failed hash or a closed store; the caller
// cannot tell these apart. Looking a ticket up does not extend its session.
std::optional<std::string> BackendStore::PlayerForTicket(const std::string& ticket) {
  std::string hash = Sha256(ticket);
  if (hash.empty() || !database) return std::nullopt;
  std::optional<std::string> player;
  database->Read([&](SqlConnection& db) {
    // Bound as a blob, as in the login's INSERT; the two must stay alike for the lookup to match.
    auto session = db.Query("SELECT playfab_id, expires_ms FROM sessions WHERE ticket_hash = ?1", SqlBlob{hash});
    if (session.Step() && session.Int(1) > clock()) player = session.Text(0);
  });
  return player;
}

// ---- currency changes and the policy's history ----

class BackendStore::GrantHistoryInTransaction : public GrantHistory {
 public:
  // Holds references to the connection, the store and the player id, so it must not outlive the
  // transaction it was made in.
  GrantHistoryInTransaction(SqlConnection& db, const BackendStore& store, const std::string& playFabId)
      : db(db), store(store), playFabId(playFabId) {}

  // Read from the player's kept window inside the change's own transaction, so grants of the
  // running batch count, grants rolled back never do, and a restart remembers the window.
  int64_t GrantsSince(int64_t sinceMs) override { return Window().GrantsSince(sinceMs); }

  // Once the grant is applied, in the same transaction.
  void CountGrant(int64_t nowMs) {
    // Window() loads the stored window if nothing has yet, so `window` is set when its text is
    // written below. Call this after CheckGrant, or the grant being judged would already count
    // against itself.
    Window().Add(nowMs);
    db.Execute(
        "INSERT INTO grant_windows(playfab_id, seconds) VALUES (?1, ?2) "
        "ON CONFLICT(playfab_id) DO UPDATE SET seconds = excluded.seconds",
        playFabId, window->Text());
  }

  // `day` is a whole number of days since 1970, and must be worked out as in the grant_totals
  // insert of ChangeInTransaction (time divided by MILLISECONDS_PER_DAY). The total covers the
  // policy's coin currency alone.
  int64_t SourceTotalOnDay(const std::string& source, int64_t day) override {
    return db.QueryInt(
        "SELECT total FROM grant_totals WHERE playfab_id = ?1 AND currency = ?2 AND source = ?3 AND day = ?4", 0,
        playFabId, store.title.policy.coinCurrency, source, day);
  }

  // Adds up the grants of all days for one source. SUM over no rows is NULL, which COALESCE turns
  // into 0 for a source not used before.
  int64_t SourceGrantCount(const std::string& source) override {
    return db.QueryInt(
        "SELECT COALESCE(SUM(grants), 0) FROM grant_totals WHERE playfab_id = ?1 AND currency = ?2 AND "
        "source = ?3",
        0, playFabId, store.title.policy.coinCurrency, source);
  }

  // As SourceGrantCount, but over all sources and for the currency asked about.
  int64_t CurrencyGrantCount(const std::string& currency) override {
    return db.QueryInt("SELECT COALESCE(SUM(grants), 0) FROM grant_totals WHERE playfab_id = ?1 AND currency = ?2",
                       0, playFabId, currency);
  }

 private:
  SqlConnection& db;
  const BackendStore& store;
  const std::string& playFabId;
  std::optional<GrantWindow> window;  // read on first use

  GrantWindow& Window() {
    if (window) return *window;
    // A player without a row starts from an empty text. A text that does not parse throws instead
    // of counting as empty, since that would forget the recent grants the policy has to see.
    auto stored = db.QueryText("SELECT seconds FROM grant_windows WHERE playfab_id = ?1", playFabId);
    window = GrantWindow::Parse(stored.value_or(""));
    if (!window) throw DbError("the grant window of player " + playFabId + " is damaged");
    return *window;
  }
};

// The answer of an applied currency change. The one writer runs every change of the store, so
// what does not need its transaction is done by the caller: the escaped names before the
// change is queued, the answer's JSON once it committed. The writer only puts the two numbers
// into the text it stores for a repeat of the idempotency key.
struct BackendStore::ChangeAnswer {
  // Prepares the tail of the answer, from the comma before PlayFabId to the closing brace, so that
  // Text() only has to put two numbers in front of it.
  explicit ChangeAnswer(const CurrencyChange& change)
      : namesText(fmt::format(R"(,"PlayFabId":{},"VirtualCurrency":{}}})", Quoted(change.playFabId),
                              Quoted(change.currency))) {}

  // What the writer found; set by the transaction's last run (a change may run again).
  bool applied = false;
  int64_t balanceChange = 0;
  int64_t balance = 0;

  // Byte for byte what nlohmann's dump of Json() writes (its keys in order), as stored before.
  std::string Text() const {
    // With a balance of 150 after a grant of 50 this gives
    // {"Balance":150,"BalanceChange":50,"PlayFabId":"AB","VirtualCurrency":"CO"}. The keys are in
    // alphabetical order, as nlohmann's default object sorts them; a key added here needs its
    // place in that order and in Json().
    return fmt::format(R"({{"Balance":{},"BalanceChange":{}{})", balance, balanceChange, namesText);
  }
  nlohmann::json Json(const CurrencyChange& change) const {
    return {{"PlayFabId", change.playFabId},
            {"VirtualCurrency", change.currency},
            {"BalanceChange", balanceChange},
            {"Balance", balance}};
  }

 private:
  static std::string Quoted(const std::string& text) {
    // The replace handler swaps invalid UTF-8 for the replacement character, where a plain dump()
    // would throw.
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  std::string namesText;
};

// Runs the change and then builds the JSON answer on the calling thread. When the change was a
// repeat of a stored key, `applied` is false and the stored answer already in `result` is kept.
CallResult BackendStore::ChangeCurrency(const CurrencyChange& change) {
  ChangeAnswer answer(change);
  // By reference: Write returns only after the change ran, on whichever thread runs it.
  CallResult result = Write([&](SqlConnection& db) {
    // A change may run again, and the later run can end in a refusal or a stored answer. Without
    // the reset, `applied` would still be true from the earlier run and replace that answer.
    answer.applied = false;
    return ChangeInTransaction(db, change, answer);
  });
  if (result.Ok() && answer.applied) result.data = answer.Json(change);
  return result;
}

// Applies one grant or subtraction. A repeated key is answered before the balance and policy
// checks, so a repeat succeeds even if the balance or the policy would now refuse it. A refusal
// returns before an answer is remembered, so the same key can be sent again later.
CallResult BackendStore::ChangeInTransaction(SqlConnection& db, const CurrencyChange& change, ChangeAnswer& answer) {
  // Balance, idempotency record and policy counters of one player change one at a time.
  db.Serialize("player " + change.playFabId);
  const char* call = change.subtract ? SUBTRACT_CALL : ADD_CALL;
  if (change.idempotencyKey)
    if (auto stored = StoredAnswer(db, change.playFabId, *change.idempotencyKey, call, change.request))
      return *stored;

  // Read once, so the policy check, the ledger row, the window and the day's total agree on the
  // time even across midnight.
  int64_t now = clock();
  const BalanceRow before = ReadBalance(db, change.playFabId, change.currency);
  const int64_t balance = before.balance;
  int64_t delta = change.subtract ? -int64_t{change.amount} : int64_t{change.amount};
  GrantHistoryInTransaction history(db, *this, change.playFabId);
  if (change.subtract) {
    // The whole balance may be spent: 50 covers 50 and leaves 0.
    if (balance < change.amount)
      return CallResult::Failure(WireErrorKind::InsufficientFunds,
                                 fmt::format("The {} balance of {} cannot cover {}", change.currency, balance,
                                             change.amount));
  } else {
    // The policy judges the history as it stood before this grant; CountGrant and the totals
    // follow once the grant has passed.
    GrantRequest request{change.currency, change.amount, change.grantSource, now};
    if (auto refusal = CheckGrant(title.policy, request, history)) return CallResult::Failure(*refusal);
    // Summed in 64 bits, so 2,147,483,600 + 100 is seen as 2,147,483,700 and refused instead of
    // wrapping to a negative balance.
    if (balance + delta > std::numeric_limits<int32_t>::max())
      return CallResult::Failure(WireErrorKind::InvalidParams,
                                 fmt::format("The {} balance cannot grow past {}", change.currency,
                                             std::numeric_limits<int32_t>::max()));
  }

  // Last of the checks: a passing proof check has spent the proof.
  GrantProofs proofs;
  // Subtractions need no proof. For a grant the checks run in list order and the first refusal
  // ends the change; passing without adding a name still lets the grant through, but as unproven.
  if (!change.subtract) {
    if (change.serverProof) proofs.Add(*change.serverProof);
    for (GrantProofCheck* check : proofChecks)
      if (auto refusal = check->CheckAndSpend(db, change, now, proofs)) return CallResult::Failure(*refusal);
  }

  // With a balance of 100, 30 of it proven, subtracting 50 leaves 50 with all 30 proven, while
  // subtracting 80 leaves 20 and min(30, 20) lowers proven to 20. A grant of 10 gives 110, with 40
  // proven if it has proof and 30 if not. Proven therefore does not rise above the balance.
  int64_t after = balance + delta;
  // A grant adds to the proven coins only when proven; a subtraction takes unproven coins
  // first, so what a player spends in the game does not eat the coins a cash-out pays from.
  const int64_t proven = change.subtract ? std::min(before.proven, after)
                                         : before.proven + (proofs.Proven() ? delta : 0);
  SetBalance(db, change.playFabId, change.currency, {after, proven});
  std::string source = change.grantSource.value_or("");
  std::optional<std::string> proof;
  // Left unset without proof, so the column is NULL, which the ledger report prints as "-".
  if (proofs.Proven()) proof = proofs.Text();
  AddLedgerRow(db, change.playFabId, now, change.currency, delta, after, call, source, change.idempotencyKey, "",
               proof);
  if (!change.subtract) {
    history.CountGrant(now);
    // One row per player, currency, source and day. Grants of 20 and 30 on one day leave total 50
    // and grants 2; the policy's limits read these sums through GrantHistoryInTransaction.
    db.Execute(
        "INSERT INTO grant_totals(playfab_id, currency, source, day, total, grants) VALUES (?1, ?2, ?3, ?4, ?5, 1) "
        "ON CONFLICT(playfab_id, currency, source, day) DO UPDATE SET total = grant_totals.total + excluded.total, "
        "grants = grant_totals.grants + 1",
        change.playFabId, change.currency, source, now / MILLISECONDS_PER_DAY, change.amount);
  }
  // The three fields must be set before answer.Text() is called below, which builds the stored
  // text from them.
  answer.applied = true;
  answer.balanceChange = delta;
  answer.balance = after;
  if (change.idempotencyKey)
    RememberAnswerText(db, change.playFabId, *change.idempotencyKey, call, change.request, answer.Text());
  return CallResult::Success(nlohmann::json());  // ChangeCurrency fills in the answer
}

// Has three outcomes: nothing when this player has not used the key, the first answer when the
// same request is repeated, and InvalidParams when the key was used for something else. Keys
// belong to a player, so two players may use the same one.
std::optional<CallResult> BackendStore::StoredAnswer(SqlConnection& db, const std::string& playFabId,
                                                     const std::string& key, const char* call,
                                                     const std::string& request) {
  std::string storedCall, answer, storedRequest;
  {
    auto select =
        db.Query("SELECT call, answer, request FROM idempotency WHERE playfab_id = ?1 AND key = ?2", playFabId, key);
    if (!select.Step()) return std::nullopt;
    storedCall = select.Text(0);
    answer = select.Text(1);
    storedRequest = select.Text(2);
  }
  // As payment services do: a key names one request; the same key with another request is a
  // client fault and must not be answered as though it were applied.
  std::optional<std::string> mismatch;
  // The call is compared first, then the request text. A row stored with an empty request has
  // nothing to compare with and is answered on the call's name alone.
  if (storedCall != call)
    mismatch = fmt::format("IdempotencyKey \"{}\" was already used for {}; use a new key for this {}", key,
                           storedCall, call);
  else if (!storedRequest.empty() && storedRequest != request)
    mismatch = fmt::format("IdempotencyKey \"{}\" was already used with a different {} request; nothing was "
                           "changed (send the first request again, or use a new key)",
                           key, call);
  if (mismatch) {
    WireError error{WireErrorKind::InvalidParams, *mismatch};
    error.details["IdempotencyKey"] = {error.message};
    return CallResult::Failure(error);
  }
  // Parsed without exceptions. Damage throws a DbError, because treating the key as new would
  // apply the change a second time.
  auto data = nlohmann::json::parse(answer, nullptr, false);
  if (data.is_discarded()) throw DbError("a stored answer is damaged");
  return CallResult::Success(std::move(data));
}

void BackendStore::RememberAnswer(SqlConnection& db, const std::string& playFabId, const std::string& key,
                                  const char* call, const std::string& request, const nlohmann::json& data) {
  RememberAnswerText(db, playFabId, key, call, request, data.dump());
}

// A plain INSERT without a conflict clause: callers have asked StoredAnswer for this key earlier
// in the same transaction and found it unused.
void BackendStore::RememberAnswerText(SqlConnection& db, const std::string& playFabId, const std::string& key,
                                      const char* call, const std::string& request, const std::string& answer) {
  db.Execute("INSERT INTO idempotency(playfab_id, key, call, answer, request) VALUES (?1, ?2, ?3, ?4, ?5)",
             playFabId, key, call, answer, request);
}

BackendStore::BalanceRow BackendStore::ReadBalance(SqlConnection& db, const std::string& playFabId,
                                                   const std::string& currency) {
  auto row = db.Query("SELECT balance, proven FROM balances WHERE playfab_id = ?1 AND currency = ?2", playFabId,
                      currency);
  // No row reads as balance 0 with 0 proven, so a currency new to the player needs no special case
  // in the callers.
  if (!row.Step()) return {};
  return {row.Int(0), row.Int(1)};
}

// Writes absolute numbers and not a difference. A caller changing an existing balance must have
// read it in the same transaction, after Serialize, or it would overwrite another change.
void BackendStore::SetBalance(SqlConnection& db, const std::string& playFabId, const std::string& currency,
                              BalanceRow row) {
  db.Execute(
      "INSERT INTO balances(playfab_id, currency, balance, proven) VALUES (?1, ?2, ?3, ?4) "
      "ON CONFLICT(playfab_id, currency) DO UPDATE SET balance = excluded.balance, proven = excluded.proven",
      playFabId, currency, row.balance, row.proven);
}

// `delta` carries the sign and `balanceAfter` must be the balance just set, so each row can be
// checked against the one before it. Logins and purchases pass no proof, which leaves that column
// NULL.
void BackendStore::AddLedgerRow(SqlConnection& db, const std::string& playFabId, int64_t atMs,
                                const std::string& currency, int64_t delta, int64_t balanceAfter, const char* call,
                                const std::string& source, const std::optional<std::string>& idempotencyKey,
                                const std::string& itemId, const std::optional<std::string>& proof) {
  db.Execute(
      "INSERT INTO ledger(playfab_id, at_ms, currency, delta, balance_after, call, source, idempotency_key, "
      "item_id, proof) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
      playFabId, atMs, currency, delta, balanceAfter, call, source, idempotencyKey, itemId, proof);
}

// ---- purchases ----

CallResult BackendStore::PurchaseItem(const Purchase& purchase) {
  return Write([=, this](SqlConnection& db) { return PurchaseInTransaction(db, purchase); });
}

// Charges the player and adds the item in one transaction, so neither happens without the other.
// `purchase.item` must be set; a null `purchase.catalog` means the primary catalogue, whose
// version comes from the title.
CallResult BackendStore::PurchaseInTransaction(SqlConnection& db, const Purchase& purchase) {
  db.Serialize("player " + purchase.playFabId);
  if (purchase.idempotencyKey)
    if (auto stored = StoredAnswer(db, purchase.playFabId, *purchase.idempotencyKey, PURCHASE_CALL, purchase.request))
      return *stored;
  const CatalogItem& item = *purchase.item;
  const std::string& catalogVersion = purchase.catalog ? purchase.catalog->version : title.catalogVersion;
  int64_t now = clock();
  int32_t price = item.price;
  // Grouped items of other catalogues have a price that depends on what the player owns.
  // Everything else costs item.price, may be bought repeatedly and skips the comparison with
  // purchase.price.
  if (purchase.catalog && !item.priceGroup.empty()) {
    // Owned once; each item of its group the player owns already raises its price.
    int64_t ownedInGroup = 0;
    bool owned = false;
    {
      // One pass over the player's items of this catalogue version answers both questions: whether
      // this item is owned, and how many of its group are.
      auto ownedItems = db.Query("SELECT item_id FROM inventory WHERE playfab_id = ?1 AND catalog_version = ?2",
                                 purchase.playFabId, catalogVersion);
      while (ownedItems.Step()) {
        const std::string ownedId = ownedItems.Text(0);
        if (ownedId == item.itemId) owned = true;
        // An owned item that the catalogue no longer lists comes back null and does not raise the
        // price.
        const CatalogItem* ownedItem = purchase.catalog->FindItem(ownedId);
        if (ownedItem && ownedItem->priceGroup == item.priceGroup) ++ownedInGroup;
      }
    }
    if (owned) {
      WireError error{WireErrorKind::InvalidParams,
                      fmt::format("\"{}\" is owned already; it is bought once", item.itemId)};
      error.details["ItemId"] = {error.message};
      return CallResult::Failure(error);
    }
    // Owning two other items of the group passes 2 to PriceFor. The price is worked out here,
    // under the player's serialization, so two purchases at once cannot both get the lower price.
    price = purchase.catalog->PriceFor(item, ownedInGroup);
    // The client names the price it expects. A mismatch, for example after a purchase on another
    // device, is refused before anything is charged.
    if (purchase.price != price)
      return CallResult::Failure(WireErrorKind::WrongPrice,
                                 fmt::format("\"{}\" costs this player {} {}, not {}", item.itemId, price,
                                             item.currency, purchase.price));
  }
  const BalanceRow before = ReadBalance(db, purchase.playFabId, item.currency);
  const int64_t balance = before.balance;
  if (balance < price)
    return CallResult::Failure(WireErrorKind::InsufficientFunds,
                               fmt::format("The {} balance of {} cannot cover the price {} of \"{}\"", item.currency,
                                           balance, price, item.itemId));
  std::string instanceId;
  // Draws the instance id as a login draws an account id: up to eight tries, ending early when
  // randomness fails. Nothing has been written yet if it gives up.
  for (int attempt = 0; attempt < 8 && instanceId.empty(); ++attempt) {
    auto candidate = RandomHex(8);
    if (!candidate) break;
    if (db.QueryInt("SELECT 1 FROM inventory WHERE item_instance_id = ?1", 0, *candidate) == 0)
      instanceId = *candidate;
  }
  if (instanceId.empty())
    return CallResult::Failure(WireErrorKind::InternalServerError, "Could not create an item instance identifier");

  int64_t after = balance - price;
  // The primary catalogue holds the cash-out items: they take proven coins first (a payout is
  // paid from them); anything else takes unproven coins first.
  const bool cashOut = purchase.catalog == nullptr;
  // With a balance of 100, 30 of it proven, and a price of 50, a cash-out item takes the 30 proven
  // coins and 20 others, leaving 50 with 0 proven. Another item records 0 proven coins spent and
  // leaves 50 with 30 proven.
  const int64_t provenSpent = cashOut ? std::min<int64_t>(before.proven, price) : 0;
  const int64_t provenAfter = cashOut ? before.proven - provenSpent : std::min(before.proven, after);
  SetBalance(db, purchase.playFabId, item.currency, {after, provenAfter});
  AddLedgerRow(db, purchase.playFabId, now, item.currency, -int64_t{price}, after, PURCHASE_CALL, "purchase",
               purchase.idempotencyKey, item.itemId);
  // Name, class, currency and price are copied into the row, so Inventory shows the item as it was
  // bought even if the catalogue changes later.
  db.Execute(
      "INSERT INTO inventory(item_instance_id, playfab_id, item_id, catalog_version, display_name, item_class, "
      "purchase_ms, unit_currency, unit_price, proven_coins) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
      instanceId, purchase.playFabId, item.itemId, catalogVersion, item.displayName, item.itemClass, now,
      item.currency, price, provenSpent);

  nlohmann::json data = {{"Items", nlohmann::json::array({ItemInstanceJson(item.itemId, instanceId, now,
                                                                           catalogVersion, item.displayName,
                                                                           item.itemClass, item.currency, price)})}};
  // Stored in the same transaction as the charge, so a client that lost the answer can repeat the
  // key and get this same instance without paying twice.
  if (purchase.idempotencyKey)
    RememberAnswer(db, purchase.playFabId, *purchase.idempotencyKey, PURCHASE_CALL, purchase.request, data);
  return CallResult::Success(std::move(data));
}

// ---- inventory ----

CallResult BackendStore::Inventory(const std::string& playFabId) {
  if (!database) return CallResult::Failure(WireErrorKind::ServiceUnavailable, "The backend is shutting down");
  nlohmann::json currencies = nlohmann::json::object();
  // Starting from 0 for each title currency lists those the player has no balance row for.
  for (const auto& currency : title.currencies) currencies[currency.code] = 0;
  nlohmann::json inventory = nlohmann::json::array();
  // One read, so balances and items come from the same committed state.
  database->Read([&](SqlConnection& db) {
    {
      auto balances = db.Query("SELECT currency, balance FROM balances WHERE playfab_id = ?1", playFabId);
      while (balances.Step()) {
        std::string code = balances.Text(0);
        // A balance in a currency the title no longer has stays in the store but is left out of
        // the answer.
        if (title.FindCurrency(code)) currencies[code] = balances.Int(1);
      }
    }
    // rowid: the order purchases were stored in (a column of that name on PostgreSQL).
    auto items = db.Query(
        "SELECT item_id, item_instance_id, purchase_ms, catalog_version, display_name, item_class, unit_currency, "
        "unit_price FROM inventory WHERE playfab_id = ?1 ORDER BY purchase_ms, rowid",
        playFabId);
    while (items.Step())
      inventory.push_back(ItemInstanceJson(items.Text(0), items.Text(1), items.Int(2), items.Text(3), items.Text(4),
                                           items.Text(5), items.Text(6), items.Int(7)));
  });
  return CallResult::Success({{"Inventory", std::move(inventory)},
                              {"VirtualCurrency", std::move(currencies)},
                              {"VirtualCurrencyRechargeTimes", nlohmann::json::object()}});
}

}  // namespace Server
