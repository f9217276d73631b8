// The SQLite side of the store layer: one file in write-ahead-log mode, every change on the
// CommitQueue's single writer (group commit: many changes share one synced commit, which is
// what keeps a change's latency low under load), reads on a pool of read-only connections that
// see only committed data and never block the writer, and checkpoints on a thread of their own.

#include <sqlite3.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/runtime/Log.h"
#include "server/CommitQueue.h"
#include "server/Sqlite.h"

namespace Server {
namespace {

class SqliteKeptStatement : public SqlStatement {
 public:
  explicit SqliteKeptStatement(SqliteStatement statement) : statement(std::move(statement)) {}
  void Bind(int index, int64_t value) override { statement.Bind(index, value); }
  void Bind(int index, std::string_view text) override { statement.Bind(index, text); }
  void BindBlob(int index, std::string_view bytes) override { statement.BindBlob(index, bytes); }
  void BindNull(int index) override { statement.BindNull(index); }
  bool Step() override { return statement.Step(); }
  void Reset() override { statement.Reset(); }
  int64_t ColumnInt(int column) const override { return statement.ColumnInt(column); }
  std::string ColumnText(int column) const override { return statement.ColumnText(column); }
  std::string ColumnBlob(int column) const override { return statement.ColumnBlob(column); }
  bool ColumnIsNull(int column) const override { return statement.ColumnIsNull(column); }

 private:
  SqliteStatement statement;
};

class SqliteSqlConnection : public SqlConnection {
 public:
  SqliteSqlConnection(const std::filesystem::path& file, bool create, bool readOnly) {
    connection.Open(file, create, readOnly);
  }
  ~SqliteSqlConnection() override { ForgetStatements(); }
  SqlDialect Dialect() const override { return SqlDialect::Sqlite; }
  void Exec(std::string_view sql) override { connection.Exec(sql); }
  void Serialize(std::string_view) override {}
  SqliteConnection& Raw() { return connection; }

 protected:
  std::unique_ptr<SqlStatement> Prepare(std::string_view sql) override {
    return std::make_unique<SqliteKeptStatement>(connection.Prepare(sql));
  }

 private:
  SqliteConnection connection;
};

class SqliteDatabase : public Database {
 public:
  explicit SqliteDatabase(std::filesystem::path file) : file(std::move(file)) {}
  ~SqliteDatabase() override { Close(); }

  void Open(const std::vector<Migration>& migrations) {
    writer = std::make_unique<SqliteSqlConnection>(file, true, false);
    // A new, empty file is set up (WAL switch and schema) without syncs: until a first real
    // commit there is nothing to lose, the next open sets an empty file up again, and that
    // first commit's sync makes the log written before it durable with it.
    bool fresh = writer->QueryInt("PRAGMA page_count", -1) == 0;
    if (fresh) writer->Exec("PRAGMA synchronous=OFF");
    if (writer->QueryText("PRAGMA journal_mode=WAL") != "wal")
      throw SqliteError("the database " + file.string() + " cannot use write-ahead logging");
    // Checkpoints run on a thread of their own (below): run by the writer, one would hold up
    // every change of the batch that happens to trigger it.
    writer->Exec("PRAGMA wal_autocheckpoint=0");
    ApplyMigrations(*writer, migrations);
    // FULL: in WAL mode every commit is synced to disk before it returns, and before a
    // reader can see it.
    writer->Exec("PRAGMA synchronous=FULL");
    // Every change touches a few pages of its own player (index leaves of the ledger and of
    // the idempotent answers): with SQLite's 2 MiB default the writer kept reading back pages
    // it had just written. The cache holds only pages used, so a small store stays small.
    writer->Exec("PRAGMA cache_size=-32768");
    // A log that grew once (before the bound below held) shrinks back at its next restart.
    writer->Exec("PRAGMA journal_size_limit=" + std::to_string(WAL_KEPT_BYTES));
    sqlite3_wal_hook(writer->Raw().Handle(), &SqliteDatabase::CountLogFrames, this);
    ReturnReader(TakeReader());  // fails early if the file cannot be read
    commits = std::make_unique<CommitQueue>(*writer);
    commits->SetBetweenBatches([this] { BoundTheLog(); });
    commits->Start();
    StartCheckpoints();
  }

  SqlDialect Dialect() const override { return SqlDialect::Sqlite; }

  CallResult Write(Change change) override {
    if (!commits) return CallResult::Failure(WireErrorKind::ServiceUnavailable, "The backend is shutting down");
    return commits->Run(std::move(change));
  }

  void Read(const Reading& reading) override {
    auto reader = TakeReader();
    try {
      reader->Execute("BEGIN");
      reading(*reader);
      reader->Execute("COMMIT");
    } catch (...) {
      try {
        reader->Execute("ROLLBACK");
      } catch (const DbError&) {
      }
      ReturnReader(std::move(reader));
      throw;
    }
    ReturnReader(std::move(reader));
  }

