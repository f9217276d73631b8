// Abuse limits and idempotency answers live in the database with the ledger: the per-minute
// grant window holds across a SIGKILL and a restart, and a key repeated with another request
// is refused by name without changing anything.

#include <sqlite3.h>

#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/BackendStore.h"
#include "tests/server/BackendTestSupport.h"
#include "tests/server/ProcessSupport.h"

using namespace ServerTest;

namespace {
nlohmann::json TitleWithRate(int perMinute) {
  auto title = RelaxedTitle();
  title["economyPolicy"]["maxGrantsPerMinute"] = perMinute;
  return title;
}
}  // namespace

TEST(DurableLimits, ThePerMinuteLimitHoldsAcrossSigkillAndRestart) {
  TempDir dir;
  auto title = TitleWithRate(3);
  auto titleFile = WriteTitle(dir.Path(), title);
  auto args = StoreArgs(dir.Path() / "data");
  args.insert(args.end(), {"--title", titleFile.string()});
  std::string ticket;
  {
    ServeProcess server(args);
    ASSERT_FALSE(server.Url().empty());
    Player player(server.Port(), title.at("titleId"), "rate-device");
    ASSERT_EQ(player.Login().status, 200);
    ticket = player.ticket;
    // Three grants use up the limit of 3, and the fourth is refused while the first process still
    // lives; the refusal after the restart must then come from what that process stored.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(player.Grant(5, "level").status, 200) << i;
    EXPECT_EQ(player.Grant(5, "level").Error(), "APIClientRequestRateLimitExceeded");
    // SIGKILL cannot be caught, so the process gets no chance to write anything on its way out:
    // what was not stored by now is lost.
    server.Kill();
  }
  ServeProcess restarted(args);
  ASSERT_FALSE(restarted.Url().empty());
  Player player(restarted.Port(), title.at("titleId"), "rate-device");
  // There is no second login: the ticket from the killed process must still be accepted, or the
  // answer below would refuse the ticket and not the rate.
  player.ticket = ticket;
  // This holds while less than a minute has passed since the first grant, so the restart has to be
  // quicker than that.
  Answer after = player.Grant(5, "level");
  EXPECT_EQ(after.status, 429) << after.raw;
  EXPECT_EQ(after.Error(), "APIClientRequestRateLimitExceeded");
  EXPECT_EQ(player.Balance(), 15);
  EXPECT_EQ(restarted.Terminate(), 0);
}

TEST(DurableLimits, TheWindowSlidesOnTheStoreClockAcrossReopening) {
  TempDir dir;
  std::string error;
  auto title = Server::TitleConfig::Parse(TitleWithRate(2), error);
  ASSERT_TRUE(title) << error;
  std::atomic<int64_t> now{1'700'000'000'000};
  auto clock = [&] { return now.load(); };
  std::string id;
  // Reads id by reference, so it works only after the login below has filled it, and then for both
  // stores in turn. It sends no idempotency key, so each call is a new grant and not a repeat.
  auto grant = [&](Server::BackendStore& store) {
    return store.ChangeCurrency({id, "CO", 1, false, std::string("level"), std::nullopt, ""});
  };
  {
    Server::BackendStore store(TestStore(dir.Path()), *title, clock);
    ASSERT_TRUE(store.Open(error)) << error;
    id = store.Login(Server::IdentityKind::CustomId, "window", true).data.at("PlayFabId");
    EXPECT_TRUE(grant(store).Ok());
    now += 30'000;
    EXPECT_TRUE(grant(store).Ok());
    EXPECT_FALSE(grant(store).Ok());  // refused grants do not count either
    store.Close();
  }
  Server::BackendStore reopened(TestStore(dir.Path()), *title, clock);
  ASSERT_TRUE(reopened.Open(error)) << error;
  now += 29'000;  // 59 s after the first grant: still two in the window
  auto refused = grant(reopened);
  ASSERT_FALSE(refused.Ok());
  EXPECT_EQ(refused.error->kind, Server::WireErrorKind::APIClientRequestRateLimitExceeded);
  now += 1'001;  // the first grant left the window; the second and the refusal did not count twice
  EXPECT_TRUE(grant(reopened).Ok());
  // At 60.001 s the window holds the grant of 30 s and the one just made, which is the limit of 2
  // again.
  EXPECT_FALSE(grant(reopened).Ok());
  reopened.Close();
}

