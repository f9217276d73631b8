// Every reward reaches the backend once, with its grant source: the game scene's panels as the
// app builds them, the backend client logged into a local backend on loopback.

#include <gtest/gtest.h>

#include "EconomyScene.h"
#include "economy/BigRewardScript.h"
#include "economy/FortuneWheelManager.h"
#include "monetization/AdsScript.h"
#include "monetization/ShopScript.h"
#include "platform/ads/StandInAdNetwork.h"
#include "platform/ui/Button.h"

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

}  // namespace
