#include "server/BackendStore.h"

// Sections: time helpers; schema; statements; open and close; logins and sessions;
// currency changes and the policy's history; purchases; inventory.

#include <chrono>
#include <ctime>
#include <limits>
#include <system_error>

#include <fmt/format.h>
#include <sqlite3.h>

#include "platform/runtime/Log.h"
#include "server/GrantGuard.h"
#include "server/PayoutStore.h"
#include "server/SecureRandom.h"

namespace Server {

// ---- time helpers ----

int64_t SystemClockMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string IsoTime(int64_t unixMs) {
  std::time_t seconds = static_cast<std::time_t>(unixMs / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                     utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(unixMs % 1000));
}

namespace {

// ---- schema ----

// 2: the request of each idempotent change is kept (a repeat must match it), and the ledger
// is indexed for the per-minute grant window.
constexpr int SCHEMA_VERSION = 2;

constexpr const char* SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS accounts(
  playfab_id TEXT PRIMARY KEY,
  created_ms INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS identities(
  kind TEXT NOT NULL,
  external_id TEXT NOT NULL,
  playfab_id TEXT NOT NULL,
  PRIMARY KEY(kind, external_id)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS balances(
  playfab_id TEXT NOT NULL,
  currency TEXT NOT NULL,
  balance INTEGER NOT NULL CHECK(balance >= 0),
  PRIMARY KEY(playfab_id, currency)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS sessions(
  ticket_hash BLOB PRIMARY KEY,
  playfab_id TEXT NOT NULL,
  created_ms INTEGER NOT NULL,
  expires_ms INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS sessions_player ON sessions(playfab_id, expires_ms);
CREATE TABLE IF NOT EXISTS ledger(
  id INTEGER PRIMARY KEY,
  playfab_id TEXT NOT NULL,
  at_ms INTEGER NOT NULL,
  currency TEXT NOT NULL,
  delta INTEGER NOT NULL,
  balance_after INTEGER NOT NULL,
  call TEXT NOT NULL,
  source TEXT NOT NULL,
  idempotency_key TEXT,
  item_id TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS ledger_player ON ledger(playfab_id, id);
CREATE INDEX IF NOT EXISTS ledger_player_call_time ON ledger(playfab_id, call, at_ms);
CREATE TABLE IF NOT EXISTS idempotency(
  playfab_id TEXT NOT NULL,
  key TEXT NOT NULL,
  call TEXT NOT NULL,
  answer TEXT NOT NULL,
  request TEXT NOT NULL DEFAULT '',
  PRIMARY KEY(playfab_id, key)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS grant_totals(
  playfab_id TEXT NOT NULL,
  currency TEXT NOT NULL,
  source TEXT NOT NULL,
  day INTEGER NOT NULL,
  total INTEGER NOT NULL,
  grants INTEGER NOT NULL,
  PRIMARY KEY(playfab_id, currency, source, day)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS inventory(
  item_instance_id TEXT PRIMARY KEY,
  playfab_id TEXT NOT NULL,
  item_id TEXT NOT NULL,
  catalog_version TEXT NOT NULL,
  display_name TEXT NOT NULL,
  item_class TEXT NOT NULL,
  purchase_ms INTEGER NOT NULL,
  unit_currency TEXT NOT NULL,
  unit_price INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS inventory_player ON inventory(playfab_id, purchase_ms);
)sql";

const char* IdentityKindName(IdentityKind kind) {
  return kind == IdentityKind::AndroidDevice ? "android" : "custom";
}

constexpr const char* ADD_CALL = "AddUserVirtualCurrency";
constexpr const char* SUBTRACT_CALL = "SubtractUserVirtualCurrency";
constexpr const char* PURCHASE_CALL = "PurchaseItem";
constexpr const char* INITIAL_CALL = "AccountCreated";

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

// ---- statements ----

struct BackendStore::Writer {
  explicit Writer(SqliteConnection& db)
      : findIdentity(db.Prepare("SELECT playfab_id FROM identities WHERE kind = ?1 AND external_id = ?2")),
        accountExists(db.Prepare("SELECT 1 FROM accounts WHERE playfab_id = ?1")),
        insertAccount(db.Prepare("INSERT INTO accounts(playfab_id, created_ms) VALUES (?1, ?2)")),
        insertIdentity(db.Prepare("INSERT INTO identities(kind, external_id, playfab_id) VALUES (?1, ?2, ?3)")),
        insertSession(db.Prepare(
            "INSERT INTO sessions(ticket_hash, playfab_id, created_ms, expires_ms) VALUES (?1, ?2, ?3, ?4)")),
        deleteExpiredSessions(db.Prepare("DELETE FROM sessions WHERE playfab_id = ?1 AND expires_ms <= ?2")),
        selectBalance(db.Prepare("SELECT balance FROM balances WHERE playfab_id = ?1 AND currency = ?2")),
        upsertBalance(db.Prepare(
            "INSERT INTO balances(playfab_id, currency, balance) VALUES (?1, ?2, ?3) "
            "ON CONFLICT(playfab_id, currency) DO UPDATE SET balance = excluded.balance")),
        insertLedger(db.Prepare(
            "INSERT INTO ledger(playfab_id, at_ms, currency, delta, balance_after, call, source, idempotency_key, "
            "item_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)")),
        selectAnswer(db.Prepare("SELECT call, answer, request FROM idempotency WHERE playfab_id = ?1 AND key = ?2")),
        insertAnswer(db.Prepare(
            "INSERT INTO idempotency(playfab_id, key, call, answer, request) VALUES (?1, ?2, ?3, ?4, ?5)")),
        countRecentGrants(db.Prepare(
            "SELECT COUNT(*) FROM (SELECT 1 FROM ledger WHERE playfab_id = ?1 AND call = 'AddUserVirtualCurrency' "
            "AND at_ms >= ?2 LIMIT ?3)")),
        selectDayTotal(db.Prepare(
            "SELECT total FROM grant_totals WHERE playfab_id = ?1 AND currency = ?2 AND source = ?3 AND day = ?4")),
        selectSourceGrants(db.Prepare(
            "SELECT COALESCE(SUM(grants), 0) FROM grant_totals WHERE playfab_id = ?1 AND currency = ?2 AND "
            "source = ?3")),
        selectCurrencyGrants(db.Prepare(
            "SELECT COALESCE(SUM(grants), 0) FROM grant_totals WHERE playfab_id = ?1 AND currency = ?2")),
        upsertGrantTotal(db.Prepare(
            "INSERT INTO grant_totals(playfab_id, currency, source, day, total, grants) VALUES (?1, ?2, ?3, ?4, ?5, 1) "
            "ON CONFLICT(playfab_id, currency, source, day) DO UPDATE SET total = total + excluded.total, "
            "grants = grants + 1")),
        instanceExists(db.Prepare("SELECT 1 FROM inventory WHERE item_instance_id = ?1")),
        insertInstance(db.Prepare(
            "INSERT INTO inventory(item_instance_id, playfab_id, item_id, catalog_version, display_name, item_class, "
            "purchase_ms, unit_currency, unit_price) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)")) {}

  SqliteStatement findIdentity, accountExists, insertAccount, insertIdentity, insertSession, deleteExpiredSessions,
      selectBalance, upsertBalance, insertLedger, selectAnswer, insertAnswer, countRecentGrants, selectDayTotal,
      selectSourceGrants,
      selectCurrencyGrants, upsertGrantTotal, instanceExists, insertInstance;
};

struct BackendStore::Reader {
  explicit Reader(const std::filesystem::path& file) {
    connection.Open(file, false, true);
    session = connection.Prepare("SELECT playfab_id, expires_ms FROM sessions WHERE ticket_hash = ?1");
    balances = connection.Prepare("SELECT currency, balance FROM balances WHERE playfab_id = ?1");
    items = connection.Prepare(
        "SELECT item_id, item_instance_id, purchase_ms, catalog_version, display_name, item_class, unit_currency, "
        "unit_price FROM inventory WHERE playfab_id = ?1 ORDER BY purchase_ms, rowid");
  }
  SqliteConnection connection;
  SqliteStatement session, balances, items;
};

// Runs the statement once for a single integer (or `fallback` when there is no row).
static int64_t SingleInteger(SqliteStatement& statement, int64_t fallback) {
  int64_t value = statement.Step() ? statement.ColumnInt(0) : fallback;
  statement.Reset();
  return value;
}

// ---- open and close ----

BackendStore::BackendStore(std::filesystem::path dataDir, const TitleConfig& title, BackendClock clock)
    : dataDir(std::move(dataDir)), title(title), clock(std::move(clock)) {}

BackendStore::~BackendStore() { Close(); }

bool BackendStore::Open(std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(dataDir, ec);
  if (ec) {
    error = "cannot create the data folder " + dataDir.string() + ": " + ec.message();
    return false;
  }
  try {
    writerConnection.Open(dataDir / DATABASE_FILE, true, false);
    // A new, empty file is set up (WAL switch and schema) without syncs: until a first real
    // commit there is nothing to lose, the next open sets an empty file up again, and that first
    // commit's sync makes the log written before it durable with it.
    bool fresh = false;
    {
      auto pages = writerConnection.Prepare("PRAGMA page_count");
      fresh = pages.Step() && pages.ColumnInt(0) == 0;
    }
    if (fresh) writerConnection.Exec("PRAGMA synchronous=OFF");
    std::string mode;
    {
      auto statement = writerConnection.Prepare("PRAGMA journal_mode=WAL");
      if (statement.Step()) mode = statement.ColumnText(0);
    }
    if (mode != "wal") {
      error = "the database " + (dataDir / DATABASE_FILE).string() + " cannot use write-ahead logging";
      return false;
    }
    // Checkpoints run on a thread of their own (below): run by the writer, one would hold up
    // every change of the batch that happens to trigger it.
    writerConnection.Exec("PRAGMA wal_autocheckpoint=0");
    CreateSchema(writerConnection);
    // FULL: in WAL mode every commit is synced to disk before it returns.
    writerConnection.Exec("PRAGMA synchronous=FULL");
    writer = std::make_unique<Writer>(writerConnection);
    ReturnReader(TakeReader());  // fails early if the file cannot be read
  } catch (const SqliteError& failure) {
    error = failure.what();
    writer.reset();
    writerConnection = SqliteConnection();
    return false;
  }
  commits = std::make_unique<CommitQueue>(writerConnection);
  commits->Start();
  StartCheckpoints();
  return true;
}

// Copies committed pages from the write-ahead log into the database about once a second.
// PASSIVE never waits for (or blocks) the writer and the readers; what it cannot copy yet is
// copied by a later round.
void BackendStore::StartCheckpoints() {
  std::lock_guard lock(checkpointMutex);
  checkpointStopping = false;
  checkpointer = std::thread([this] {
    SqliteConnection connection;
    try {
      connection.Open(dataDir / DATABASE_FILE, false, false);
      connection.Exec("PRAGMA synchronous=FULL");
    } catch (const SqliteError& failure) {
      Engine::Log::Warning(std::string("[LocalBackend] No background checkpoints: ") + failure.what());
      return;
    }
    std::unique_lock lock(checkpointMutex);
    while (!checkpointWake.wait_for(lock, std::chrono::seconds(1), [this] { return checkpointStopping; })) {
      lock.unlock();
      sqlite3_wal_checkpoint_v2(connection.Handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      lock.lock();
    }
  });
}

void BackendStore::StopCheckpoints() {
  {
    std::lock_guard lock(checkpointMutex);
    if (!checkpointer.joinable()) return;
    checkpointStopping = true;
  }
  checkpointWake.notify_all();
  checkpointer.join();
}

void BackendStore::Close() {
  StopCheckpoints();
  if (commits) commits->Stop();
  commits.reset();
  {
    std::lock_guard lock(readersMutex);
    idleReaders.clear();
  }
  writer.reset();
  writerConnection = SqliteConnection();
}

void BackendStore::CreateSchema(SqliteConnection& connection) {
  InTransaction(connection, [&] {
    connection.Exec(SCHEMA);
    connection.Exec(PAYOUT_SCHEMA);
    std::optional<std::string> stored;
    {
      auto version = connection.Prepare("SELECT value FROM meta WHERE key = 'schema_version'");
      if (version.Step()) stored = version.ColumnText(0);
    }
    if (stored == "1") {
      // Answers stored before requests were kept match any repeat, as they did then.
      connection.Exec("ALTER TABLE idempotency ADD COLUMN request TEXT NOT NULL DEFAULT ''");
      connection.Prepare("UPDATE meta SET value = ?1 WHERE key = 'schema_version'")
          .Bind(1, std::to_string(SCHEMA_VERSION))
          .Step();
    } else if (stored) {
      if (*stored != std::to_string(SCHEMA_VERSION))
        throw SqliteError("the database has schema version " + *stored + ", this backend knows " +
                          std::to_string(SCHEMA_VERSION));
    } else {
      connection.Prepare("INSERT INTO meta(key, value) VALUES ('schema_version', ?1)")
          .Bind(1, std::to_string(SCHEMA_VERSION))
          .Step();
    }
    connection.Prepare("DELETE FROM sessions WHERE expires_ms <= ?1").Bind(1, clock()).Step();
  });
}

std::unique_ptr<BackendStore::Reader> BackendStore::TakeReader() {
  {
    std::lock_guard lock(readersMutex);
    if (!idleReaders.empty()) {
      auto reader = std::move(idleReaders.back());
      idleReaders.pop_back();
      return reader;
    }
  }
  return std::make_unique<Reader>(dataDir / DATABASE_FILE);
}

void BackendStore::ReturnReader(std::unique_ptr<Reader> reader) {
  std::lock_guard lock(readersMutex);
  idleReaders.push_back(std::move(reader));
}


// ---- logins and sessions ----

CallResult BackendStore::Login(IdentityKind kind, const std::string& externalId, bool createAccount) {
  return commits->Run([=, this](SqliteConnection&) { return LoginInTransaction(kind, externalId, createAccount); });
}

CallResult BackendStore::LoginInTransaction(IdentityKind kind, const std::string& externalId, bool createAccount) {
  int64_t now = clock();
  Writer& w = *writer;
  std::string playFabId;
  bool newlyCreated = false;
  w.findIdentity.Bind(1, IdentityKindName(kind)).Bind(2, externalId);
  if (w.findIdentity.Step()) playFabId = w.findIdentity.ColumnText(0);
  w.findIdentity.Reset();

  if (playFabId.empty()) {
    if (!createAccount)
      return CallResult::Failure(WireErrorKind::AccountNotFound,
                                 "No account is linked to this identity; log in with CreateAccount true to make one");
    for (int attempt = 0; attempt < 8 && playFabId.empty(); ++attempt) {
      auto candidate = RandomHex(8);
      if (!candidate) break;
      w.accountExists.Bind(1, *candidate);
      bool taken = w.accountExists.Step();
      w.accountExists.Reset();
      if (!taken) playFabId = *candidate;
    }
    if (playFabId.empty())
      return CallResult::Failure(WireErrorKind::InternalServerError, "Could not create an account identifier");
    w.insertAccount.Bind(1, playFabId).Bind(2, now).Step();
    w.insertAccount.Reset();
    w.insertIdentity.Bind(1, IdentityKindName(kind)).Bind(2, externalId).Bind(3, playFabId).Step();
    w.insertIdentity.Reset();
    for (const auto& currency : title.currencies) {
      SetBalance(playFabId, currency.code, currency.initialBalance);
      if (currency.initialBalance > 0)
        AddLedgerRow(playFabId, now, currency.code, currency.initialBalance, currency.initialBalance, INITIAL_CALL,
                     "initial", std::nullopt, "");
    }
    newlyCreated = true;
  }

  auto secret = RandomHex(32);
  if (!secret) return CallResult::Failure(WireErrorKind::InternalServerError, "No randomness for a session ticket");
  std::string ticket = playFabId + "-" + *secret;
  std::string hash = Sha256(ticket);
  if (hash.empty()) return CallResult::Failure(WireErrorKind::InternalServerError, "Could not hash a session ticket");
  w.deleteExpiredSessions.Bind(1, playFabId).Bind(2, now).Step();
  w.deleteExpiredSessions.Reset();
  w.insertSession.BindBlob(1, hash).Bind(2, playFabId).Bind(3, now);
  w.insertSession.Bind(4, now + title.sessionTicketLifetimeSeconds * 1000).Step();
  w.insertSession.Reset();
  return CallResult::Success({{"PlayFabId", playFabId}, {"SessionTicket", ticket}, {"NewlyCreated", newlyCreated}});
}

std::optional<std::string> BackendStore::PlayerForTicket(const std::string& ticket) {
  std::string hash = Sha256(ticket);
  if (hash.empty()) return std::nullopt;
  auto reader = TakeReader();
  std::optional<std::string> player;
  try {
    reader->session.BindBlob(1, hash);
    if (reader->session.Step() && reader->session.ColumnInt(1) > clock()) player = reader->session.ColumnText(0);
    reader->session.Reset();
  } catch (...) {
    reader->session.Reset();
    ReturnReader(std::move(reader));
    throw;
  }
  ReturnReader(std::move(reader));
  return player;
}

// ---- currency changes and the policy's history ----

class BackendStore::GrantHistoryInTransaction : public GrantHistory {
 public:
  GrantHistoryInTransaction(BackendStore& store, const std::string& playFabId) : store(store), playFabId(playFabId) {}

  int64_t GrantsSince(int64_t sinceMs) override { return store.RecentGrantCount(playFabId, sinceMs); }

  int64_t SourceTotalOnDay(const std::string& source, int64_t day) override {
    auto& statement = store.writer->selectDayTotal;
    statement.Bind(1, playFabId).Bind(2, store.title.policy.coinCurrency).Bind(3, source).Bind(4, day);
    return SingleInteger(statement, 0);
  }

  int64_t SourceGrantCount(const std::string& source) override {
    auto& statement = store.writer->selectSourceGrants;
    statement.Bind(1, playFabId).Bind(2, store.title.policy.coinCurrency).Bind(3, source);
    return SingleInteger(statement, 0);
  }

  int64_t CurrencyGrantCount(const std::string& currency) override {
    auto& statement = store.writer->selectCurrencyGrants;
    statement.Bind(1, playFabId).Bind(2, currency);
    return SingleInteger(statement, 0);
  }

 private:
  BackendStore& store;
  const std::string& playFabId;
};

CallResult BackendStore::ChangeCurrency(const CurrencyChange& change) {
  return commits->Run([=, this](SqliteConnection&) { return ChangeInTransaction(change); });
}

CallResult BackendStore::ChangeInTransaction(const CurrencyChange& change) {
  const char* call = change.subtract ? SUBTRACT_CALL : ADD_CALL;
  if (change.idempotencyKey)
    if (auto stored = StoredAnswer(change.playFabId, *change.idempotencyKey, call, change.request)) return *stored;

  int64_t now = clock();
  int64_t balance = Balance(change.playFabId, change.currency);
  int64_t delta = change.subtract ? -int64_t{change.amount} : int64_t{change.amount};
  if (change.subtract) {
    if (balance < change.amount)
      return CallResult::Failure(WireErrorKind::InsufficientFunds,
                                 fmt::format("The {} balance of {} cannot cover {}", change.currency, balance,
                                             change.amount));
  } else {
    GrantHistoryInTransaction history(*this, change.playFabId);
    GrantRequest request{change.currency, change.amount, change.grantSource, now};
    if (auto refusal = CheckGrant(title.policy, request, history)) return CallResult::Failure(*refusal);
    if (balance + delta > std::numeric_limits<int32_t>::max())
      return CallResult::Failure(WireErrorKind::InvalidParams,
                                 fmt::format("The {} balance cannot grow past {}", change.currency,
                                             std::numeric_limits<int32_t>::max()));
  }

  int64_t after = balance + delta;
  SetBalance(change.playFabId, change.currency, after);
  std::string source = change.grantSource.value_or("");
  AddLedgerRow(change.playFabId, now, change.currency, delta, after, call, source, change.idempotencyKey, "");
  if (!change.subtract) {
    auto& upsert = writer->upsertGrantTotal;
    upsert.Bind(1, change.playFabId).Bind(2, change.currency).Bind(3, source);
    upsert.Bind(4, now / MILLISECONDS_PER_DAY).Bind(5, change.amount).Step();
    upsert.Reset();
  }
  nlohmann::json data = {
      {"PlayFabId", change.playFabId},
      {"VirtualCurrency", change.currency},
      {"BalanceChange", delta},
      {"Balance", after},
  };
  if (change.idempotencyKey) RememberAnswer(change.playFabId, *change.idempotencyKey, call, change.request, data);
  return CallResult::Success(std::move(data));
}

std::optional<CallResult> BackendStore::StoredAnswer(const std::string& playFabId, const std::string& key,
                                                     const char* call, const std::string& request) {
  auto& select = writer->selectAnswer;
  select.Bind(1, playFabId).Bind(2, key);
  if (!select.Step()) {
    select.Reset();
    return std::nullopt;
  }
  std::string storedCall = select.ColumnText(0);
  std::string answer = select.ColumnText(1);
  std::string storedRequest = select.ColumnText(2);
  select.Reset();
  // As payment services do: a key names one request; the same key with another request is a
  // client fault and must not be answered as though it were applied.
  std::optional<std::string> mismatch;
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
  auto data = nlohmann::json::parse(answer, nullptr, false);
  if (data.is_discarded()) throw SqliteError("a stored answer is damaged");
  return CallResult::Success(std::move(data));
}

void BackendStore::RememberAnswer(const std::string& playFabId, const std::string& key, const char* call,
                                  const std::string& request, const nlohmann::json& data) {
  auto& insert = writer->insertAnswer;
  insert.Bind(1, playFabId).Bind(2, key).Bind(3, call).Bind(4, data.dump()).Bind(5, request).Step();
  insert.Reset();
}

int64_t BackendStore::Balance(const std::string& playFabId, const std::string& currency) {
  auto& select = writer->selectBalance;
  select.Bind(1, playFabId).Bind(2, currency);
  return SingleInteger(select, 0);
}

void BackendStore::SetBalance(const std::string& playFabId, const std::string& currency, int64_t balance) {
  auto& upsert = writer->upsertBalance;
  upsert.Bind(1, playFabId).Bind(2, currency).Bind(3, balance).Step();
  upsert.Reset();
}

void BackendStore::AddLedgerRow(const std::string& playFabId, int64_t atMs, const std::string& currency,
                                int64_t delta, int64_t balanceAfter, const char* call, const std::string& source,
                                const std::optional<std::string>& idempotencyKey, const std::string& itemId) {
  auto& insert = writer->insertLedger;
  insert.Bind(1, playFabId).Bind(2, atMs).Bind(3, currency).Bind(4, delta).Bind(5, balanceAfter);
  insert.Bind(6, std::string_view(call)).Bind(7, source).Bind(9, itemId);
  if (idempotencyKey)
    insert.Bind(8, *idempotencyKey);
  else
    insert.BindNull(8);
  insert.Step();
  insert.Reset();
}

// Counted from the ledger inside the change's own transaction, so grants of the running
// batch count, grants rolled back never do, and a restart remembers the window. Counting
// stops at the limit: more than that is never asked.
int64_t BackendStore::RecentGrantCount(const std::string& playFabId, int64_t sinceMs) {
  auto& count = writer->countRecentGrants;
  count.Bind(1, playFabId).Bind(2, sinceMs).Bind(3, int64_t{title.policy.maxGrantsPerMinute} + 1);
  return SingleInteger(count, 0);
}

// ---- purchases ----

CallResult BackendStore::PurchaseItem(const Purchase& purchase) {
  return commits->Run([=, this](SqliteConnection&) { return PurchaseInTransaction(purchase); });
}

CallResult BackendStore::PurchaseInTransaction(const Purchase& purchase) {
  if (purchase.idempotencyKey)
    if (auto stored = StoredAnswer(purchase.playFabId, *purchase.idempotencyKey, PURCHASE_CALL, purchase.request))
      return *stored;
  const CatalogItem& item = *purchase.item;
  int64_t now = clock();
  int64_t balance = Balance(purchase.playFabId, item.currency);
  if (balance < item.price)
    return CallResult::Failure(WireErrorKind::InsufficientFunds,
                               fmt::format("The {} balance of {} cannot cover the price {} of \"{}\"", item.currency,
                                           balance, item.price, item.itemId));
  std::string instanceId;
  for (int attempt = 0; attempt < 8 && instanceId.empty(); ++attempt) {
    auto candidate = RandomHex(8);
    if (!candidate) break;
    writer->instanceExists.Bind(1, *candidate);
    bool taken = writer->instanceExists.Step();
    writer->instanceExists.Reset();
    if (!taken) instanceId = *candidate;
  }
  if (instanceId.empty())
    return CallResult::Failure(WireErrorKind::InternalServerError, "Could not create an item instance identifier");

  int64_t after = balance - item.price;
  SetBalance(purchase.playFabId, item.currency, after);
  AddLedgerRow(purchase.playFabId, now, item.currency, -int64_t{item.price}, after, PURCHASE_CALL, "purchase",
               purchase.idempotencyKey, item.itemId);
  auto& insert = writer->insertInstance;
  insert.Bind(1, instanceId).Bind(2, purchase.playFabId).Bind(3, item.itemId).Bind(4, title.catalogVersion);
  insert.Bind(5, item.displayName).Bind(6, item.itemClass).Bind(7, now).Bind(8, item.currency);
  insert.Bind(9, item.price).Step();
  insert.Reset();

  nlohmann::json data = {{"Items", nlohmann::json::array({ItemInstanceJson(
                                       item.itemId, instanceId, now, title.catalogVersion, item.displayName,
                                       item.itemClass, item.currency, item.price)})}};
  if (purchase.idempotencyKey)
    RememberAnswer(purchase.playFabId, *purchase.idempotencyKey, PURCHASE_CALL, purchase.request, data);
  return CallResult::Success(std::move(data));
}

CallResult BackendStore::RunChange(CommitQueue::Job job) {
  if (!commits) return CallResult::Failure(WireErrorKind::ServiceUnavailable, "The backend is stopping");
  return commits->Run(std::move(job));
}

// ---- inventory ----

CallResult BackendStore::Inventory(const std::string& playFabId) {
  auto reader = TakeReader();
  nlohmann::json currencies = nlohmann::json::object();
  for (const auto& currency : title.currencies) currencies[currency.code] = 0;
  nlohmann::json inventory = nlohmann::json::array();
  try {
    // One read transaction, so balances and items come from the same committed state.
    reader->connection.Exec("BEGIN");
    reader->balances.Bind(1, playFabId);
    while (reader->balances.Step()) {
      std::string code = reader->balances.ColumnText(0);
      if (title.FindCurrency(code)) currencies[code] = reader->balances.ColumnInt(1);
    }
    reader->balances.Reset();
    reader->items.Bind(1, playFabId);
    while (reader->items.Step()) {
      const auto& s = reader->items;
      inventory.push_back(ItemInstanceJson(s.ColumnText(0), s.ColumnText(1), s.ColumnInt(2), s.ColumnText(3),
                                           s.ColumnText(4), s.ColumnText(5), s.ColumnText(6), s.ColumnInt(7)));
    }
    reader->items.Reset();
    reader->connection.Exec("COMMIT");
  } catch (const SqliteError&) {
    reader->balances.Reset();
    reader->items.Reset();
    try {
      reader->connection.Exec("ROLLBACK");
    } catch (const SqliteError&) {
    }
    ReturnReader(std::move(reader));
    throw;
  }
  ReturnReader(std::move(reader));
  return CallResult::Success({{"Inventory", std::move(inventory)},
                              {"VirtualCurrency", std::move(currencies)},
                              {"VirtualCurrencyRechargeTimes", nlohmann::json::object()}});
}

}  // namespace Server
