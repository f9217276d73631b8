#pragma once
// The backend's durable state: accounts and their login identities, balances, hashed session
// tickets, purchased item instances, a ledger row for every balance change, the answers (and
// requests) of applied idempotent changes, and per-day grant totals for the policy. Every
// counter the policy reads lives in the database, written in the same transaction as the
// change it counts, so a restart neither forgets nor double-counts one, and any node of
// several over one PostgreSQL database answers any request.
//
// The logic is written once, in portable SQL on a SqlConnection (server/SqlDatabase.h); the
// Database decides how it runs: one SQLite file (the default, in the data folder) or a
// PostgreSQL database.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/AccountLimits.h"
#include "server/CallResult.h"
#include "server/SqlDatabase.h"
#include "server/TitleConfig.h"

namespace Server {

// The proof of each grant and the proven share of balances, items and payouts: a step of the
// backend's migrations (server/Migrations.cpp).
extern const char* const PROVEN_COINS_SCHEMA;
// Its number: a store of an older schema (read by a report without migrating) has no proofs.
int ProvenCoinsSchemaVersion();

// Unix time in milliseconds; tests pass a manual clock.
using BackendClock = std::function<int64_t()>;
int64_t SystemClockMs();
// "2024-05-01T12:30:00.250Z"
std::string IsoTime(int64_t unixMs);

enum class IdentityKind { AndroidDevice, CustomId };

struct CurrencyChange {
  std::string playFabId;
  std::string currency;
  int32_t amount = 0;  // positive; `subtract` says which way
  bool subtract = false;
  std::optional<std::string> grantSource;
  std::optional<std::string> idempotencyKey;
  std::string request;  // the whole request, compared when the idempotency key comes again
  // CustomTags naming the proof of a grant ("Play", ...), for the GrantProofChecks.
  std::map<std::string, std::string> proofTags = {};
  // Set only by the server's own code, never from a client's request: the grant is proven by
  // the server itself under this name ("operator" for an operator's credit).
  std::optional<std::string> serverProof = {};
};

// The proofs that made one grant payable, each named by what proved it: "play:PLAYID" (a
// verified win), "ad:TXID" (a signed ad callback), "survey:TXID" (a signed postback),
// "operator". A grant with at least one is proven: its coins count among the player's proven
// coins, the only ones a cash-out pays from without the operator's look. The ledger row keeps
// the names, space-separated.
class GrantProofs {
 public:
  void Add(std::string name) { names.push_back(std::move(name)); }
  bool Proven() const { return !names.empty(); }
  std::string Text() const;

 private:
  std::vector<std::string> names;
};

// Proofs some grants need beyond the policy's caps (server/proof/WinProofs, ...). Asked inside
// the grant's transaction, after every other check passed and right before the grant is
// applied, each check in turn: a refusal, or nothing. A check that verified a proof has marked
// it as spent in the same transaction and added its name to `proofs`; a check the grant does
// not concern leaves `proofs` alone. The transaction may run again (PostgreSQL), so a check
// keeps no other state.
class GrantProofCheck {
 public:
  virtual ~GrantProofCheck() = default;
  virtual std::optional<WireError> CheckAndSpend(SqlConnection& db, const CurrencyChange& change, int64_t nowMs,
                                                 GrantProofs& proofs) = 0;
};

struct Purchase {
  std::string playFabId;
  const CatalogItem* item = nullptr;
  std::optional<std::string> idempotencyKey;
  std::string request;
  const Catalog* catalog = nullptr;  // the item's catalogue; null: the primary one
  int32_t price = 0;                 // what the client believes the price is
};

// Which database a store opens: the SQLite file in a data folder, or a PostgreSQL URL.
struct StoreLocation {
  std::filesystem::path dataDir;
  std::string postgresUrl = {};  // postgresql://...; when set, dataDir is not used
  int postgresConnections = 16;
};

class BackendStore {
 public:
  static constexpr const char* DATABASE_FILE = "backend.sqlite";

  BackendStore(std::filesystem::path dataDir, const TitleConfig& title, BackendClock clock = SystemClockMs);
  BackendStore(StoreLocation location, const TitleConfig& title, BackendClock clock = SystemClockMs);
  ~BackendStore();
  BackendStore(const BackendStore&) = delete;
  BackendStore& operator=(const BackendStore&) = delete;

