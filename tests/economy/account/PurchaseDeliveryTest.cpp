// A purchase is bought only when the backend says so, and exactly once: it goes through the
// same durable outbox as the credits, with its idempotency key, in line behind the credits
// earned before it; a lost answer is asked again, a restart sends it again, and a refusal
// changes nothing.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "economy/MyPlayfabAPI.h"
#include "tests/economy/account/AccountTestSupport.h"

namespace {

using AccountTest::GameWithBackend;

constexpr double STEP = 0.1;

class PurchaseDeliveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game.StartBackend();
    game.StartGame();
    ASSERT_TRUE(game.LogIn());
    Listen();
  }
  void Listen() {
    game.Api().onPurchaseAnswered.Subscribe(
        [this](const MyPlayfabAPI::PurchaseAnswer& answer) { answers.push_back(answer); });
  }
  void Run(double seconds) { game.Frames(static_cast<int>(seconds / STEP + 0.5), STEP); }
  void Earn(int coins) {
    game.Api().IncrementVirtualCurrency("CO", coins, MyPlayfabAPI::SOURCE_BIG_REWARD);
    game.Settle();
  }
  std::vector<std::string> Owned() {
    std::vector<std::string> ids;
    for (const auto& item : game.Api().InventoryItems()) ids.push_back(item.ItemId);
    return ids;
  }
  int64_t PurchaseRows() {
    ServerTest::Player sameDevice(game.Port(), "4F2A1", game.Api().androidId);
    EXPECT_EQ(sameDevice.Login().status, 200);
    return static_cast<int64_t>(sameDevice.Call("GetUserInventory", nlohmann::json::object())
                                    .Data()
                                    .at("Inventory")
                                    .size());
  }

  GameWithBackend game;
  std::vector<MyPlayfabAPI::PurchaseAnswer> answers;
};

TEST_F(PurchaseDeliveryTest, TheBackendsAnswerDecidesBoughtOrRefused) {
  Earn(250);
  struct Case {
    const char* item;
    int price;
    bool bought;
    bool insufficientFunds;
    int balanceAfter;
  };
  const Case cases[] = {
      {"ball_mint", 100, true, false, 150},   // bought at the price shown
      {"ball_coral", 100, false, false, 150}, // the second classic skin costs 150: refused, nothing changes
      {"ball_coral", 150, true, false, 0},    // the balance exactly equal to the price buys
      {"fx_sparks", 100, false, true, 0},     // too few coins
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.item) + " at " + std::to_string(c.price));
    answers.clear();
    std::string key = game.Api().PurchaseItem("shop", c.item, c.price);
    ASSERT_FALSE(key.empty());
    EXPECT_TRUE(answers.empty()) << "nothing is decided before the backend answers";
    game.Settle();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].idempotencyKey, key);
    EXPECT_EQ(answers[0].itemId, c.item);
    EXPECT_EQ(answers[0].bought, c.bought) << answers[0].error.GenerateErrorReport();
    EXPECT_EQ(answers[0].insufficientFunds, c.insufficientFunds);
    EXPECT_EQ(game.Api().CreditStatus(key),
              c.bought ? MyPlayfabAPI::CreditOutcome::Applied : MyPlayfabAPI::CreditOutcome::Refused);
    EXPECT_EQ(game.Api().CoinsBalance(), c.balanceAfter) << "the balance shown is the backend's";
    EXPECT_TRUE(game.Api().Outbox().Empty());
  }
  EXPECT_EQ(Owned(), (std::vector<std::string>{"ball_mint", "ball_coral"}));
  EXPECT_EQ(game.LedgerSum(), 0);
  EXPECT_EQ(game.LedgerRows(), 3);  // one grant, two purchases
}

TEST_F(PurchaseDeliveryTest, APurchaseWhoseAnswerWasLostIsChargedOnceAndAnsweredOnce) {
  Earn(100);
  game.StopBackend();
  std::string key = game.Api().PurchaseItem("shop", "fx_bubbles", 100);
  Run(0.5);
  ASSERT_EQ(game.Api().Outbox().Size(), 1u);
  EXPECT_TRUE(answers.empty()) << "a failed attempt is not an answer";

  // The backend got the purchase and applied it, but the game never heard back: the same
  // request, from the same device, reached it on another connection.
  game.StartBackend();
  ServerTest::Player sameDevice(game.Port(), "4F2A1", game.Api().androidId);
  ASSERT_EQ(sameDevice.Login().status, 200);
  nlohmann::json request = {{"ItemId", "fx_bubbles"},
                            {"Price", 100},
                            {"VirtualCurrency", "CO"},
                            {"CatalogVersion", "shop"},
                            {"CustomTags", {{"IdempotencyKey", key}}}};
  ASSERT_EQ(sameDevice.Call("PurchaseItem", request).status, 200);

  Run(5.0);  // the game's own retry
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(answers[0].bought);
  EXPECT_TRUE(game.Api().Outbox().Empty());
  EXPECT_EQ(game.LedgerSum(), 0);
  EXPECT_EQ(PurchaseRows(), 1) << "one item, charged once";
  EXPECT_EQ(game.Api().CoinsBalance(), 0);
}

TEST_F(PurchaseDeliveryTest, APurchaseWaitingWhenTheGameEndsIsSentAfterTheNextStartBehindEarlierCredits) {
  game.StopBackend();
  // The coins the purchase needs are still on their way too: they go first.
  game.Api().IncrementVirtualCurrency("CO", 200, MyPlayfabAPI::SOURCE_WHEEL);
  game.Api().PurchaseItem("shop", "fx_fireworks", 200);
  Run(2.0);
  game.StopGame();

  {
    auto reopened = Engine::PreferenceStore::Open(game.PreferenceFile());
    auto stored = nlohmann::json::parse(reopened->GetString(CoinOutbox::OUTBOX_KEY));
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_FALSE(stored[0].contains("item"));
    EXPECT_EQ(stored[1]["item"], "fx_fireworks");
    EXPECT_EQ(stored[1]["catalog"], "shop");
    EXPECT_EQ(stored[1]["amount"], 200);
  }

  game.StartBackend();
  game.StartGame();
  answers.clear();
  Listen();
  ASSERT_TRUE(game.LogIn());
  game.Settle();
  game.Frames(5);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(answers[0].bought) << answers[0].error.GenerateErrorReport();
  EXPECT_TRUE(game.Api().Outbox().Empty());
  EXPECT_EQ(game.LedgerSum(), 0);
  EXPECT_EQ(PurchaseRows(), 1);

  game.StopGame();
  game.StartGame();
  ASSERT_TRUE(game.LogIn());
  game.Settle();
  EXPECT_EQ(PurchaseRows(), 1) << "a third start buys nothing again";
}

}  // namespace