  void Close() override {
    StopCheckpoints();
    if (commits) commits->Stop();
    commits.reset();
    {
      std::lock_guard lock(readersMutex);
      idleReaders.clear();
    }
    writer.reset();
  }

 private:
  std::unique_ptr<SqliteSqlConnection> TakeReader() {
    {
      std::lock_guard lock(readersMutex);
      if (!idleReaders.empty()) {
        auto reader = std::move(idleReaders.back());
        idleReaders.pop_back();
        return reader;
      }
    }
    return std::make_unique<SqliteSqlConnection>(file, false, true);
  }

  void ReturnReader(std::unique_ptr<SqliteSqlConnection> reader) {
    std::lock_guard lock(readersMutex);
    idleReaders.push_back(std::move(reader));
  }

  // Called by SQLite on the writer's thread after each commit.
  static int CountLogFrames(void* self, sqlite3*, const char*, int frames) {
    auto& database = *static_cast<SqliteDatabase*>(self);
    database.logFrames = frames;
    // Half way to the bound the background checkpoint starts a round at once, so that the
    // writer finds little left to copy when it gets there.
    if (frames >= WAL_RESTART_FRAMES / 2) database.WantCheckpoint();
    return SQLITE_OK;
  }

  // The log starts again from its beginning only at a write that finds every frame of it
  // copied into the database. Under a steady stream of changes the background checkpoint
  // never sees that (the writer appends while it copies), and the log grew without end: over
  // a gigabyte in seconds, with every page lookup and append slower for it. So past a bound the
  // writer copies the rest itself between two batches, when nothing is appended, and its next
  // batch starts the log over. PASSIVE: a reader still using old frames makes it copy less
  // and try again after the next batch; it never waits.
  void BoundTheLog() {
    if (logFrames < WAL_RESTART_FRAMES) return;
    sqlite3_wal_checkpoint_v2(writer->Raw().Handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  }

  // Copies committed pages from the write-ahead log into the database about once a second,
  // and at once when the log is half way to its bound.
  // PASSIVE never waits for (or blocks) the writer and the readers; what it cannot copy yet
  // is copied by a later round.
  void StartCheckpoints() {
    std::lock_guard lock(checkpointMutex);
    checkpointStopping = false;
    checkpointer = std::thread([this] {
      SqliteConnection connection;
      try {
        connection.Open(file, false, false);
        connection.Exec("PRAGMA synchronous=FULL");
      } catch (const SqliteError& failure) {
        Engine::Log::Warning(std::string("[LocalBackend] No background checkpoints: ") + failure.what());
        return;
      }
      std::unique_lock lock(checkpointMutex);
      for (;;) {
        checkpointWake.wait_for(lock, std::chrono::seconds(1), [this] { return checkpointStopping || checkpointWanted; });
        if (checkpointStopping) return;
        checkpointWanted = false;
        lock.unlock();
        sqlite3_wal_checkpoint_v2(connection.Handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        lock.lock();
      }
    });
  }

  void WantCheckpoint() {
    {
      std::lock_guard lock(checkpointMutex);
      if (checkpointWanted) return;
      checkpointWanted = true;
    }
    checkpointWake.notify_one();
  }

  void StopCheckpoints() {
    {
      std::lock_guard lock(checkpointMutex);
      if (!checkpointer.joinable()) return;
      checkpointStopping = true;
    }
    checkpointWake.notify_all();
    checkpointer.join();
  }

  static constexpr int WAL_RESTART_FRAMES = 4096;  // 16 MiB of 4 KiB pages
  static constexpr int64_t WAL_KEPT_BYTES = 64 << 20;

  std::filesystem::path file;
  std::unique_ptr<SqliteSqlConnection> writer;
  int logFrames = 0;  // frames in the log after the last commit; the writer's thread only
  std::unique_ptr<CommitQueue> commits;

  std::mutex readersMutex;
  std::vector<std::unique_ptr<SqliteSqlConnection>> idleReaders;

  std::mutex checkpointMutex;
  std::condition_variable checkpointWake;
  bool checkpointStopping = false;
  bool checkpointWanted = false;
  std::thread checkpointer;
};

}  // namespace

std::unique_ptr<Database> OpenSqliteDatabase(const std::filesystem::path& file,
                                             const std::vector<Migration>& migrations) {
  auto database = std::make_unique<SqliteDatabase>(file);
  database->Open(migrations);
  return database;
}

std::unique_ptr<SqlConnection> OpenSqliteReadOnly(const std::filesystem::path& file) {
  return std::make_unique<SqliteSqlConnection>(file, false, true);
}

std::unique_ptr<SqlConnection> OpenSqliteReadWrite(const std::filesystem::path& file) {
  auto connection = std::make_unique<SqliteSqlConnection>(file, true, false);
  if (connection->QueryText("PRAGMA journal_mode=WAL") != "wal")
    throw SqliteError("the database " + file.string() + " cannot use write-ahead logging");
  return connection;
}

}  // namespace Server
