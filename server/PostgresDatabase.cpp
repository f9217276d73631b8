// The PostgreSQL side of the store layer, on libpq: a pool of connections, each change in a
// READ COMMITTED transaction of its own that serialises on the keys it names (transaction
// advisory locks) and runs again when it lost a conflict (serialization failure, deadlock, a
// unique key another node took meanwhile). Statements are prepared once per connection; SQL
// written with ?N parameters is sent with $N.
//
// Round trips: a transaction's statements go out in libpq's pipeline mode. What a change runs
// for its effect alone (its BEGIN, a lock, a write) is sent and not waited for; it travels with
// the next statement whose rows the change reads, or with the COMMIT, and one round trip
// answers them all. A grant thus costs one round trip per read it makes plus one for all its
// writes and the commit, instead of one per statement; the database is a shared resource of
// every node, and each round trip costs it a wake-up of its own. The transaction stays what it
// was: the same statements in the same order inside BEGIN ... COMMIT, so a balance, its ledger
// row, the idempotency record and the counters commit together or not at all. A statement
// sent ahead that fails makes the read or the commit behind it fail (PostgreSQL skips the rest
// of the pipeline), which rolls the whole transaction back, and retries it on a conflict. A
// read's COMMIT is sent and its answer read with the connection's next use.
//
// libpq rather than libpqxx: the layer needs prepared statements, text parameters, a result
// cursor and the pipeline, which libpq's C interface gives directly and which our own
// SqlStatement already shapes; one library fewer (libpq-dev is what libpqxx would wrap anyway).

#include <libpq-fe.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <optional>
#include <mutex>
#include <random>
#include <thread>

#include "platform/runtime/Log.h"
#include "server/SqlDatabase.h"

namespace Server {
namespace {

// SQLSTATE codes of a transaction that can succeed when run again.
bool IsConflict(const char* state) {
  // A failure that carries no SQLSTATE passes null here and counts as no conflict, so it is not
  // run again.
  if (!state) return false;
  std::string_view code(state);
  // A taken unique key is worth another run because the new transaction can see the row the other
  // one committed and follow a different branch.
  return code == "40001" /* serialization_failure */ || code == "40P01" /* deadlock_detected */ ||
         code == "23505" /* unique_violation */;
}

// Makes a libpq message fit one log line. The tail is trimmed first, so the closing newline does
// not turn into a trailing space: "ERROR: a\nDETAIL: b\n" becomes "ERROR: a DETAIL: b".
std::string OneLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  for (char& c : text)
    if (c == '\n') c = ' ';
  return text;
}

// Takes over the result and frees it before throwing, so callers must not clear it themselves.
[[noreturn]] void ThrowResult(PGresult* result, PGconn* connection, std::string_view what) {
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  std::string message = result ? PQresultErrorMessage(result) : "";
  if (message.empty()) message = PQerrorMessage(connection);
  // The state points into the result, so it has to be judged before PQclear.
  auto kind = IsConflict(state) ? DbError::Kind::Conflict : DbError::Kind::Other;
  if (result) PQclear(result);
  throw DbError(OneLine(message) + " (in \"" + std::string(what.substr(0, 120)) + "\")", kind);
}

// ?1 -> $1, outside quoted text.
std::string DollarParameters(std::string_view sql) {
  std::string out;
  out.reserve(sql.size());
  // Holds the quote character that opened the current text, or 0 outside quotes. A doubled quote
  // closes and reopens at once, so 'it''s ?' passes unchanged.
  char quote = 0;
  for (char c : sql) {
    if (quote) {
      if (c == quote) quote = 0;
      out += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      out += c;
    } else {
      // Only the mark is replaced and the digits after it are copied, so "a = ?12" becomes "a =
      // $12".
      out += c == '?' ? '$' : c;
    }
  }
  return out;
}

class PostgresConnection;

// Parameter values as libpq takes them.
struct Parameters {
  int count = 0;
  const char* const* values = nullptr;
  const int* lengths = nullptr;
  const int* formats = nullptr;
};

class PostgresStatement : public SqlStatement {
 public:
  PostgresStatement(PostgresConnection& owner, std::string name, int parameters)
      : owner(owner), name(std::move(name)), values(parameters), isNull(parameters, true), formats(parameters, 0),
        lengths(parameters, 0), pointers(parameters) {}
  ~PostgresStatement() override { Clear(); }