  // Creates the folder (SQLite), brings the schema up to date, starts the writer. False, with
  // `error` set, on failure.
  bool Open(std::string& error);
  void Close();

  // Finds or (with createAccount) creates the account of an identity and opens a session. A
  // new account counts against the title's limits for its origin (server/AccountLimits.h).
  // data: PlayFabId, SessionTicket, NewlyCreated.
  CallResult Login(IdentityKind kind, const std::string& externalId, bool createAccount,
                   const NewAccountOrigin& origin = {});
  // The PlayFabId of a live session ticket, or nothing for an unknown or expired one.
  std::optional<std::string> PlayerForTicket(const std::string& ticket);
  // data: PlayFabId, VirtualCurrency, BalanceChange, Balance.
  CallResult ChangeCurrency(const CurrencyChange& change);
  // data: Items [one item instance].
  CallResult PurchaseItem(const Purchase& purchase);
  // data: Inventory, VirtualCurrency, VirtualCurrencyRechargeTimes.
  CallResult Inventory(const std::string& playFabId);

  // The open database, for store code kept in files of its own: its changes run through
  // Db().Write(...) and its reads through Db().Read(...) as the ones above do. Valid between
  // a successful Open() and Close().
  Database& Db() { return *database; }
  SqlDialect Dialect() const { return database->Dialect(); }
  // Before serving: a check of grants that need a proof (not owned; outlives the store's use).
  // Checks are asked in the order they were added.
  void AddGrantProofCheck(GrantProofCheck* check) { proofChecks.push_back(check); }

  // The coins of a player's balance that came from proven grants (always at most the balance).
  // Spending takes unproven coins first, except a cash-out item (an item of the primary
  // catalogue), which takes proven coins first and keeps on its inventory row how many of its
  // price were proven (inventory.proven_coins), for the payout that consumes it.
  static int64_t ProvenCoins(SqlConnection& db, const std::string& playFabId, const std::string& currency);

 private:
  class GrantHistoryInTransaction;
  struct ChangeAnswer;

  CallResult LoginInTransaction(SqlConnection& db, IdentityKind kind, const std::string& externalId,
                                bool createAccount, const NewAccountOrigin& origin);
  CallResult ChangeInTransaction(SqlConnection& db, const CurrencyChange& change, ChangeAnswer& answer);
  CallResult PurchaseInTransaction(SqlConnection& db, const Purchase& purchase);
  std::optional<CallResult> StoredAnswer(SqlConnection& db, const std::string& playFabId, const std::string& key,
                                         const char* call, const std::string& request);
  void RememberAnswer(SqlConnection& db, const std::string& playFabId, const std::string& key, const char* call,
                      const std::string& request, const nlohmann::json& data);
  static void RememberAnswerText(SqlConnection& db, const std::string& playFabId, const std::string& key,
                                 const char* call, const std::string& request, const std::string& answer);
  struct BalanceRow {
    int64_t balance = 0;
    int64_t proven = 0;
  };
  static BalanceRow ReadBalance(SqlConnection& db, const std::string& playFabId, const std::string& currency);
  static void SetBalance(SqlConnection& db, const std::string& playFabId, const std::string& currency,
                         BalanceRow row);
  static void AddLedgerRow(SqlConnection& db, const std::string& playFabId, int64_t atMs,
                           const std::string& currency, int64_t delta, int64_t balanceAfter, const char* call,
                           const std::string& source, const std::optional<std::string>& idempotencyKey,
                           const std::string& itemId, const std::optional<std::string>& proof = std::nullopt);
  // Runs a change on the database; a store that is not open answers ServiceUnavailable.
  CallResult Write(Database::Change change);

  StoreLocation location;
  const TitleConfig& title;
  BackendClock clock;
  std::unique_ptr<Database> database;
  std::vector<GrantProofCheck*> proofChecks;
};

// Makes the SQLite store's data folder (a PostgreSQL store has none); false with `error` said.
bool MakeStoreFolder(const StoreLocation& location, std::string& error);

// The database of the store at `location`, its folder made and its schema brought to the
// current version; null with `error` said when either fails. `connections` sizes a PostgreSQL
// pool.
std::unique_ptr<Database> OpenStoreDatabase(const StoreLocation& location, int connections, std::string& error);

}  // namespace Server
