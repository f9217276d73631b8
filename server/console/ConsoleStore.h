#pragma once
// What the operator console reads from the backend's database, and the audit log it writes:
// every operator action (logins, refused logins, settlements, settings changes) with its time
// and the console session that made it. Portable SQL on the shared store layer, so it reads a
// SQLite file or a PostgreSQL database alike.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/BackendStore.h"

namespace Server::Console {

// The audit table: a step of the backend's migrations (server/Migrations.cpp).
extern const char* const AUDIT_SCHEMA;

struct PlayerRow {
  std::string playFabId;
  int64_t createdMs = 0;
  int64_t lastSeenMs = 0;  // 0: never seen after the account was made
  int64_t coins = 0;
  std::vector<std::pair<std::string, std::string>> identities;  // kind, external id
};

struct LedgerRow {
  int64_t atMs = 0;
  std::string currency;
  int64_t delta = 0;
  int64_t balanceAfter = 0;
  std::string call;
  std::string source;
  std::string idempotencyKey;  // empty when the change had none
  std::string itemId;
  std::string proof;  // what proved a grant ("play:ID", "operator"); empty: nothing did
  std::string note;   // why an operator credited it; empty for every other row
};

struct LedgerPage {
  std::vector<LedgerRow> rows;
  int64_t total = 0;                 // rows matching the filter
  std::vector<std::string> sources;  // every source of the player's ledger, for the filter
};

struct AuditRow {
  int64_t seq = 0;
  int64_t atMs = 0;
  std::string session;
  std::string action;
  std::string detail;
};

struct PayoutRow {
  int64_t id = 0;
  int64_t createdMs = 0;
  std::string playFabId;
  std::string method;
  std::string fullName;
  std::string account;
  int64_t amount = 0;
  std::string itemId;
  std::string coinCurrency;
  int64_t coins = 0;
  std::string country;
  std::string status;
  std::string reason;
  int64_t settledMs = 0;
};

struct DailyAmount {
  int64_t day = 0;  // days since 1970-01-01 (UTC)
  std::string series;
  int64_t amount = 0;
  int64_t count = 0;
};

class ConsoleStore {
 public:
  ConsoleStore(BackendStore& store, std::string coinCurrency);
  BackendStore& Backend() { return store; }

  // Players whose PlayFab id, device id or custom id is `search` (an empty search: the newest).
  std::vector<PlayerRow> FindPlayers(const std::string& search, int limit);
  std::optional<PlayerRow> Player(const std::string& playFabId);
  std::vector<std::pair<std::string, int64_t>> Balances(const std::string& playFabId);
  // Newest first; `source` empty: every source.
  LedgerPage Ledger(const std::string& playFabId, const std::string& source, int64_t offset, int limit);
  // Coins the player was granted from `sources`.
  int64_t CoinsFrom(const std::string& playFabId, const std::vector<std::string>& sources);
  // The player's coins that came from proven grants and are not spent (what a cash-out pays from).
  int64_t ProvenCoins(const std::string& playFabId);

  // Payout requests of one status ("open": pending and held), newest first.
  std::vector<PayoutRow> Payouts(const std::string& status, int64_t offset, int limit, int64_t& total);
  // Cash-out requests per method and UTC day (amount: requests), from `sinceMs` on.
  std::vector<DailyAmount> CashOutsPerDay(int64_t sinceMs);

  // Stores one audit entry; false when the database refused it.
  bool Audit(int64_t atMs, const std::string& session, const std::string& action, const std::string& detail);
  std::vector<AuditRow> AuditLog(int64_t offset, int limit, int64_t& total);

  // Coins granted per source and UTC day, from `sinceMs` on.
  std::vector<DailyAmount> GrantsPerDay(int64_t sinceMs);
  // Refused verified-win claims and rejected payouts per reason and UTC day, from `sinceMs` on.
  std::vector<DailyAmount> RefusedPlaysPerDay(int64_t sinceMs);

 private:
  BackendStore& store;
  std::string coinCurrency;
};

}  // namespace Server::Console