  // Integers travel as decimal text and the server converts them to the parameter's type. Only
  // BindBlob uses format 1, binary, which lets raw bytes pass without escaping.
  void Bind(int index, int64_t value) override { Set(index, std::to_string(value), 0); }
  void Bind(int index, std::string_view text) override { Set(index, std::string(text), 0); }
  void BindBlob(int index, std::string_view bytes) override { Set(index, std::string(bytes), 1); }
  void BindNull(int index) override {
    Check(index);
    // The old string stays in values; isNull alone decides whether it is sent.
    isNull[index - 1] = true;
  }

  bool Step() override;
  void Run() override;

  void Reset() override {
    // Dropping the result is what makes the next Step execute the statement again.
    Clear();
    for (size_t i = 0; i < values.size(); ++i) {
      isNull[i] = true;
      formats[i] = 0;
    }
  }

  int64_t ColumnInt(int column) const override {
    const char* text = PQgetvalue(result, row, column);
    // libpq gives SQL NULL as an empty string, which reads as 0 here; ColumnIsNull tells the two
    // apart.
    return text ? std::strtoll(text, nullptr, 10) : 0;
  }
  std::string ColumnText(int column) const override {
    return std::string(PQgetvalue(result, row, column), static_cast<size_t>(PQgetlength(result, row, column)));
  }
  std::string ColumnBlob(int column) const override {
    // Results are requested as text, so BYTEA arrives escaped and is decoded into a buffer that
    // libpq allocates. The separate length keeps zero bytes inside the value.
    size_t length = 0;
    unsigned char* bytes =
        PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(result, row, column)), &length);
    if (!bytes) throw DbError("cannot read a BYTEA value");
    std::string out(reinterpret_cast<const char*>(bytes), length);
    PQfreemem(bytes);
    return out;
  }
  bool ColumnIsNull(int column) const override { return PQgetisnull(result, row, column) != 0; }

 private:
  void Check(int index) const {
    if (index < 1 || index > static_cast<int>(values.size()))
      throw DbError("parameter " + std::to_string(index) + " is outside " + name + "'s " +
                    std::to_string(values.size()));
  }
  void Set(int index, std::string value, int format) {
    Check(index);
    values[index - 1] = std::move(value);
    isNull[index - 1] = false;
    formats[index - 1] = format;
  }
  void Clear() {
    if (result) PQclear(result);
    result = nullptr;
    rows = 0;
    row = 0;
  }
  Parameters Bound() {
    for (size_t i = 0; i < values.size(); ++i) {
      pointers[i] = isNull[i] ? nullptr : values[i].c_str();
      lengths[i] = static_cast<int>(values[i].size());
    }
    return {static_cast<int>(values.size()), pointers.data(), lengths.data(), formats.data()};
  }

  PostgresConnection& owner;
  std::string name;
  std::vector<std::string> values;
  std::vector<bool> isNull;
  std::vector<int> formats;
  std::vector<int> lengths;
  std::vector<const char*> pointers;
  PGresult* result = nullptr;
  int rows = 0;
  int row = 0;
};

