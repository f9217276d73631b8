// The single writer's queue on a real SQLite file: callers are answered only after the sync
// that makes their commit durable, a sync the disk refused is never answered as a success, and
// a change that throws (anything, not only a database error) fails alone.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "server/CommitQueue.h"
#include "tests/server/BackendTestSupport.h"

namespace {

using Server::CallResult;
using Server::SqlConnection;

std::unique_ptr<SqlConnection> OpenWithTable(const std::filesystem::path& file) {
  auto connection = Server::OpenSqliteReadWrite(file);
  connection->Exec("CREATE TABLE IF NOT EXISTS rows(id INTEGER PRIMARY KEY)");
  return connection;
}

int64_t RowCount(const std::filesystem::path& file) {
  return Server::OpenSqliteReadOnly(file)->QueryInt("SELECT COUNT(*) FROM rows", -1);
}

CallResult Insert(SqlConnection& db, int id) {
  db.Execute("INSERT INTO rows(id) VALUES (?1)", id);
  return CallResult::Success({{"id", id}});
}

// A sync that waits to be let go, so the test can look at the caller while it runs.
class HeldSync {
 public:
  explicit HeldSync(bool outcome) : outcome(outcome) {}
  bool operator()() {
    std::unique_lock lock(mutex);
    entered = true;
    changed.notify_all();
    changed.wait(lock, [this] { return released; });
    return outcome;
  }
  void WaitUntilEntered() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return entered; });
  }
  void Release() {
    std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  }

 private:
  bool outcome;
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false, released = false;
};

TEST(CommitQueue, ACallerIsAnsweredAfterTheSyncAndOnlyASucceededSyncIsASuccess) {
  for (bool durable : {true, false}) {
    SCOPED_TRACE(durable ? "the sync succeeds" : "the disk refuses the sync");
    ServerTest::TempDir dir;
    auto file = dir.Path() / "queue.sqlite";
    auto connection = OpenWithTable(file);
    HeldSync sync(durable);
    Server::CommitQueue queue(*connection, [&] { return sync(); });
    queue.Start();
    auto answer = std::async(std::launch::async, [&] { return queue.Run([](SqlConnection& db) { return Insert(db, 1); }); });
    sync.WaitUntilEntered();
    // Committed (a reader sees the row) but not yet durable: the caller still waits.
    EXPECT_EQ(RowCount(file), 1);
    EXPECT_NE(answer.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    sync.Release();
    CallResult result = answer.get();
    if (durable) {
      EXPECT_TRUE(result.Ok());
    } else {
      ASSERT_FALSE(result.Ok());
      EXPECT_EQ(result.error->kind, Server::WireErrorKind::InternalServerError);
      EXPECT_NE(result.error->message.find("idempotency key"), std::string::npos) << result.error->message;
    }
    queue.Stop();
  }
}

TEST(CommitQueue, AChangeThatThrowsFailsAloneAndLeavesNothingBehind) {
  ServerTest::TempDir dir;
  auto file = dir.Path() / "queue.sqlite";
  auto connection = OpenWithTable(file);
  std::atomic<int> syncs{0};
  Server::CommitQueue queue(*connection, [&] { return ++syncs, true; });
  queue.Start();
  // Many changes at once, so that the failing ones share transactions with the others.
  constexpr int CHANGES = 64;
  std::vector<std::future<CallResult>> answers;
  for (int i = 0; i < CHANGES; ++i)
    answers.push_back(std::async(std::launch::async, [&queue, i] {
      return queue.Run([i](SqlConnection& db) -> CallResult {
        Insert(db, i);
        if (i % 16 == 3) throw std::runtime_error("not a database error");
        if (i % 16 == 7) throw Server::DbError("a database error");
        return CallResult::Success({{"id", i}});
      });
    }));
  int failed = 0;
  for (int i = 0; i < CHANGES; ++i) {
    CallResult result = answers[static_cast<size_t>(i)].get();
    bool throws = i % 16 == 3 || i % 16 == 7;
    EXPECT_EQ(result.Ok(), !throws) << i;
    if (!result.Ok()) {
      ++failed;
      EXPECT_EQ(result.error->kind, Server::WireErrorKind::InternalServerError);
    }
  }
  // The writer went on: a later change is stored, and only the failing ones are missing.
  EXPECT_TRUE(queue.Run([](SqlConnection& db) { return Insert(db, 1000); }).Ok());
  queue.Stop();
  EXPECT_EQ(RowCount(file), CHANGES - failed + 1);
  auto reader = Server::OpenSqliteReadOnly(file);
  EXPECT_EQ(reader->QueryInt("SELECT COUNT(*) FROM rows WHERE id % 16 IN (3, 7)", -1), 0);
  EXPECT_GT(syncs.load(), 0);
}

}  // namespace
