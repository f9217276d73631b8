// Every reward reaches the backend once, with its grant source: the game scene's panels as the
// app builds them, the backend client logged into a local backend on loopback.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "EconomyScene.h"
#include "economy/BigRewardScript.h"
#include "economy/CurrencyManager.h"
#include "economy/FortuneWheelManager.h"
#include "monetization/AdsScript.h"
#include "monetization/ShopScript.h"
#include "platform/ads/StandInAdNetwork.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"

using EconomySceneTest::LedgerRow;
using EconomySceneTest::SeedFor;
using EconomySceneTest::World;

namespace {

// Wins `level` with the reward page the seed picks and returns the controller.
MyGameControllerScript& WinLevel(World& world, int level, bool wheel) {
  auto& c = world.Controller();
  c.GetCurrentLevel(level);
  Engine::Random::InitState(SeedFor(wheel));
  c.WinLevelFunction();
  world.Seconds(1.6);
  return c;
}

TEST(Credits, LevelCoinsAreCreditedOnceWithTheirSource) {
  World world;
  ASSERT_TRUE(world.ConnectBackend());
  auto& c = WinLevel(world, 1, false);
  ASSERT_TRUE(c.DefaultWinCoinRewardSetupGameObject->ActiveInHierarchy());
  int amount = c.LevelCompleteCoins;
  EXPECT_GE(amount, 10);
  EXPECT_LE(amount, 21);
  c.WinScreenCoinsCollectButton->onClick.Invoke();
  c.WinScreenCoinsCollectButton->onClick.Invoke();  // a second press on the inert button
  ASSERT_TRUE(world.Delivered());
  EXPECT_EQ(world.LedgerOfPlayer(), (std::vector<LedgerRow>{{"CO", amount, "level"}}));
  EXPECT_EQ(world.api->CoinsBalance(), amount);
}

TEST(Credits, MultipliedLevelCoinsAreCreditedThreeTimes) {
  World world;
  ASSERT_TRUE(world.ConnectBackend());
  auto& c = WinLevel(world, 29, false);
  int drawn = c.LevelCompleteCoins;
  c.CoinsCollectMultiplyerButton();
  c.RewardedAdFunction();  // the video ran to its end
  c.CoinsCollectButton();
  ASSERT_TRUE(world.Delivered());
  EXPECT_EQ(world.LedgerOfPlayer(), (std::vector<LedgerRow>{{"CO", 3 * drawn, "level"}}));
}

TEST(Credits, WheelClaimOfATripledPieceCreditsOnce) {
  World world;
  ASSERT_TRUE(world.ConnectBackend());
  auto& c = WinLevel(world, 5, true);
  ASSERT_TRUE(c.StartLuckyWheelButtonSetupGameObject->ActiveInHierarchy());
  c.StartLuckyWheelButton();
  FortuneWheelManager* wheel = FortuneWheelManager::ins;
  ASSERT_NE(wheel, nullptr);
  world.Seconds(1.0);
  wheel->TurnButton->onClick.Invoke();
  ASSERT_TRUE(wheel->isStarted);
  wheel->finalAngle = -(-270.0f + 360.0f * 5);  // rest angle -90: piece 0
  while (wheel->isStarted) world.Frames(1);
  world.Frames(1);
  ASSERT_TRUE(wheel->popupPanel->ActiveInHierarchy());
  ASSERT_EQ(wheel->rewardIndex, 0);
  int amount = wheel->PiecesOfWheel[0].rewardAmount;
  wheel->LuckyWheelReward2xButton->onClick.Invoke();
  c.RewardedAdFunction();
  EXPECT_EQ(wheel->LuckyWheelRewardCoins, 3 * amount);
  wheel->ClaimReward();
  wheel->ClaimReward();
  ASSERT_TRUE(world.Delivered());
  EXPECT_EQ(world.LedgerOfPlayer(), (std::vector<LedgerRow>{{"CO", 3 * amount, "wheel"}}));
}

TEST(Credits, BigRewardAfterLevelThirtyIsCreditedOnce) {
  World world;
  ASSERT_TRUE(world.ConnectBackend());
  auto& c = WinLevel(world, 30, false);
  ASSERT_TRUE(c.StartBigRewardButtonSetupGameObject->ActiveInHierarchy());
  c.ShowBigRewardButton();
  BigRewardScript* big = BigRewardScript::instance;
  ASSERT_NE(big, nullptr);
  int amount = big->bigRewardAmount;
  big->ClaimButton->onClick.Invoke();
  big->ClaimButton->onClick.Invoke();
  big->BigRewardCurrencyClaimButton();
  ASSERT_TRUE(world.Delivered());
  EXPECT_EQ(world.LedgerOfPlayer(), (std::vector<LedgerRow>{{"CO", amount, "bigreward"}}));
}

TEST(Credits, ShopVideoRewardIsCreditedAndRises) {
  World world;
  ASSERT_TRUE(world.ConnectBackend());
  auto& c = world.Controller();
  auto* shop = Engine::Runtime::Current().FindObjectOfType<ShopScript>(true);
  ASSERT_NE(shop, nullptr);
  for (int i = 0; i < 2; ++i) {
    shop->ShopCoinRewardForWatchAdButton();
    c.RewardedAdFunction();
  }
  ASSERT_TRUE(world.Delivered());
  EXPECT_EQ(world.LedgerOfPlayer(), (std::vector<LedgerRow>{{"CO", 30, "shopvideo"}, {"CO", 32, "shopvideo"}}));
  EXPECT_EQ(shop->GetShopCoinRewardForWatchAdAmount(), 34);
}

// The multiplier through the advertising front and the stand-in network: only a video that ran
// to its end triples the coins.
TEST(Credits, MultiplierPaysOnlyForAVideoWatchedToTheEnd) {
  struct Case {
    Engine::Ads::StandInAdOptions::User user;
    int factor;
  };
  for (Case k : {Case{Engine::Ads::StandInAdOptions::User::WatchesToEnd, 3},
                 Case{Engine::Ads::StandInAdOptions::User::ClosesEarly, 1}}) {
    World world;
    Engine::Ads::StandInAdOptions options;
    options.initializeSeconds = 0.0;
    options.loadSeconds = 0.0;
    options.fillRate = 1.0;
    options.rewardedSeconds = 2.0;
    options.user = k.user;
    options.userSeconds = 0.5;
    options.seed = 3;
    Engine::Ads::StandInAdNetwork::Current().SetOptions(options);
    Engine::GameObject::Create("AdsScript")->AddComponent<AdsScript>();
    ASSERT_TRUE(world.ConnectBackend());
    world.Seconds(1.0);  // the front initialized and preloaded a video
    auto& c = WinLevel(world, 12, false);
    int drawn = c.LevelCompleteCoins;
    c.CoinsCollectMultiplyerButton();
    world.Seconds(4.0);  // the video plays (or is closed early) and its card goes
    EXPECT_EQ(c.LevelCompleteCoins, k.factor * drawn);
    c.CoinsCollectButton();
    ASSERT_TRUE(world.Delivered());
    EXPECT_EQ(world.LedgerOfPlayer(), (std::vector<LedgerRow>{{"CO", k.factor * drawn, "level"}}));
  }
}

// The coin label of the game scene: the inventory answer sets it at once, a credit's answer
// counts it from the old to the new balance over two seconds, and the scene that the
// collection reloads shows the new balance again.
TEST(Credits, CoinLabelShowsWhatTheBackendAnswered) {
  World world;
  ASSERT_TRUE(world.ConnectBackend());
  auto label = [] {
    auto* display = Engine::Runtime::Current().FindObjectOfType<CurrencyManager>();
    return display && display->coinCurrencyText ? display->coinCurrencyText->GetText() : std::string("(none)");
  };
  // A fresh account holds a balance the shipped title gives it; the fetch shows it unchanged.
  ASSERT_TRUE(world.PumpUntil([&] { return world.api->currencyManager.Get() != nullptr; }));
  int start = world.api->CoinsBalance();
  EXPECT_EQ(label(), std::to_string(start));

  auto& c = WinLevel(world, 3, false);
  int amount = c.LevelCompleteCoins;
  c.WinScreenCoinsCollectButton->onClick.Invoke();
  ASSERT_TRUE(world.PumpUntil([&] { return world.api->CoinsBalance() == start + amount; }));
  // The answer started the count: it begins at the old balance and climbs, never past the new.
  std::vector<int> seen{std::stoi(label())};
  EXPECT_EQ(seen.front(), start);
  for (int frame = 0; frame < 130; ++frame) {
    world.Frames(1);
    seen.push_back(std::stoi(label()));
  }
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.back(), start + amount);
  EXPECT_GT(std::count_if(seen.begin(), seen.end(), [&](int v) { return v > start && v < start + amount; }), 0)
      << "the label jumped instead of counting";
  // 2 seconds of game time at 60 frames a second: the end value first shows on frame 120.
  EXPECT_GE(std::find(seen.begin(), seen.end(), start + amount) - seen.begin(), 119);

  // The next load of the game scene (the collection replays the level) fetches the inventory
  // and its new label comes up at the balance.
  world.LoadGame();
  ASSERT_TRUE(world.PumpUntil([&] { return label() == std::to_string(start + amount); }));
}

}  // namespace