class PostgresConnection : public SqlConnection {
 public:
  explicit PostgresConnection(const std::string& url) {
    connection = PQconnectdb(url.c_str());
    if (!connection || PQstatus(connection) != CONNECTION_OK) {
      // The message names host, port and the reason, never the URL (it may hold a password).
      std::string message = connection ? OneLine(PQerrorMessage(connection)) : "out of memory";
      // libpq returns an object even for a failed connection and it must be finished. The
      // destructor does not run when a constructor throws, so that happens here.
      if (connection) PQfinish(connection);
      connection = nullptr;
      throw DbError("cannot connect to PostgreSQL: " + message);
    }
    // Notices (e.g. "relation already exists, skipping") are not the operator's business.
    PQsetNoticeProcessor(connection, [](void*, const char*) {}, nullptr);
    Exec("SET client_min_messages = warning");
  }
  ~PostgresConnection() override {
    // The statements keep the raw connection pointer. Without this call the base class would
    // destroy them only after PQfinish.
    ForgetStatements();
    if (connection) PQfinish(connection);
  }
  PostgresConnection(const PostgresConnection&) = delete;
  PostgresConnection& operator=(const PostgresConnection&) = delete;

  SqlDialect Dialect() const override { return SqlDialect::Postgres; }

  // Any SQL, several statements too: waits for what was sent ahead, then runs on its own.
  void Exec(std::string_view sql) override {
    LeavePipeline();
    std::string text(sql);
    PGresult* result = PQexec(connection, text.c_str());
    auto status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) ThrowResult(result, connection, text);
    PQclear(result);
  }

  void Serialize(std::string_view key) override {
    // The lock ends with the transaction, so this belongs after BEGIN and before the reads it
    // protects: under READ COMMITTED, later statements then see what the previous holder
    // committed. Two keys with the same hash merely wait for each other.
    Execute("SELECT pg_advisory_xact_lock(hashtextextended(?1, 0))", key);
  }

  bool Broken() const { return lost || PQstatus(connection) != CONNECTION_OK; }

  // ---- transactions, for PostgresDatabase ----

  // Opens a transaction whose statements run for their effect are sent ahead (`begin` is the
  // BEGIN statement, sent ahead too).
  void Begin(const char* begin) {
    batching = true;
    SendText(begin, false);
  }
  // Sends COMMIT behind everything sent ahead and waits for all of it; throws the first
  // failure (the transaction is then rolled back by the server or must be by RollBack()).
  void Commit() {
    batching = false;
    SendText("COMMIT", false);
    SendSync(false);
    Collect(false);
  }
  // Ends a read: its COMMIT goes out now, its answer is read with the connection's next use.
  void CommitUnawaited() {
    batching = false;
    SendText("COMMIT", true);
    SendSync(true);
    if (PQflush(connection) != 0) Lost("COMMIT");
  }
  // Ends the transaction without keeping anything; a connection that is lost stays so.
  void RollBack() {
    batching = false;
    if (Broken()) return;
    try {
      Exec("ROLLBACK");
    } catch (const DbError&) {
    }
  }

  // ---- statements, for PostgresStatement ----

  bool Batching() const { return batching; }

  // Runs a prepared statement and answers its rows (the caller clears the result).
  PGresult* RunPrepared(const std::string& name, const Parameters& parameters) {
    if (batching) {
      SendPrepared(name, parameters);
      return Collect(true);
    }
    LeavePipeline();
    PGresult* answer = PQexecPrepared(connection, name.c_str(), parameters.count, parameters.values,
                                      parameters.lengths, parameters.formats, 0);
    auto status = PQresultStatus(answer);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) ThrowResult(answer, connection, name);
    return answer;
  }

  // Sends a prepared statement ahead: its answer is read (and its failure thrown) with the
  // next statement that waits.
  void SendPrepared(const std::string& name, const Parameters& parameters) {
    EnterPipeline();
    if (!PQsendQueryPrepared(connection, name.c_str(), parameters.count, parameters.values, parameters.lengths,
                             parameters.formats, 0))
      Lost(name);
    pending.push_back({name, false, false});
    unsynced = true;
  }

 protected:
  std::unique_ptr<SqlStatement> Prepare(std::string_view sql) override {
    std::string name = "k" + std::to_string(++statements);
    std::string text = DollarParameters(sql);
    PGresult* described = nullptr;
    if (batching) {
      // Prepared behind what was sent ahead, in the same round trip as its description.
      EnterPipeline();
      if (!PQsendPrepare(connection, name.c_str(), text.c_str(), 0, nullptr)) Lost(text);
      pending.push_back({text, false, false});
      if (!PQsendDescribePrepared(connection, name.c_str())) Lost(text);
      pending.push_back({text, false, false});
      unsynced = true;
      described = Collect(true);
    } else {
      LeavePipeline();
      PGresult* prepared = PQprepare(connection, name.c_str(), text.c_str(), 0, nullptr);
      if (PQresultStatus(prepared) != PGRES_COMMAND_OK) ThrowResult(prepared, connection, text);
      PQclear(prepared);
      described = PQdescribePrepared(connection, name.c_str());
      if (PQresultStatus(described) != PGRES_COMMAND_OK) ThrowResult(described, connection, text);
    }
    int parameters = PQnparams(described);
    PQclear(described);
    return std::make_unique<PostgresStatement>(*this, std::move(name), parameters);
  }

 private:
  // One statement (or sync point) sent and not yet answered. A quiet one's failure is not
  // the business of whoever reads it (a read's COMMIT).
  struct Pending {
    std::string what;
    bool sync;
    bool quiet;
  };

  void EnterPipeline() {
    if (inPipeline) return;
    if (PQenterPipelineMode(connection) != 1)
      throw DbError("cannot send statements ahead: " + OneLine(PQerrorMessage(connection)));
    inPipeline = true;
  }

  // Waits for everything sent ahead (throwing its first failure) and leaves the pipeline, for
  // a statement that runs on its own.
  void LeavePipeline() {
    if (!inPipeline) return;
    std::optional<DbError> failure;
    try {
      if (unsynced) SendSync(false);
      Collect(false);
    } catch (const DbError& error) {
      failure = error;
    }
    if (!Broken() && PQexitPipelineMode(connection) != 1 && !failure)
      failure = DbError("cannot leave the pipeline: " + OneLine(PQerrorMessage(connection)));
    inPipeline = false;
    if (failure) throw *failure;
  }

  void SendText(const char* sql, bool quiet) {
    EnterPipeline();
    if (!PQsendQueryParams(connection, sql, 0, nullptr, nullptr, nullptr, nullptr, 0)) Lost(sql);
    pending.push_back({sql, false, quiet});
    unsynced = true;
  }

  void SendSync(bool quiet) {
    if (!PQpipelineSync(connection)) Lost("a sync");
    pending.push_back({"sync", true, quiet});
    unsynced = false;
  }

  // The connection cannot be trusted any more: its answers and what was sent no longer match.
  [[noreturn]] void Lost(std::string_view what) {
    lost = true;
    pending.clear();
    unsynced = false;
    throw DbError("the connection to PostgreSQL broke (in \"" + std::string(what.substr(0, 120)) +
                  "\"): " + OneLine(PQerrorMessage(connection)));
  }

  // Reads the answers of everything sent, in order. The last one's result is returned when
  // `keepLast` (it must be a statement's); the rest are checked and dropped. The first
  // failure among them is thrown once all are read: PostgreSQL skipped whatever followed it
  // up to the next sync, so no later answer is good either.
  PGresult* Collect(bool keepLast) {
    if (pending.empty()) return nullptr;
    // The server sends what it has only at a sync or when asked to.
    if (!pending.back().sync && !PQsendFlushRequest(connection)) Lost(pending.back().what);
    if (PQflush(connection) != 0) Lost(pending.back().what);
    std::optional<DbError> failure;
    PGresult* kept = nullptr;
    while (!pending.empty()) {
      Pending entry = std::move(pending.front());
      pending.pop_front();
      PGresult* answer = PQgetResult(connection);
      if (!answer) {
        if (kept) PQclear(kept);
        Lost(entry.what);
      }
      auto status = PQresultStatus(answer);
      if (entry.sync) {
        PQclear(answer);
        if (status != PGRES_PIPELINE_SYNC) {
          if (kept) PQclear(kept);
          Lost(entry.what);
        }
        continue;
      }
      // Each statement's answer ends with a null result.
      if (PGresult* extra = PQgetResult(connection)) {
        PQclear(extra);
        PQclear(answer);
        if (kept) PQclear(kept);
        Lost(entry.what);
      }
      bool good = status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK;
      if (!good && Broken()) {
        PQclear(answer);
        if (kept) PQclear(kept);
        Lost(entry.what);
      }
      if (!good && !entry.quiet && !failure) {
        if (status == PGRES_PIPELINE_ABORTED) {
          PQclear(answer);
          failure = DbError("skipped after an earlier statement of the transaction failed (in \"" +
                            entry.what.substr(0, 120) + "\")");
        } else {
          try {
            ThrowResult(answer, connection, entry.what);
          } catch (const DbError& error) {
            failure = error;
          }
        }
        continue;
      }
      if (keepLast && pending.empty() && good) {
        kept = answer;
      } else {
        PQclear(answer);
      }
    }
    if (failure) {
      if (kept) PQclear(kept);
      throw *failure;
    }
    return kept;
  }

  PGconn* connection = nullptr;
  int statements = 0;
  bool batching = false;    // in a transaction of PostgresDatabase: effects are sent ahead
  bool inPipeline = false;  // libpq's pipeline mode is on
  bool unsynced = false;    // sent since the last sync point
  bool lost = false;
  std::deque<Pending> pending;
};

