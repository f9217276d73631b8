// The backend account and the coin label against the real local backend on loopback.
#include "economy/MyPlayfabAPI.h"

#include <gtest/gtest.h>

#include "platform/device/Device.h"
#include "platform/net/HttpService.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Log.h"
#include "tests/economy/account/AccountTestSupport.h"

namespace {

using AccountTest::GameWithBackend;

// Each test gets a backend and a game that has started but not logged in, so tests call LogIn
// themselves or check what happens without it.
class MyPlayfabAPITest : public ::testing::Test {
 protected:
  void SetUp() override {
    game.StartBackend();
    game.StartGame();
  }
  // Credits `amount` coins from `source` and lets the answer and its count finish.
  void Earn(int amount, const char* source) {
    game.Api().IncrementVirtualCurrency("CO", amount, source);
    game.Settle();
    // The frames let the label's count run out, so a test that follows with another change starts
    // from a label at rest.
    game.Frames(130);
  }
  // Takes the backend's answer now, between frames. Within a frame the answer may be read
  // before or after the label's turn, depending on how fast loopback answered, so a test
  // that checks the label's first frame must not leave that to chance.
  void AnswerBetweenFrames() { Engine::HttpService::Of(game.Runtime()).Client().WaitAll(10.0); }
  GameWithBackend game;
};

// The id is read after the restart but before the second login, so at that point it can only come
// from what the first run stored. The second login must then return the same id, which ties the
// account to the device.
TEST_F(MyPlayfabAPITest, LoginStoresThePlayerIdAndOpensTheGameSceneAndLaterStartsUseTheSameAccount) {
  EXPECT_EQ(game.Api().GetTitleId(), "4F2A1") << "written on the first frame";
  EXPECT_EQ(game.Api().GetPlayfabId(), "") << "nothing before the first login";
  ASSERT_TRUE(game.LogIn());
  std::string playFabId = game.Api().GetPlayfabId();
  EXPECT_FALSE(playFabId.empty());
  EXPECT_EQ(game.Api().androidId, Engine::Device::AndroidId());
  EXPECT_EQ(game.Api().androidId.size(), 16u);

  game.StopGame();
  game.StartGame();
  EXPECT_EQ(game.Api().GetPlayfabId(), playFabId) << "kept across runs";
  ASSERT_TRUE(game.LogIn());
  EXPECT_EQ(game.Api().GetPlayfabId(), playFabId) << "the same device logs into the same account";
}

TEST_F(MyPlayfabAPITest, AFailedLoginLeavesThePlayerWhereHeIsAndSaysSo) {
  // The game is already running when the backend stops, so the login attempt itself is what fails.
  game.StopBackend();
  int failures = 0;
  game.Api().onLoginFailed.Subscribe([&](const PlayFab::PlayFabError&) { ++failures; });
  game.Api().Login();
  game.Frames(3);
  // Exactly one report is expected over the three frames: the failure is neither swallowed nor
  // announced twice.
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(game.Runtime().ActiveScene().Name(), "StartScene");
  EXPECT_EQ(game.Api().GetPlayfabId(), "");
}

TEST_F(MyPlayfabAPITest, AddingFiftyWhenTheBackendThenHolds1250CountsFrom1200To1250) {
  ASSERT_TRUE(game.LogIn());
  // Brings the account to its starting balance; the assertions after it stop the test if the later
  // numbers would have no basis.
  Earn(1200, MyPlayfabAPI::SOURCE_BIG_REWARD);
  ASSERT_EQ(game.Api().CoinsBalance(), 1200);
  ASSERT_EQ(game.LabelText(), "1200");

  game.Api().IncrementVirtualCurrency("CO", 50, MyPlayfabAPI::SOURCE_LEVEL);
  EXPECT_EQ(game.Api().CoinsBalance(), 1200) << "the cached balance waits for the answer";
  // The answer is taken without running a frame, so the new balance of 1250 and the label still at
  // 1200 can be checked side by side.
  AnswerBetweenFrames();
  EXPECT_EQ(game.Api().CoinsBalance(), 1250);
  EXPECT_EQ(game.Api().PreviousCoinBalance(), 1200);
  EXPECT_EQ(game.LabelText(), "1200") << "the count starts at the old balance";
  game.Frames(61);
  // The midpoint is 1225. The bounds leave 15 coins on either side because the exact frame values
  // are checked in the label's own tests.
  int halfWay = std::stoi(game.LabelText());
  EXPECT_GT(halfWay, 1210);
  EXPECT_LT(halfWay, 1240);
  game.Frames(65);
  EXPECT_EQ(game.LabelText(), "1250");
  // The backend's ledger has to agree with the label: 1200 + 50.
  EXPECT_EQ(game.LedgerSum(), 1250);
}

// The answer carries the balance after the debit, 1000 - 300 = 700, while the previous balance
// stays at 1000 as the start of the downward count.
TEST_F(MyPlayfabAPITest, Subtracting300AnsweredWith700CountsDownFrom1000) {
  ASSERT_TRUE(game.LogIn());
  Earn(1000, MyPlayfabAPI::SOURCE_BIG_REWARD);
  game.Api().DecrementVirtualCurrency("CO", 300);
  AnswerBetweenFrames();
  EXPECT_EQ(game.Api().CoinsBalance(), 700);
  EXPECT_EQ(game.Api().PreviousCoinBalance(), 1000);
  EXPECT_EQ(game.LabelText(), "1000");
  game.Frames(61);
  int halfWay = std::stoi(game.LabelText());
  EXPECT_LT(halfWay, 1000);
  EXPECT_GT(halfWay, 700);
  game.Frames(65);
  EXPECT_EQ(game.LabelText(), "700");
}

// 300 is asked of a balance of 100. The ledger sum has to stay at 100 as well, which rules out a
// partial debit.
TEST_F(MyPlayfabAPITest, ADebitTheBalanceCannotCoverChangesNothing) {
  ASSERT_TRUE(game.LogIn());
  Earn(100, MyPlayfabAPI::SOURCE_WHEEL);
  game.Api().DecrementVirtualCurrency("CO", 300);
  game.Settle();
  game.Frames(5);
  EXPECT_EQ(game.Api().CoinsBalance(), 100);
  EXPECT_EQ(game.LabelText(), "100");
  EXPECT_EQ(game.LedgerSum(), 100);
}

// After the restart the cache holds 0 while the backend holds 300. A label that counted would
// start from 0, so 300 right after the fetch shows that the count was skipped.
TEST_F(MyPlayfabAPITest, AnInventoryFetchSetsTheLabelAtOnceAndReadsTheRatingMarker) {
  ASSERT_TRUE(game.LogIn());
  Earn(300, MyPlayfabAPI::SOURCE_WHEEL);
  game.StopGame();
  game.StartGame();
  ASSERT_TRUE(game.LogIn());
  EXPECT_EQ(game.Api().CoinsBalance(), 0) << "the cache starts at 0 on each run";
  int loaded = 0;
  game.Api().onUserInventoryLoaded.Subscribe([&] { ++loaded; });
  game.Api().GetUserInventoryData();
  game.Frame();
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(game.Api().CoinsBalance(), 300);
  EXPECT_EQ(game.Api().ratingScreenCount, 0);
  EXPECT_EQ(game.LabelText(), "300") << "no count: the fetched balance at once";
  // Watching 130 more frames catches a count that was started anyway and would overwrite the label
  // later.
  for (int i = 0; i < 130; ++i) {
    game.Frame();
    ASSERT_EQ(game.LabelText(), "300") << "frame " << i;
  }
}

TEST_F(MyPlayfabAPITest, TheRatingMarkerChangesNothingVisibleUntilTheNextInventoryFetch) {
  ASSERT_TRUE(game.LogIn());
  Earn(200, MyPlayfabAPI::SOURCE_WHEEL);
  // The marker is credited without a source, unlike the coin credits, and the backend accepts it
  // at this amount.
  game.Api().IncrementVirtualCurrency("RS", 100);
  game.Settle();
  game.Frames(10);
  EXPECT_EQ(game.Api().CoinsBalance(), 200);
  EXPECT_EQ(game.Api().ratingScreenCount, 0);
  EXPECT_EQ(game.LabelText(), "200");
  EXPECT_EQ(game.LedgerSum("RS"), 100) << "the backend has it";
  EXPECT_TRUE(game.Api().Outbox().Empty());
  // The ledger already holds the 100, but the client's field changes only with this fetch; the
  // coin label keeps its 200.
  game.Api().GetUserInventoryData();
  game.Frame();
  EXPECT_EQ(game.Api().ratingScreenCount, 100);
  EXPECT_EQ(game.LabelText(), "200");
}

// The extra component sits on an object of its own, so the test can tell removal of the component
// from removal of the object.
TEST_F(MyPlayfabAPITest, ASecondInstanceRemovesItselfAndTheFirstKeepsItsBalances) {
  ASSERT_TRUE(game.LogIn());
  Earn(150, MyPlayfabAPI::SOURCE_WHEEL);
  MyPlayfabAPI* first = MyPlayfabAPI::instance;
  Engine::GameObject* other = Engine::GameObject::Create("AnotherBackendClient");
  MyPlayfabAPI* second = other->AddComponent<MyPlayfabAPI>();
  EXPECT_NE(second, first);
  // Removal is checked after two frames. From here on `second` may point to a destroyed component
  // and is not used again.
  game.Frames(2);
  EXPECT_EQ(MyPlayfabAPI::instance, first);
  EXPECT_EQ(other->GetComponent<MyPlayfabAPI>(), nullptr) << "the component went";
  EXPECT_NE(game.Runtime().Find("AnotherBackendClient"), nullptr) << "its object stays";
  EXPECT_EQ(first->CoinsBalance(), 150);
  // The first one survived the scene change to the game scene.
  EXPECT_EQ(first->gameObject().GetScene(), &game.Runtime().PersistentScene());
}

// `name` only labels a failing case; the other three fields are the arguments of the credit call.
struct RefusedCredit {
  const char* name;
  const char* currency;
  int amount;
  const char* source;
};

// The cases cover an amount above the cap of a known source, an ordinary amount with an empty or
// unknown source, and a marker amount above its own cap. A refusal is final: the entry must leave
// the outbox and not wait for a retry.
TEST_F(MyPlayfabAPITest, CreditsThePolicyRefusesAreDroppedWithALogLine) {
  ASSERT_TRUE(game.LogIn());
  const RefusedCredit cases[] = {
      {"over the per-grant cap", "CO", 5000, MyPlayfabAPI::SOURCE_LEVEL},
      {"no source", "CO", 10, ""},
      {"unknown source", "CO", 10, "jackpot"},
      {"marker over its cap", "RS", 500, ""},
  };
  for (const RefusedCredit& c : cases) {
    // A new capture for each case keeps the log line of one refusal from satisfying the check of
    // the next.
    Engine::LogCapture capture;
    game.Api().IncrementVirtualCurrency(c.currency, c.amount, c.source);
    game.Settle();
    EXPECT_TRUE(capture.Contains("refused by the backend, dropped")) << c.name;
    EXPECT_TRUE(game.Api().Outbox().Empty()) << c.name;
  }
  game.Frames(200);  // nothing comes back later either
  // Rows are counted and not summed, because entries that cancel each other out would also sum to
  // 0.
  EXPECT_EQ(game.LedgerRows(), 0);
  EXPECT_EQ(game.Api().CoinsBalance(), 0);
}

TEST_F(MyPlayfabAPITest, TheRatingRewardIsPaidOnceAndTheSecondIsDropped) {
  ASSERT_TRUE(game.LogIn());
  game.Api().IncrementVirtualCurrency("CO", 500, MyPlayfabAPI::SOURCE_RATING);
  game.Settle();
  // The capture begins after the first reward has settled, so the refusal found in it belongs to
  // the second. Paid twice, the sum would be 1000.
  Engine::LogCapture capture;
  game.Api().IncrementVirtualCurrency("CO", 500, MyPlayfabAPI::SOURCE_RATING);
  game.Settle();
  EXPECT_TRUE(capture.Contains("refused by the backend, dropped"));
  EXPECT_EQ(game.LedgerSum(), 500);
  EXPECT_EQ(game.Api().CoinsBalance(), 500);
}

// Zero and negative amounts are turned away inside the call itself: both log lines and the empty
// outbox are checked before Settle gives the backend a chance to answer.
TEST_F(MyPlayfabAPITest, NonPositiveCreditsAreNotStoredOrSent) {
  ASSERT_TRUE(game.LogIn());
  Engine::LogCapture capture;
  game.Api().IncrementVirtualCurrency("CO", 0, MyPlayfabAPI::SOURCE_LEVEL);
  game.Api().IncrementVirtualCurrency("CO", -40, MyPlayfabAPI::SOURCE_LEVEL);
  EXPECT_EQ(capture.Count("only positive amounts are credited"), 2);
  EXPECT_TRUE(game.Api().Outbox().Empty());
  game.Settle();
  EXPECT_EQ(game.LedgerRows(), 0);
}

}  // namespace
