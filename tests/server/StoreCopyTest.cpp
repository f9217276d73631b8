// `ringfall-backend copy` moves a SQLite store into PostgreSQL: a PostgreSQL node then serves
// the same players as the file did (their tickets, balances, items, ledgers and stored
// idempotent answers and the title data, which replaces what the new database held), new
// changes go on after the copied ones, and a second copy into the filled database is refused
// without changing it.

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/server/BackendTestSupport.h"
#include "tests/server/ProcessSupport.h"

using namespace ServerTest;

TEST(StoreCopy, APostgresNodeServesTheFilesPlayersAfterTheCopy) {
  TempDir dir;
  auto titleFile = WriteTitle(dir.Path(), RelaxedTitle());
  std::string titleId = RelaxedTitle().at("titleId");
  auto file = dir.Path() / "sqlite";
  std::ofstream(dir.Path() / "title-data.json") << R"({"AppLatestVersion": "1.0.0"})";  // taken in by the file
  nlohmann::json granted, inventory;
  std::string ticket, playFabId;
  {
    ServeProcess sqlite({"--data-dir", file.string(), "--title", titleFile.string()});
    ASSERT_FALSE(sqlite.Url().empty());
    Player player(sqlite.Port(), titleId, "moving-device");
    ASSERT_EQ(player.Login().status, 200);
    ticket = player.ticket;
    playFabId = player.playFabId;
    for (int i = 0; i < 6; ++i) ASSERT_EQ(player.Grant(2499, "bigreward").status, 200);
    Answer grant = player.Grant(40, "level", "grant-key");
    ASSERT_EQ(grant.status, 200);
    granted = grant.Data();
    Answer buy = player.Call("PurchaseItem", {{"ItemId", "1 USD"}, {"VirtualCurrency", "CO"}, {"Price", 15000}});
    ASSERT_EQ(buy.status, 200) << buy.raw;
    inventory = player.Call("GetUserInventory", nlohmann::json::object()).Data();
    EXPECT_EQ(sqlite.Terminate(), 0);
  }
  auto ledger = RunBackendCommand({"ledger", playFabId, "--data-dir", file.string()});
  ASSERT_EQ(ledger.exitCode, 0) << ledger.err;

  auto target = StoreArgs(dir.Path() / "postgres");
  // The new database has title data of its own already (taken in and set by an operator).
  auto early = RunBackendCommand({"title-data", "set", "AppLatestVersion", "0.1", target[0], target[1]});
  ASSERT_EQ(early.exitCode, 0) << early.err;
  auto copy = RunBackendCommand({"copy", "--data-dir", file.string(), target[0], target[1]});
  ASSERT_EQ(copy.exitCode, 0) << copy.err;
  EXPECT_NE(copy.out.find("ledger"), std::string::npos) << copy.out;

  auto onPostgres = RunBackendCommand({"ledger", playFabId, target[0], target[1]});
  EXPECT_EQ(onPostgres.exitCode, 0) << onPostgres.err;
  EXPECT_EQ(onPostgres.out, ledger.out);

  ServeProcess postgres({target[0], target[1], "--title", titleFile.string()});
  ASSERT_FALSE(postgres.Url().empty());
  Player moved(postgres.Port(), titleId, "moving-device");
  moved.ticket = ticket;  // the session made on the file goes on
  EXPECT_EQ(moved.Call("GetUserInventory", nlohmann::json::object()).Data(), inventory);
  EXPECT_EQ(moved.Call("GetTitleData", nlohmann::json::object()).Data().at("Data"),
            (nlohmann::json{{"AppLatestVersion", "1.0.0"}}));
  Answer repeat = moved.Grant(40, "level", "grant-key");
  ASSERT_EQ(repeat.status, 200) << repeat.raw;
  EXPECT_EQ(repeat.Data(), granted);
  Answer next = moved.Grant(7, "level");  // a new ledger row after the copied ones
  ASSERT_EQ(next.status, 200) << next.raw;
  EXPECT_EQ(next.Data().at("Balance"), 6 * 2499 + 40 - 15000 + 7);
  EXPECT_EQ(moved.Balance(), LedgerSum(dir.Path() / "postgres", playFabId, "CO"));
  EXPECT_EQ(postgres.Terminate(), 0);

  auto again = RunBackendCommand({"copy", "--data-dir", file.string(), target[0], target[1]});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.err.find("already holds 1 accounts"), std::string::npos) << again.err;
  int64_t copiedRows = std::count(ledger.out.begin(), ledger.out.end(), '\n') - 1;  // less the heading
  EXPECT_EQ(LedgerRows(dir.Path() / "postgres", playFabId), copiedRows + 1);
}