bool PostgresStatement::Step() {
  if (!result) {
    result = owner.RunPrepared(name, Bound());
    rows = result ? PQntuples(result) : 0;
    row = 0;
  } else {
    ++row;
  }
  return row < rows;
}

void PostgresStatement::Run() {
  if (owner.Batching())
    owner.SendPrepared(name, Bound());
  else
    Step();
}

class PostgresDatabase : public Database {
 public:
  // At least one place is kept, since with a limit of 0 Take would wait until Close.
  PostgresDatabase(std::string url, int connections) : url(std::move(url)), limit(std::max(1, connections)) {}
  ~PostgresDatabase() override { Close(); }

  void Open(const std::vector<Migration>& migrations) {
    // The first connection joins the pool only after migrating. If that throws, open is still 0
    // and the destructor's Close has nothing to wait for.
    auto first = std::make_unique<PostgresConnection>(url);
    ApplyMigrations(*first, migrations);
    std::lock_guard lock(mutex);
    open = 1;
    idle.push_back(std::move(first));
  }

  SqlDialect Dialect() const override { return SqlDialect::Postgres; }

  CallResult Write(Change change) override {
    std::unique_ptr<PostgresConnection> connection;
    try {
      connection = Take();
    } catch (const DbError& failure) {
      Engine::Log::Error(std::string("[LocalBackend] No database connection: ") + failure.what());
      return CallResult::Failure(WireErrorKind::ServiceUnavailable, "The database cannot be reached; nothing changed");
    }
    if (!connection) return CallResult::Failure(WireErrorKind::ServiceUnavailable, "The backend is shutting down");
    thread_local std::minstd_rand jitter(std::random_device{}());
    for (int attempt = 1;; ++attempt) {
      bool committing = false;
      try {
        connection->Begin("BEGIN");
        CallResult result = change(*connection);
        committing = true;
        connection->Commit();
        Give(std::move(connection));
        return result;
      } catch (const DbError& failure) {
        connection->RollBack();
        bool lost = connection->Broken();
        if (failure.kind == DbError::Kind::Conflict && !lost && attempt < MAX_ATTEMPTS) {
          // A short, random pause spreads the transactions that collided.
          std::this_thread::sleep_for(std::chrono::microseconds(jitter() % (200 * attempt) + 50));
          continue;
        }
        Engine::Log::Error(std::string("[LocalBackend] A change failed and was rolled back: ") + failure.what());
        Give(lost ? nullptr : std::move(connection));
        // A commit whose answer never came may have applied: say so rather than "nothing".
        if (lost && committing)
          return CallResult::Failure(WireErrorKind::InternalServerError,
                                     "The database did not confirm the change; repeat it with its idempotency key");
        return CallResult::Failure(WireErrorKind::InternalServerError, "The change could not be stored; nothing changed");
      } catch (...) {
        // Any other failure of the change rolls it back too, and the connection goes back to
        // the pool: a connection dropped here would never be counted out, and Close() would
        // wait for it for ever.
        connection->RollBack();
        Give(connection->Broken() ? nullptr : std::move(connection));
        throw;
      }
    }
  }

