#pragma once
// The backend's durable state in one SQLite file (WAL): accounts and their login identities,
// balances, hashed session tickets, purchased item instances, a ledger row for every balance
// change, the answers (and requests) of applied idempotent changes, and per-day grant totals
// for the policy. Every counter the policy reads lives here, written in the same transaction
// as the change it counts, so a restart neither forgets nor double-counts one.
//
// Changes go through the CommitQueue (one writer, group commit); reads use a small pool of
// read connections, which under WAL see only committed data and never block the writer.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "server/CallResult.h"
#include "server/CommitQueue.h"
#include "server/Sqlite.h"
#include "server/TitleConfig.h"

namespace Server {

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
};

struct Purchase {
  std::string playFabId;
  const CatalogItem* item = nullptr;
  std::optional<std::string> idempotencyKey;
  std::string request;
};

class BackendStore {
 public:
  static constexpr const char* DATABASE_FILE = "backend.sqlite";

  BackendStore(std::filesystem::path dataDir, const TitleConfig& title, BackendClock clock = SystemClockMs);
  ~BackendStore();
  BackendStore(const BackendStore&) = delete;
  BackendStore& operator=(const BackendStore&) = delete;

  // Creates the folder and the schema, starts the writer. False, with `error` set, on failure.
  bool Open(std::string& error);
  void Close();

  // Finds or (with createAccount) creates the account of an identity and opens a session.
  // data: PlayFabId, SessionTicket, NewlyCreated.
  CallResult Login(IdentityKind kind, const std::string& externalId, bool createAccount);
  // The PlayFabId of a live session ticket, or nothing for an unknown or expired one.
  std::optional<std::string> PlayerForTicket(const std::string& ticket);
  // data: PlayFabId, VirtualCurrency, BalanceChange, Balance.
  CallResult ChangeCurrency(const CurrencyChange& change);
  // data: Items [one item instance].
  CallResult PurchaseItem(const Purchase& purchase);
  // data: Inventory, VirtualCurrency, VirtualCurrencyRechargeTimes.
  CallResult Inventory(const std::string& playFabId);
  // Runs a change of another part of the backend (the payout records) on the writer, in the
  // shared transaction, like the store's own changes. ServiceUnavailable after Close().
  CallResult RunChange(CommitQueue::Job job);
  int64_t Now() const { return clock(); }

 private:
  class GrantHistoryInTransaction;
  struct Reader;
  struct Writer;

  std::unique_ptr<Reader> TakeReader();
  void ReturnReader(std::unique_ptr<Reader> reader);
  void CreateSchema(SqliteConnection& connection);
  CallResult LoginInTransaction(IdentityKind kind, const std::string& externalId, bool createAccount);
  CallResult ChangeInTransaction(const CurrencyChange& change);
  CallResult PurchaseInTransaction(const Purchase& purchase);
  std::optional<CallResult> StoredAnswer(const std::string& playFabId, const std::string& key, const char* call,
                                         const std::string& request);
  void RememberAnswer(const std::string& playFabId, const std::string& key, const char* call,
                      const std::string& request, const nlohmann::json& data);
  int64_t Balance(const std::string& playFabId, const std::string& currency);
  void SetBalance(const std::string& playFabId, const std::string& currency, int64_t balance);
  void StartCheckpoints();
  void StopCheckpoints();
  void AddLedgerRow(const std::string& playFabId, int64_t atMs, const std::string& currency, int64_t delta,
                    int64_t balanceAfter, const char* call, const std::string& source,
                    const std::optional<std::string>& idempotencyKey, const std::string& itemId);
  int64_t RecentGrantCount(const std::string& playFabId, int64_t sinceMs);

  std::filesystem::path dataDir;
  const TitleConfig& title;
  BackendClock clock;

  SqliteConnection writerConnection;
  std::unique_ptr<Writer> writer;  // prepared statements of the writer thread
  std::unique_ptr<CommitQueue> commits;

  std::mutex readersMutex;
  std::vector<std::unique_ptr<Reader>> idleReaders;

  std::mutex checkpointMutex;
  std::condition_variable checkpointWake;
  bool checkpointStopping = false;
  std::thread checkpointer;
};

}  // namespace Server
