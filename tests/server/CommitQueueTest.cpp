// The single writer's queue on a real SQLite file: a change that throws (anything, not only a
// database error) fails alone, and the writer goes on.

#include <gtest/gtest.h>

#include <future>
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

TEST(CommitQueue, AChangeThatThrowsFailsAloneAndLeavesNothingBehind) {
  ServerTest::TempDir dir;
  auto file = dir.Path() / "queue.sqlite";
  auto connection = OpenWithTable(file);
  Server::CommitQueue queue(*connection);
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
}

}  // namespace