  void Read(const Reading& reading) override {
    auto connection = Take();
    if (!connection) throw DbError("the backend is shutting down");
    try {
      connection->Begin("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
      reading(*connection);
      connection->CommitUnawaited();
    } catch (...) {
      connection->RollBack();
      Give(connection->Broken() ? nullptr : std::move(connection));
      throw;
    }
    Give(std::move(connection));
  }

  void Close() override {
    std::unique_lock lock(mutex);
    // Set before waking the waiters, so those blocked in Take leave with null instead of opening a
    // new connection.
    closed = true;
    wake.notify_all();
    // Changes running on other threads finish first; their connections close as they return.
    wake.wait(lock, [this] { return open == static_cast<int>(idle.size()); });
    idle.clear();
    // With open at 0 and idle empty, a second Close, such as the destructor's, returns at once.
    open = 0;
  }

 private:
  static constexpr int MAX_ATTEMPTS = 30;

  // An idle connection, a new one while under the limit, else waits. Nothing once closed.
  std::unique_ptr<PostgresConnection> Take() {
    std::unique_lock lock(mutex);
    wake.wait(lock, [this] { return closed || !idle.empty() || open < limit; });
    // Checked before the idle list, so a closed pool hands out nothing even while connections are
    // idle.
    if (closed) return nullptr;
    if (!idle.empty()) {
      auto connection = std::move(idle.back());
      idle.pop_back();
      return connection;
    }
    // The place is reserved before unlocking. Connecting can be slow and must not block the pool,
    // yet with limit 4 and open 3 two threads cannot both connect.
    ++open;
    lock.unlock();
    try {
      return std::make_unique<PostgresConnection>(url);
    } catch (...) {
      lock.lock();
      // Hands the reserved place back and wakes the others: a waiter may try to connect, and Close
      // counts again.
      --open;
      wake.notify_all();
      throw;
    }
  }

  // Back to the pool; a lost connection (null) frees its place for a new one.
  void Give(std::unique_ptr<PostgresConnection> connection) {
    std::lock_guard lock(mutex);
    if (connection)
      idle.push_back(std::move(connection));
    else
      --open;
    // Take and Close wait on the same variable for different conditions, so waking a single thread
    // could pick one that cannot go on.
    wake.notify_all();
  }

  std::string url;
  int limit;
  // Guards idle, open and closed; url and limit do not change after construction.
  std::mutex mutex;
  std::condition_variable wake;
  std::vector<std::unique_ptr<PostgresConnection>> idle;
  int open = 0;  // connections made and not lost, idle or in use
  bool closed = false;
};

}  // namespace

std::unique_ptr<Database> OpenPostgresDatabase(const std::string& url, const std::vector<Migration>& migrations,
                                               int connections) {
  auto database = std::make_unique<PostgresDatabase>(url, connections);
  database->Open(migrations);
  return database;
}

std::unique_ptr<SqlConnection> OpenPostgresConnection(const std::string& url) {
  return std::make_unique<PostgresConnection>(url);
}

}  // namespace Server
