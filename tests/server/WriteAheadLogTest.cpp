// The store's write-ahead log under a steady stream of changes, on a real SQLite file. The
// log starts over only when a write finds all of it copied into the database; with changes
// arriving all the time a background checkpoint never sees that, and the log used to grow by
// the size of every page written (gigabytes within minutes under load).

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "server/SqlDatabase.h"
#include "tests/server/BackendTestSupport.h"

namespace {

using Server::CallResult;
using Server::SqlConnection;

const std::vector<Server::Migration>& RowsSchema() {
  static const std::vector<Server::Migration> schema = {
      {1, "CREATE TABLE rows(id INTEGER PRIMARY KEY, payload TEXT NOT NULL)"}};
  return schema;
}

TEST(WriteAheadLog, StaysBoundedWhileChangesNeverStopAndReadersRead) {
  ServerTest::TempDir dir;
  auto file = dir.Path() / "store.sqlite";
  auto database = Server::OpenSqliteDatabase(file, RowsSchema());

  // About 200 MiB of pages in all: far past the bound, and every change arrives while others
  // wait, so the writer never runs out of work.
  constexpr int WRITERS = 16;
  constexpr int CHANGES_PER_WRITER = 3000;
  const std::string payload(3000, 'x');  // about one page a row
  std::atomic<bool> writing{true};
  std::atomic<int> failures{0};
  std::thread reader([&] {
    while (writing)
      database->Read([](SqlConnection& db) { db.QueryInt("SELECT MAX(id) FROM rows", 0); });
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < WRITERS; ++w)
    writers.emplace_back([&, w] {
      for (int i = 0; i < CHANGES_PER_WRITER; ++i) {
        CallResult result = database->Write([&](SqlConnection& db) {
          db.Execute("INSERT INTO rows(id, payload) VALUES (?1, ?2)", int64_t{w} * CHANGES_PER_WRITER + i, payload);
          return CallResult::Success({});
        });
        if (!result.Ok()) ++failures;
      }
    });
  for (auto& writer : writers) writer.join();
  writing = false;
  reader.join();
  EXPECT_EQ(failures, 0);

  // The log's file shrinks only to its kept size of 64 MiB, when it starts over; unbounded,
  // it ends at least there. Bounded, it stays near 16 MiB of frames plus the batches that
  // ran while a reader's snapshot held the start over back (about 30 MiB here).
  auto wal = std::filesystem::path(file.string() + "-wal");
  ASSERT_TRUE(std::filesystem::exists(wal));
  EXPECT_LT(std::filesystem::file_size(wal), uintmax_t{48} << 20);

  database->Close();
  EXPECT_EQ(Server::OpenSqliteReadOnly(file)->QueryInt("SELECT COUNT(*) FROM rows", -1),
            int64_t{WRITERS} * CHANGES_PER_WRITER);
}

}  // namespace
