// Coins earned are never lost: credits made while the backend cannot be reached reach it
// exactly once when it is back, while the game runs and across a restart of the game.
#include <gtest/gtest.h>

#include <chrono>

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <nlohmann/json.hpp>

#include "economy/MyPlayfabAPI.h"
#include "platform/backend/PlayFabClient.h"
#include "platform/device/Device.h"
#include "platform/device/Toasts.h"
#include "platform/net/HttpService.h"
#include "platform/runtime/Log.h"
#include "tests/economy/LedgerRows.h"
#include "server/PostbackReceiver.h"
#include "tests/economy/account/AccountTestSupport.h"
#include "tests/economy/account/FullDisk.h"
#include "tests/platform/net/TestServers.h"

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

namespace {

nlohmann::json TitleWith(const std::function<void(nlohmann::json& policy)>& change) {
  nlohmann::json title = ServerTest::TitleWithoutWinProofs();
  change(title["economyPolicy"]);
  return title;
}

std::vector<std::string> ToastsSince(std::size_t from) {
  const auto& history = Engine::Toasts::History();
  return {history.begin() + static_cast<std::ptrdiff_t>(std::min(from, history.size())), history.end()};
}

bool AnyContains(const std::vector<std::string>& texts, const std::string& part) {
  return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

// A refusal for the source's daily limit keeps the credit for the next UTC day and says when it
// arrives; any other refusal of the policy drops it and says it was not credited.
TEST(CreditRefusals, ADailyLimitHoldsTheCreditForTomorrowOtherRefusalsSayNotCredited) {
  struct Case {
    const char* name;
    int amount;
    bool held;
    std::string toast;
  };
  const Case cases[] = {
      {"daily limit", 60, true, "coins will be credited in 1 h 0 min, when the new day begins (00:00 UTC)"},
      {"per-grant cap", 238, false, "Your 238 coins could not be credited"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    GameWithBackend game(TitleWith([](nlohmann::json& policy) { policy["grantSources"]["level"]["maxPerDay"] = 100; }));
    game.StartBackend();
    game.StartGame();
    ASSERT_TRUE(game.LogIn());
    // 23:00 UTC on the client's calendar, on whatever day the backend counts.
    std::int64_t utc = 100 * MyPlayfabAPI::SECONDS_PER_DAY + 23 * 3600;
    Engine::HttpService::Of(game.Runtime()).SetUtcClock([&utc] { return utc; });
    Engine::Toasts::Clear();
    game.Api().IncrementVirtualCurrency("CO", 60, MyPlayfabAPI::SOURCE_LEVEL);
    game.Settle();
    std::string key = game.Api().IncrementVirtualCurrency("CO", test.amount, MyPlayfabAPI::SOURCE_LEVEL);
    game.Settle();
    EXPECT_EQ(game.LedgerSum(), 60);
    auto toasts = ToastsSince(0);
    EXPECT_TRUE(AnyContains(toasts, test.toast)) << ::testing::PrintToString(toasts);
    EXPECT_FALSE(AnyContains(toasts, "Credited"));
    EXPECT_EQ(game.Api().CreditStatus(key), test.held ? MyPlayfabAPI::CreditOutcome::HeldForDailyLimit
                                                      : MyPlayfabAPI::CreditOutcome::Refused);
    EXPECT_EQ(game.Api().Outbox().Size(), test.held ? 1u : 0u);
    if (!test.held) continue;

    // Not sent again during the day, whatever the game does, nor after a restart.
    int64_t rows = game.LedgerRows();
    game.Frames(600, 0.5);
    game.StopGame();
    game.StartGame();
    Engine::HttpService::Of(game.Runtime()).SetUtcClock([&utc] { return utc; });
    ASSERT_TRUE(game.LogIn());
    game.Frames(20, 0.5);
    ASSERT_EQ(game.Api().Outbox().Size(), 1u);
    EXPECT_EQ(game.Api().Outbox().Entries()[0].heldUntilUtc, 101 * MyPlayfabAPI::SECONDS_PER_DAY);
    EXPECT_EQ(game.LedgerRows(), rows);
    // The next day begins (the backend's day is simulated by lifting its limit): it arrives.
    game.StopBackend();
    std::filesystem::remove(game.dir.Path() / "title" / "title.json");
    ServerTest::WriteTitle(game.dir.Path() / "title", ServerTest::TitleWithoutWinProofs());
    game.StartBackend();
    utc = 101 * MyPlayfabAPI::SECONDS_PER_DAY + 1;
    game.Frames(40, 0.5);
    EXPECT_TRUE(game.Api().Outbox().Empty());
    EXPECT_EQ(game.LedgerSum(), 120);
  }
}

}  // namespace

namespace {

// The answer to a credit was lost; while it waits for its resend the game spends coins; the
// resend is answered with the backend's stored (older) answer. The cache follows the backend.
TEST_F(CreditDeliveryTest, AResentCreditFetchesTheBalanceInsteadOfTrustingTheReplayedAnswer) {
  game.StopBackend();
  game.Api().IncrementVirtualCurrency("CO", 60, MyPlayfabAPI::SOURCE_LEVEL);
  Run(0.3);
  ASSERT_EQ(game.Api().Outbox().Size(), 1u);
  std::string key = game.Api().Outbox().Entries()[0].idempotencyKey;
  game.StartBackend();
  ServerTest::Player sameDevice(game.Port(), "4F2A1", game.Api().androidId);
  ASSERT_EQ(sameDevice.Login().status, 200);
  ASSERT_EQ(sameDevice.Grant(60, "level", key).status, 200);  // applied; its answer never came back

  game.Api().DecrementVirtualCurrency("CO", 50);  // the shop, before the resend
  game.Settle();
  ASSERT_EQ(game.Api().CoinsBalance(), 10);
  Run(3.0);  // the resend, answered with the stored answer (balance 60)
  EXPECT_TRUE(game.Api().Outbox().Empty());
  EXPECT_EQ(game.LedgerSum(), 10);
  EXPECT_EQ(game.Api().CoinsBalance(), 10) << "the replayed balance of 60 was adopted";
  Run(3.0);
  EXPECT_EQ(game.LabelText(), "10");
}

// A rate limit holds back the whole outbox, not one credit, and the backlog arrives in the
// order it was earned.
TEST(CreditRateLimit, PausesTheWholeOutboxAndDeliversInTheOrderEarned) {
  GameWithBackend game(TitleWith([](nlohmann::json& policy) { policy["maxGrantsPerMinute"] = 4; }));
  game.StartBackend();
  game.StartGame();
  ASSERT_TRUE(game.LogIn());
  Engine::LogCapture capture;
  for (int amount = 1; amount <= 12; ++amount) game.Api().IncrementVirtualCurrency("CO", amount, MyPlayfabAPI::SOURCE_LEVEL);
  game.Frames(600, 0.1);  // a minute (the backend's own minute has hardly begun)
  EXPECT_EQ(game.LedgerRows(), 4);
  const int refused = capture.Count("[PlayFab] AddUserVirtualCurrency failed: APIClientRequestRateLimitExceeded");
  EXPECT_GE(refused, 1);
  EXPECT_LE(refused, 8) << "refused requests in the first minute";

  game.StopBackend();
  std::filesystem::remove(game.dir.Path() / "title" / "title.json");
  ServerTest::WriteTitle(game.dir.Path() / "title", ServerTest::TitleWithoutWinProofs());
  game.StartBackend();
  game.Frames(1400, 0.1);
  EXPECT_TRUE(game.Api().Outbox().Empty());
  std::vector<int> order;
  for (const EconomyTest::LedgerRow& row : EconomyTest::Ledger(game.BackendDataDir(), game.Api().GetPlayfabId()))
    order.push_back(static_cast<int>(row.delta));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

// A full disk: the credit cannot be stored, goes out from memory all the same, and the player is
// told; with the backend away too, it waits in memory and reaches the disk once space is freed.
TEST(CreditFullDisk, ACreditThatCannotBeStoredIsSentFromMemoryAndThePlayerIsTold) {
  std::unique_ptr<FullDisk> full;  // outlives the game's store, which it serves
  GameWithBackend game;
  full = std::make_unique<FullDisk>(game.PreferenceFile().parent_path());
  FullDisk& disk = *full;
  game.StartBackend();
  game.StartGame();
  ASSERT_TRUE(game.LogIn());
  Engine::Toasts::Clear();
  disk.SetFull(true);
  game.Api().IncrementVirtualCurrency("CO", 50, MyPlayfabAPI::SOURCE_LEVEL);
  EXPECT_TRUE(AnyContains(ToastsSince(0), "storage is full: 50 coins are waiting until space is freed"))
      << ::testing::PrintToString(ToastsSince(0));
  game.Settle();
  EXPECT_EQ(game.LedgerSum(), 50) << "sent from memory at once";
  EXPECT_EQ(game.Api().CoinsBalance(), 50);

  game.StopBackend();
  game.Api().IncrementVirtualCurrency("CO", 70, MyPlayfabAPI::SOURCE_LEVEL);
  game.Frames(50, 0.1);
  EXPECT_FALSE(game.Api().Outbox().SavedToDisk());
  disk.SetFull(false);
  game.Frames(60, 0.1);  // the outbox is written again within a few seconds
  EXPECT_TRUE(game.Api().Outbox().SavedToDisk());
  game.StopGame();
  game.StartBackend();
  game.StartGame();
  ASSERT_TRUE(game.LogIn());
  game.Settle();
  game.Frames(5);
  EXPECT_EQ(game.LedgerSum(), 120);
  EXPECT_TRUE(game.Api().Outbox().Empty());
}

}  // namespace

namespace {

// The local backend does not say how long to hold off; a PlayFab-speaking stand-in does, in a
// Retry-After header or in PlayFab's retryAfterSeconds. The whole outbox waits that long.
TEST(CreditRateLimit, HonoursTheServersRetryAfter) {
  struct Case {
    const char* name;
    std::string header;  // Retry-After value; empty: none
    std::string field;   // retryAfterSeconds in the error body; empty: none
    double seconds;
  };
  const Case cases[] = {{"header", "30", "", 30.0}, {"body", "", "12", 12.0}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::mutex mutex;
    int grants = 0;
    TestServers::LocalHttpServer standIn;
    standIn.server.Post("/Client/LoginWithAndroidDeviceID", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(R"({"code":200,"status":"OK","data":{"PlayFabId":"P1","SessionTicket":"T","NewlyCreated":false}})",
                           "application/json");
    });
    standIn.server.Post("/Client/AddUserVirtualCurrency", [&](const httplib::Request&, httplib::Response& response) {
      std::lock_guard lock(mutex);
      if (++grants == 1) {
        response.status = 429;
        if (!test.header.empty()) response.set_header("Retry-After", test.header);
        std::string extra = test.field.empty() ? "" : ",\"retryAfterSeconds\":" + test.field;
        response.set_content(R"({"code":429,"status":"TooManyRequests","error":"APIClientRequestRateLimitExceeded",)"
                             R"("errorCode":1199,"errorMessage":"slow down")" + extra + "}",
                             "application/json");
        return;
      }
      response.set_content(R"({"code":200,"status":"OK","data":{"PlayFabId":"P1","VirtualCurrency":"CO","BalanceChange":5,"Balance":5}})",
                           "application/json");
    });
    standIn.Start();
    auto count = [&] {
      std::lock_guard lock(mutex);
      return grants;
    };

    GameWithBackend game;
    game.StartBackend();
    game.StartGame();
    game.Api().Client().SetBaseUrl(standIn.Url(""));
    ASSERT_TRUE(game.LogIn());
    game.Api().IncrementVirtualCurrency("CO", 5, MyPlayfabAPI::SOURCE_LEVEL);
    game.Settle();
    ASSERT_EQ(count(), 1);
    game.Api().IncrementVirtualCurrency("CO", 6, MyPlayfabAPI::SOURCE_LEVEL);  // waits too
    game.Frames(static_cast<int>((test.seconds - 0.5) / 0.1), 0.1);
    EXPECT_EQ(count(), 1) << "sent during the pause the server asked for";
    game.Frames(20, 0.1);
    EXPECT_EQ(count(), 3);
    EXPECT_TRUE(game.Api().Outbox().Empty());
  }
}

// A survey credit that reaches the backend before its provider's postback waits for it, held
// apart so the credits behind it go on, and is paid once the postback came; one whose postback
// never comes is dropped in the end, saying so.
TEST(CreditRefusals, ASurveyCreditWaitsForItsPostbackAndOneThatNeverComesIsDropped) {
  nlohmann::json title = ServerTest::TitleWithoutWinProofs();
  title["postbacks"] = ServerTest::ShippedTitle().at("postbacks");
  GameWithBackend game(title);
  game.postbackSecret = "the providers' shared secret";
  game.StartBackend();
  game.StartGame();
  ASSERT_TRUE(game.LogIn());
  std::int64_t utc = 100 * MyPlayfabAPI::SECONDS_PER_DAY;
  Engine::HttpService::Of(game.Runtime()).SetUtcClock([&utc] { return utc; });
  Engine::Toasts::Clear();

  const std::string late = game.Api().IncrementVirtualCurrency("CO", 120, "survey", "tx-late");
  const std::string never = game.Api().IncrementVirtualCurrency("CO", 80, "survey", "tx-never");
  game.Api().IncrementVirtualCurrency("CO", 10, MyPlayfabAPI::SOURCE_LEVEL);
  game.Settle();
  EXPECT_EQ(game.LedgerSum(), 10) << "the level's coins did not wait behind the survey's";
  ASSERT_EQ(game.Api().Outbox().Size(), 2u);
  EXPECT_EQ(game.Api().Outbox().Find(late)->heldUntilUtc, utc + MyPlayfabAPI::POSTBACK_FIRST_WAIT_SECONDS);
  // The player hears the coins are on their way.
  EXPECT_EQ(game.Api().CreditStatus(late), MyPlayfabAPI::CreditOutcome::Waiting);

  // The provider's server posts it back.
  const std::string player = game.Store().GetString(MyPlayfabAPI::PLAYFAB_ID_KEY);
  const std::string query =
      "tx_id=tx-late&user_id=" + player + "&reward=120&provider=pollfish&ts=" +
      std::to_string(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                         .count());
  httplib::Client provider("127.0.0.1", game.Port());
  auto posted = provider.Get("/postback/survey?" + query + "&sig=" + Server::PostbackReceiver::Sign(game.postbackSecret, query));
  ASSERT_TRUE(posted);
  ASSERT_EQ(posted->status, 200) << posted->body;
  utc += MyPlayfabAPI::POSTBACK_FIRST_WAIT_SECONDS;
  game.Frames(10, 0.5);
  EXPECT_EQ(game.LedgerSum(), 130);
  EXPECT_EQ(game.Api().CreditStatus(late), MyPlayfabAPI::CreditOutcome::Applied);

  // The other one's postback never comes: it waits about a day, then it is dropped.
  for (int wait = 0; wait <= MyPlayfabAPI::POSTBACK_WAITS && !game.Api().Outbox().Empty(); ++wait) {
    utc += MyPlayfabAPI::POSTBACK_MAX_WAIT_SECONDS;
    game.Frames(4, 0.5);
  }
  EXPECT_TRUE(game.Api().Outbox().Empty());
  EXPECT_EQ(game.Api().CreditStatus(never), MyPlayfabAPI::CreditOutcome::Refused);
  EXPECT_TRUE(AnyContains(ToastsSince(0), "80")) << ::testing::PrintToString(ToastsSince(0));
  EXPECT_EQ(game.LedgerSum(), 130);
}

// The game's login names the machine it runs on (hashed), so the backend counts the accounts
// one machine makes whatever device id a re-install gives it.
TEST(CreditRefusals, TheLoginNamesTheMachineForTheLimitOnNewAccounts) {
  GameWithBackend game;
  game.StartBackend();
  game.StartGame();
  ASSERT_TRUE(game.LogIn());
  const std::string identity = Engine::Device::HardwareIdentity();
  auto db = ServerTest::OpenTestStore(game.BackendDataDir());
  auto rows = db->Query("SELECT device_hash FROM new_accounts");
  ASSERT_TRUE(rows.Step());
  EXPECT_EQ(rows.Text(0).empty(), identity.empty());
  EXPECT_FALSE(rows.Step()) << "one account, one row";
}

}  // namespace
