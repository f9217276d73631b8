// Coins earned are never lost: credits made while the backend cannot be reached reach it
// exactly once when it is back, while the game runs and across a restart of the game.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include "economy/MyPlayfabAPI.h"
#include "platform/runtime/Log.h"
#include "tests/economy/account/AccountTestSupport.h"

namespace {

using AccountTest::GameWithBackend;

constexpr double STEP = 0.1;  // seconds of the manual clock per frame in these tests

class CreditDeliveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game.StartBackend();
    game.StartGame();
    ASSERT_TRUE(game.LogIn());
  }
  // Runs frames of STEP seconds until `seconds` have passed.
  void Run(double seconds) { game.Frames(static_cast<int>(seconds / STEP + 0.5), STEP); }

  GameWithBackend game;
};

TEST_F(CreditDeliveryTest, ACreditMadeWhileTheBackendIsDownIsRetriedWithBackoffAndArrivesOnce) {
  game.StopBackend();
  Engine::LogCapture capture;
  game.Api().IncrementVirtualCurrency("CO", 50, MyPlayfabAPI::SOURCE_LEVEL);
  ASSERT_EQ(game.Api().Outbox().Size(), 1u);

  // Attempts at about 0, 1, 3 and 7 seconds: the wait doubles after every failure.
  Run(0.5);
  EXPECT_EQ(capture.Count("not delivered yet"), 1);
  Run(1.0);
  EXPECT_EQ(capture.Count("not delivered yet"), 2);
  Run(2.0);
  EXPECT_EQ(capture.Count("not delivered yet"), 3);
  Run(4.0);
  EXPECT_EQ(capture.Count("not delivered yet"), 4);
  EXPECT_EQ(game.Api().CoinsBalance(), 0) << "the label shows only what the backend returned";
  EXPECT_EQ(game.LabelText(), "0");
  EXPECT_EQ(game.Api().Outbox().Size(), 1u);

  game.StartBackend();
  Run(10.0);  // the next attempt is 8 s after the last one
  EXPECT_TRUE(game.Api().Outbox().Empty());
  EXPECT_EQ(game.LedgerRows(), 1);
  EXPECT_EQ(game.LedgerSum(), 50);
  EXPECT_EQ(game.Api().CoinsBalance(), 50);
  Run(3.0);
  EXPECT_EQ(game.LabelText(), "50");
  Run(130.0);
  EXPECT_EQ(game.LedgerRows(), 1) << "never sent again";
}

TEST_F(CreditDeliveryTest, CreditsWaitingWhenTheGameEndsAreDeliveredOnceAfterTheNextStart) {
  game.StopBackend();
  game.Api().IncrementVirtualCurrency("CO", 40, MyPlayfabAPI::SOURCE_LEVEL);
  game.Api().IncrementVirtualCurrency("CO", 300, MyPlayfabAPI::SOURCE_WHEEL);
  game.Api().IncrementVirtualCurrency("RS", 100);
  Run(2.0);
  game.StopGame();

  {
    // What is on disk: the real preference file, opened again as the next start will.
    auto reopened = Engine::PreferenceStore::Open(game.PreferenceFile());
    auto stored = nlohmann::json::parse(reopened->GetString(CoinOutbox::OUTBOX_KEY));
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0]["amount"], 40);
    EXPECT_EQ(stored[0]["source"], "level");
    EXPECT_EQ(stored[1]["source"], "wheel");
    EXPECT_EQ(stored[2]["currency"], "RS");
  }

  game.StartBackend();
  game.StartGame();
  EXPECT_EQ(game.Api().Outbox().Size(), 3u);
  ASSERT_TRUE(game.LogIn());
  game.Settle();
  game.Frames(5);
  EXPECT_TRUE(game.Api().Outbox().Empty());
  EXPECT_EQ(game.LedgerRows(), 3);
  EXPECT_EQ(game.LedgerSum("CO"), 340);
  EXPECT_EQ(game.LedgerSum("RS"), 100);
  EXPECT_EQ(game.Api().CoinsBalance(), 340);

  game.StopGame();
  game.StartGame();
  ASSERT_TRUE(game.LogIn());
  game.Settle();
  EXPECT_EQ(game.LedgerRows(), 3) << "a third start sends nothing again";
}

TEST_F(CreditDeliveryTest, ACreditTheBackendAppliedButWhoseAnswerWasLostIsAppliedOnce) {
  game.StopBackend();
  game.Api().IncrementVirtualCurrency("CO", 60, MyPlayfabAPI::SOURCE_LEVEL);
  Run(0.5);
  ASSERT_EQ(game.Api().Outbox().Size(), 1u);
  std::string key = game.Api().Outbox().Entries()[0].idempotencyKey;

  // The backend got the credit and applied it, but the game never heard back: the same
  // request, from the same device, reaches the backend on another connection.
  game.StartBackend();
  ServerTest::Player sameDevice(game.Port(), "4F2A1", game.Api().androidId);
  ASSERT_EQ(sameDevice.Login().status, 200);
  ASSERT_EQ(sameDevice.Grant(60, "level", key).status, 200);
  ASSERT_EQ(game.LedgerRows(), 1);

  Run(5.0);  // the game's own retry
  EXPECT_TRUE(game.Api().Outbox().Empty());
  EXPECT_EQ(game.LedgerRows(), 1);
  EXPECT_EQ(game.LedgerSum(), 60);
  EXPECT_EQ(game.Api().CoinsBalance(), 60);
}

TEST_F(CreditDeliveryTest, ACreditRefusedForALostSessionLogsInAgainQuietlyAndArrives) {
  // The backend forgets every session (as when tickets expire).
  game.StopBackend();
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((game.BackendDataDir() / "backend.sqlite").string().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DELETE FROM sessions", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  game.StartBackend();
  Engine::LogCapture capture;
  game.Api().IncrementVirtualCurrency("CO", 70, MyPlayfabAPI::SOURCE_LEVEL);
  Run(3.0);
  EXPECT_TRUE(capture.Contains("waits for a new login"));
  EXPECT_TRUE(game.Api().Outbox().Empty());
  EXPECT_EQ(game.LedgerSum(), 70);
  EXPECT_EQ(game.Api().CoinsBalance(), 70);
  EXPECT_EQ(game.Runtime().ActiveScene().Name(), "Game") << "the quiet login does not reload the scene";
}

TEST_F(CreditDeliveryTest, ARateLimitAnswerIsRetriedNotDropped) {
  // 20 grants a minute: the 21st and later wait and are sent again, none is dropped.
  Engine::LogCapture capture;
  for (int i = 0; i < 22; ++i) game.Api().IncrementVirtualCurrency("CO", 1, MyPlayfabAPI::SOURCE_LEVEL);
  Run(3.0);
  EXPECT_EQ(game.LedgerSum(), 20);
  EXPECT_EQ(game.Api().Outbox().Size(), 2u);
  EXPECT_FALSE(capture.Contains("dropped"));
  EXPECT_TRUE(capture.Contains("APIClientRequestRateLimitExceeded"));
}

}  // namespace