// The window counts whole seconds: exact at a second's edge, and where the minute's edge falls
// inside a second, that second's earlier grants count until its last one leaves.
TEST(DurableLimits, TheWindowsEdgesOnTheStoreClock) {
  TempDir dir;
  std::string error;
  auto title = Server::TitleConfig::Parse(TitleWithRate(2), error);
  ASSERT_TRUE(title) << error;
  std::atomic<int64_t> now{0};
  Server::BackendStore store(TestStore(dir.Path()), *title, [&] { return now.load(); });
  ASSERT_TRUE(store.Open(error)) << error;

  struct Grant {
    int64_t atMs;  // after the case's whole second
    const char* currency = "CO";
  };
  struct Case {
    const char* name;
    std::vector<Grant> grants;
    int64_t askAtMs;
    bool allowed;
  };
  // In the first case the edge of the minute falls on the first grant, which still counts. In the
  // third, asked at 60,500, the grant at 0 is older than a minute, but it shares its second with
  // the one at 999, so both count and the limit of 2 refuses; at 61,000 the edge has passed 999
  // and both leave together.
  const Case cases[] = {
      {"a grant exactly a minute old still counts", {{0}, {10'000}}, 60'000, false},
      {"a millisecond later it has left", {{0}, {10'000}}, 60'001, true},
      {"the edge inside a second keeps its earlier grant", {{0}, {999}}, 60'500, false},
      {"until the second's last grant is older than a minute", {{0}, {999}}, 60'999, false},
      {"then both have left", {{0}, {999}}, 61'000, true},
      {"two grants in one millisecond", {{500}, {500}}, 501, false},
      {"a marker grant counts in the same window", {{0, "RS"}, {20'000}}, 40'000, false},
      {"grants stamped later than a clock set back count", {{30'000}, {31'000}}, 5'000, false},
  };
  int64_t caseStart = 1'700'000'000'000;
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Moves on by 1,000 whole seconds, so each case starts on the edge of a second, as its offsets
    // assume.
    caseStart += 1'000'000;
    // Each case has a new player, so that no grant of an earlier case is in its window.
    std::string id = store.Login(Server::IdentityKind::CustomId, "edge-" + std::to_string(index++), true)
                         .data.at("PlayFabId");
    auto grant = [&](const char* currency) {
      bool coin = std::string(currency) == "CO";
      return store.ChangeCurrency(
          {id, currency, 1, false, coin ? std::optional<std::string>("level") : std::nullopt, std::nullopt, ""});
    };
    for (const Grant& g : c.grants) {
      now = caseStart + g.atMs;
      ASSERT_TRUE(grant(g.currency).Ok());
    }
    now = caseStart + c.askAtMs;
    auto asked = grant("CO");
    EXPECT_EQ(asked.Ok(), c.allowed);
    // A grant that was let through against the table has already failed the check above and has no
    // error to read.
    if (!c.allowed && asked.error) {
      EXPECT_EQ(asked.error->kind, Server::WireErrorKind::APIClientRequestRateLimitExceeded) << asked.error->message;
    }
  }
  store.Close();
}

// A store of the schema before the window was kept is upgraded with each player's grants of
// the minute before their latest one carried over.
TEST(DurableLimits, AStoreUpgradedInTheMiddleOfABurstStillHoldsTheLimit) {
  TempDir dir;
  const int64_t t = 1'700'000'000'000;
  {
    // Copies the steps up to the first one that names grant_windows and stops there, so that
    // whatever follows it is left out too and the store looks as it did just before that step.
    std::vector<Server::Migration> older;
    for (const Server::Migration& step : Server::BackendMigrations()) {
      if (std::string(step.sql).find("grant_windows") != std::string::npos) break;
      older.push_back(step);
    }
    auto location = TestStore(dir.Path());
    // Opened below BackendStore, with the short list of steps, because BackendStore would bring
    // the store up to date at once. The file name must be the one BackendStore looks for, or it
    // would not find these rows later.
    auto db = location.postgresUrl.empty()
                  ? Server::OpenSqliteDatabase(location.dataDir / Server::BackendStore::DATABASE_FILE, older)
                  : Server::OpenPostgresDatabase(location.postgresUrl, older, 1);
    auto written = db->Write([&](Server::SqlConnection& sql) {
      auto ledgerRow = [&](const char* player, int64_t atMs, const char* call, int64_t delta) {
        // ?3 is the delta and ?4 the call, the other way round from the lambda's parameters; the
        // arguments below follow the placeholders.
        sql.Execute(
            "INSERT INTO ledger(playfab_id, at_ms, currency, delta, balance_after, call, source, idempotency_key, "
            "item_id) VALUES (?1, ?2, 'CO', ?3, 100, ?4, 'level', NULL, '')",
            player, atMs, delta, call);
      };
      for (const char* player : {"burst", "calm"})
        sql.Execute("INSERT INTO accounts(playfab_id, created_ms) VALUES (?1, ?2)", player, t - 300'000);
      ledgerRow("burst", t - 200'000, "AddUserVirtualCurrency", 5);  // long before the burst
      for (int64_t at : {t - 50'000, t - 40'000, t - 30'000}) ledgerRow("burst", at, "AddUserVirtualCurrency", 5);
      ledgerRow("burst", t - 1'000, "SubtractUserVirtualCurrency", -5);  // spending is no grant
      ledgerRow("calm", t - 10'000, "AddUserVirtualCurrency", 5);
      return Server::CallResult::Success({});
    });
    ASSERT_TRUE(written.Ok()) << written.error->message;
    db->Close();
  }

  std::string error;
  auto title = Server::TitleConfig::Parse(TitleWithRate(3), error);
  ASSERT_TRUE(title) << error;
  std::atomic<int64_t> now{t};
  Server::BackendStore store(TestStore(dir.Path()), *title, [&] { return now.load(); });
  ASSERT_TRUE(store.Open(error)) << error;
  auto grant = [&](const char* player) {
    return store.ChangeCurrency({player, "CO", 1, false, std::string("level"), std::nullopt, ""}).Ok();
  };
  // The player burst brings three grants and is at the limit of 3 at once; calm brings one, so two
  // more pass and the third is refused.
  EXPECT_FALSE(grant("burst"));
  EXPECT_TRUE(grant("calm"));
  EXPECT_TRUE(grant("calm"));
  EXPECT_FALSE(grant("calm"));
  now = t + 10'001;  // the burst's first grant is a minute old, but the burst counts as one second
  // Counted one by one, two grants would be left (t - 40,000 and t - 30,000) and this would pass;
  // carried over as one, all three count until the last leaves.
  EXPECT_FALSE(grant("burst"));
  now = t + 30'001;  // the burst's last grant has left the window
  // The edge is now t - 29,999, one millisecond past the last grant. Had the spending at t - 1,000
  // been taken for the latest grant, the burst would still count here.
  EXPECT_TRUE(grant("burst"));
  store.Close();
}

TEST(DurableLimits, AMismatchedIdempotencyRepeatIsRefusedByNameAndChangesNothing) {
  RunningBackend server;
  Player player = server.NewPlayer("mismatch");
  Answer first = player.Grant(200, "survey", "key-7");
  ASSERT_EQ(first.status, 200) << first.raw;
  nlohmann::json buy = {{"ItemId", "50 RS"}, {"VirtualCurrency", "CO"}, {"Price", 15000},
                        {"CustomTags", {{"IdempotencyKey", "buy-1"}}}};
  // These seven grants and the 200 above make 17,693 coins, enough for the price of 15,000.
  for (int i = 0; i < 7; ++i) ASSERT_EQ(player.Grant(2499, "bigreward").status, 200);
  Answer bought = player.Call("PurchaseItem", buy);
  ASSERT_EQ(bought.status, 200) << bought.raw;
  // Taken after both keys have their stored answer and before the first mismatch, so a change
  // after this comes from the calls that should be refused.
  int64_t balance = player.Balance();
  int64_t rows = LedgerRows(server.DataDir(), player.playFabId);

  nlohmann::json otherItem = buy;
  otherItem["ItemId"] = "1 USD";
  struct Case {
    const char* name;
    const char* call;
    nlohmann::json request;
    const char* key;
  };
  // Each case sends a key that already has an answer, with a request that differs from the stored
  // one. The fourth and the last also send the key with another call, which shows that a player's
  // keys are not kept apart for each call.
  const Case cases[] = {
      {"another amount", "AddUserVirtualCurrency",
       {{"VirtualCurrency", "CO"}, {"Amount", 2000}, {"CustomTags", {{"GrantSource", "survey"}, {"IdempotencyKey", "key-7"}}}},
       "key-7"},
      {"another source", "AddUserVirtualCurrency",
       {{"VirtualCurrency", "CO"}, {"Amount", 200}, {"CustomTags", {{"GrantSource", "level"}, {"IdempotencyKey", "key-7"}}}},
       "key-7"},
      {"another currency", "AddUserVirtualCurrency",
       {{"VirtualCurrency", "RS"}, {"Amount", 1}, {"CustomTags", {{"IdempotencyKey", "key-7"}}}}, "key-7"},
      {"another call", "SubtractUserVirtualCurrency",
       {{"VirtualCurrency", "CO"}, {"Amount", 200}, {"CustomTags", {{"IdempotencyKey", "key-7"}}}}, "key-7"},
      {"another item", "PurchaseItem", otherItem, "buy-1"},
      {"a purchase key as a grant", "AddUserVirtualCurrency",
       {{"VirtualCurrency", "CO"}, {"Amount", 1}, {"CustomTags", {{"GrantSource", "level"}, {"IdempotencyKey", "buy-1"}}}},
       "buy-1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Answer answer = player.Call(c.call, c.request);
    EXPECT_EQ(answer.status, 400) << answer.raw;
    EXPECT_EQ(answer.Error(), "InvalidParams");
    EXPECT_NE(answer.body.value("errorMessage", "").find(c.key), std::string::npos) << answer.raw;
    EXPECT_TRUE(answer.body.at("errorDetails").contains("IdempotencyKey")) << answer.raw;
  }
  EXPECT_EQ(player.Balance(), balance);
  // The balance alone could hide two changes that cancel out, such as 200 added and 200 taken; the
  // row count shows them.
  EXPECT_EQ(LedgerRows(server.DataDir(), player.playFabId), rows);

  // The identical repeats still answer what was stored.
  EXPECT_EQ(player.Grant(200, "survey", "key-7").Data(), first.Data());
  EXPECT_EQ(player.Call("PurchaseItem", buy).Data(), bought.Data());
  // Applied again, the grant would have added 200 and the purchase taken 15,000.
  EXPECT_EQ(player.Balance(), balance);
}

TEST(DurableLimits, ADatabaseOfTheFirstSchemaIsUpgradedInPlace) {
  TempDir dir;
  std::string error;
  auto title = Server::TitleConfig::Parse(RelaxedTitle(), error);
  ASSERT_TRUE(title) << error;
  std::string id;
  nlohmann::json first;
  {
    // Given the plain directory and not TestStore(), because the steps below open the SQLite file
    // itself.
    Server::BackendStore store(dir.Path(), *title);
    ASSERT_TRUE(store.Open(error)) << error;
    id = store.Login(Server::IdentityKind::CustomId, "old", true).data.at("PlayFabId");
    auto grant = store.ChangeCurrency({id, "CO", 40, false, std::string("level"), std::string("old-key"), "{}"});
    ASSERT_TRUE(grant.Ok());
    first = grant.data;
    store.Close();
  }
  // Back to how the first schema stored it: none of the tables and columns later steps add,
  // version 1.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir.Path() / "backend.sqlite").c_str(), &db), SQLITE_OK);
  // Dropping the request column also drops what was stored there for old-key. With the version
  // back at 1, the next Open has the later steps to run again, on tables that already hold a
  // player and a grant.
  ASSERT_EQ(sqlite3_exec(db,
                         "ALTER TABLE idempotency DROP COLUMN request;"
                         "ALTER TABLE ledger DROP COLUMN proof;"
                         "ALTER TABLE balances DROP COLUMN proven;"
                         "ALTER TABLE inventory DROP COLUMN proven_coins;"
                         "ALTER TABLE payouts DROP COLUMN proven_coins;"
                         "DROP TABLE postbacks; DROP TABLE new_accounts; ALTER TABLE ledger DROP COLUMN note;"
                         "UPDATE meta SET value = '1' WHERE key = 'schema_version';",
                         nullptr, nullptr, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_close(db);

  Server::BackendStore store(dir.Path(), *title);
  ASSERT_TRUE(store.Open(error)) << error;
  // An answer stored before requests were kept still answers its repeat.
  auto repeat = store.ChangeCurrency({id, "CO", 40, false, std::string("level"), std::string("old-key"), "{\"x\":1}"});
  ASSERT_TRUE(repeat.Ok());
  // The repeat brings another request text than the first call. With none stored to compare it
  // with, the key is enough and the first answer comes back.
  EXPECT_EQ(repeat.data, first);
  store.Close();
}
