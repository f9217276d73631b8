// The schema's numbered steps: a run that fails part-way leaves the database at the version
// it had, and a database newer than the backend is refused without being touched.

#include <gtest/gtest.h>

#include "server/BackendStore.h"
#include "server/SqlDatabase.h"
#include "tests/server/BackendTestSupport.h"

using namespace ServerTest;

namespace {

// Appends the extra steps after the backend's own, so callers number theirs from Latest() + 1
// upward to keep the versions ascending.
std::vector<Server::Migration> WithSteps(std::vector<Server::Migration> extra) {
  auto steps = Server::BackendMigrations();
  steps.insert(steps.end(), extra.begin(), extra.end());
  return steps;
}

// Takes the version of the last step in the list, so it holds the newest version only while the
// list stays in ascending order.
int Latest() { return Server::BackendMigrations().back().version; }

// sqlite_master is SQLite's own schema table, so this check works on SQLite files only.
bool HasTable(Server::SqlConnection& db, const std::string& table) {
  return db.QueryInt("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?1", 0, table) == 1;
}

}  // namespace

TEST(StoreMigrations, AFailingStepLeavesTheDatabaseAtItsVersion) {
  TempDir dir;
  auto file = dir.Path() / "backend.sqlite";
  // Brings the file to Latest() and closes it, so the failing run below starts from an existing,
  // complete database.
  Server::OpenSqliteDatabase(file, Server::BackendMigrations())->Close();

  // The first extra step is valid and the second names a missing table, so the failure comes after
  // one step has already worked.
  auto broken = WithSteps({{Latest() + 1, "CREATE TABLE extra(id BIGINT PRIMARY KEY)"},
                           {Latest() + 2, "INSERT INTO no_such_table VALUES (1)"}});
  EXPECT_THROW(Server::OpenSqliteDatabase(file, broken), Server::DbError);
  {
    // The read-only open is given no steps, so looking at the file cannot migrate it.
    auto db = Server::OpenSqliteReadOnly(file);
    EXPECT_EQ(Server::SchemaVersion(*db), Latest());
    EXPECT_FALSE(HasTable(*db, "extra"));  // the step before the failing one was rolled back too
  }
  // Mended, the same steps apply in one go.
  auto mended = WithSteps({{Latest() + 1, "CREATE TABLE extra(id BIGINT PRIMARY KEY)"},
                           {Latest() + 2, "INSERT INTO extra(id) VALUES (1)"}});
  // The numbers are those of the failed run: had its first step been kept, the table would already
  // exist here.
  Server::OpenSqliteDatabase(file, mended)->Close();
  auto db = Server::OpenSqliteReadOnly(file);
  EXPECT_EQ(Server::SchemaVersion(*db), Latest() + 2);
  EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM extra", -1), 1);
}

TEST(StoreMigrations, ADatabaseNewerThanTheBackendIsRefusedAndLeftAsItIs) {
  TempDir dir;
  // Plays the part of a newer backend by leaving the file one version ahead of
  // BackendMigrations().
  Server::OpenSqliteDatabase(dir.Path() / "backend.sqlite",
                             WithSteps({{Latest() + 1, "CREATE TABLE extra(id BIGINT PRIMARY KEY)"}}))
      ->Close();

  std::string error;
  auto title = Server::TitleConfig::Parse(RelaxedTitle(), error);
  ASSERT_TRUE(title) << error;
  Server::BackendStore store(dir.Path(), *title);
  ASSERT_FALSE(store.Open(error));
  EXPECT_NE(error.find("schema version " + std::to_string(Latest() + 1) + ", this backend knows " +
                       std::to_string(Latest())),
            std::string::npos)
      << error;
  auto db = Server::OpenSqliteReadOnly(dir.Path() / "backend.sqlite");
  EXPECT_EQ(Server::SchemaVersion(*db), Latest() + 1);
  EXPECT_TRUE(HasTable(*db, "extra"));
}
