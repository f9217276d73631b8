// Every reward reaches the backend once, with its grant source: the game scene's panels as the
// app builds them, the backend client logged into a local backend on loopback.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "EconomyScene.h"
#include "economy/BigRewardScript.h"
#include "economy/ConfettiRain.h"
#include "economy/CurrencyManager.h"
#include "economy/FortuneWheelManager.h"
#include "monetization/AdsScript.h"
#include "monetization/ShopScript.h"
#include "platform/ads/StandInAdNetwork.h"
#include "platform/device/Toasts.h"
#include "platform/runtime/Log.h"
#include "shell/ConnectionFlow.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"

using EconomySceneTest::LedgerRow;
using EconomySceneTest::SeedFor;
using EconomySceneTest::World;

namespace {

// Wins `level` with the reward page the seed picks, on the win panel as the game shows it, and
// returns the controller.
MyGameControllerScript& WinLevel(World& world, int level, bool wheel) {
  // The start-up's shop warm-up first: the shop's slots start while it shows them, and the
  // default effect's slot draws its burst from the sequence the win's page is drawn from.
  world.Seconds(1.6);
  auto& c = world.Controller();
  world.ShowWinPanel();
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

namespace {

bool ConfettiShown() {
  return ConfettiRain::instance && ConfettiRain::instance->CoinConfettiRainPanel &&
         ConfettiRain::instance->CoinConfettiRainPanel->ActiveSelf();
}

bool Toasted(const std::string& part) {
  const auto& history = Engine::Toasts::History();
  return std::any_of(history.begin(), history.end(), [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

// Confetti and "Coins Credited" mean the backend applied the coins; a refused or held credit
// tells the player so in words instead.
TEST(Credits, ARefusedOrHeldCreditShowsNoConfettiAndSaysWhatBecameOfIt) {
  struct Case {
    const char* name;
    const char* source;
    const char* rule;
    int value;
    std::string toast;  // what the player reads
    bool confetti;
    bool credited;      // "Coins Credited" may be said
  };
  const Case cases[] = {
      {"big reward over today's limit", "bigreward", "maxPerDay", 1, "when the new day begins", false, false},
      {"shop video over its cap", "shopvideo", "maxPerGrant", 10, "Your 30 coins could not be credited", false, false},
      {"big reward credited", "bigreward", "maxPerDay", 100000, "", true, true},
      {"shop video credited", "shopvideo", "maxPerGrant", 50, "30 Coins Credited", false, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    nlohmann::json title = ServerTest::TitleWithoutWinProofs();
    title["economyPolicy"]["grantSources"][test.source][test.rule] = test.value;
    World world;
    ASSERT_TRUE(world.ConnectBackend(title));
    Engine::Toasts::Clear();
    auto& c = world.Controller();
    if (std::string(test.source) == "bigreward") {
      WinLevel(world, 30, false);
      c.ShowBigRewardButton();
      BigRewardScript::instance->ClaimButton->onClick.Invoke();
    } else {
      auto* shop = Engine::Runtime::Current().FindObjectOfType<ShopScript>(true);
      shop->ShopCoinRewardForWatchAdButton();
      c.RewardedAdFunction();
    }
    ASSERT_TRUE(world.PumpUntil([&] { return ConfettiShown() || !Engine::Toasts::History().empty(); }, 200));
    world.Frames(2);
    EXPECT_EQ(ConfettiShown(), test.confetti);
    if (!test.toast.empty()) { EXPECT_TRUE(Toasted(test.toast)) << ::testing::PrintToString(Engine::Toasts::History()); }
    if (!test.credited) { EXPECT_FALSE(Toasted("Coins Credited")); }
  }
}

// The connection drops while a prize is on screen: it is credited through the outbox before the
// game leaves for the no-connection scene, and reaches the backend.
TEST(Credits, APrizeOnScreenWhenTheConnectionDropsIsCreditedBeforeTheSceneGoes) {
  enum class Page { Nothing, LevelCoins, WheelTurning, WheelTripled, BigReward };
  struct Case {
    const char* name;
    Page page;
    const char* source;
  };
  const Case cases[] = {{"nothing won", Page::Nothing, ""},
                        {"level coins offered", Page::LevelCoins, "level"},
                        {"a paid spin still turning", Page::WheelTurning, "wheel"},
                        {"a tripled wheel prize in its popup", Page::WheelTripled, "wheel"},
                        {"the big reward shown", Page::BigReward, "bigreward"}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    World world;
    world.runtime.RegisterScene("NoConnectionScene", [](Engine::Scene&) {});
    ASSERT_TRUE(world.ConnectBackend());
    auto& c = world.Controller();
    int prize = 0;
    switch (test.page) {
      case Page::Nothing: break;
      case Page::LevelCoins:
        WinLevel(world, 4, false);
        prize = c.LevelCompleteCoins;
        break;
      case Page::WheelTurning:
      case Page::WheelTripled: {
        WinLevel(world, 4, true);
        c.StartLuckyWheelButton();
        FortuneWheelManager* wheel = FortuneWheelManager::ins;
        world.Frames(2);
        wheel->TurnButton->onClick.Invoke();
        wheel->finalAngle = -(-270.0f + 360.0f * 5);  // rest angle -90: piece 0
        prize = wheel->PiecesOfWheel[0].rewardAmount;
        world.Seconds(1.0);
        if (test.page == Page::WheelTripled) {
          while (wheel->isStarted) world.Frames(1);
          world.Frames(1);
          wheel->LuckyWheelReward2xButton->onClick.Invoke();
          c.RewardedAdFunction();
          prize *= 3;
        }
        ASSERT_EQ(wheel->isStarted, test.page == Page::WheelTurning);
        break;
      }
      case Page::BigReward:
        WinLevel(world, 30, false);
        c.ShowBigRewardButton();
        prize = BigRewardScript::instance->bigRewardAmount;
        break;
    }
    Engine::LogCapture log;
    LoadNoConnectionScene("the test cut the connection");
    EXPECT_TRUE(log.Contains("[Connection] Opening NoConnectionScene: the test cut the connection"));
    world.Frames(1);
    ASSERT_EQ(world.runtime.ActiveScene().Name(), "NoConnectionScene");
    ASSERT_TRUE(world.Delivered());
    std::vector<LedgerRow> expected;
    if (prize > 0) expected.push_back({"CO", prize, test.source});
    EXPECT_EQ(world.LedgerOfPlayer(), expected);
  }
}

// The shipped caps let heavy legitimate play through: every page's largest offer fits under its
// source's cap per grant, and a heavy day of them under its cap per day. A heavy day: 300 won
// levels (ten whole challenges, hours of play) and 100 shop videos, with every offer at its
// largest (each level at the top of its draw and tripled, each spin on the best piece and
// tripled); of the 290 wins below level 30, 60% offer level coins and 40% the wheel.
TEST(Caps, TheShippedCapsHoldHeavyLegitimatePlay) {
  World world;
  world.LoadGame();
  world.Seconds(1.6);
  auto& c = world.Controller();

  c.GetCurrentLevel(MyGameControllerScript::CHALLENGE_LEVELS);
  int levelOffer = 0;
  for (int i = 0; i < 2000; ++i) {
    c.doMultiplyCoins = false;
    c.ShowLevelCompleteCoinsRewardText();
    levelOffer = std::max(levelOffer, c.LevelCompleteCoins);
  }
  c.LevelCompleteCoins = levelOffer;
  c.doMultiplyCoins = true;
  c.ShowLevelCompleteCoinsRewardText();
  levelOffer = c.LevelCompleteCoins;

  c.StartLuckyWheelButton();
  FortuneWheelManager* wheel = FortuneWheelManager::ins;
  ASSERT_NE(wheel, nullptr);
  const auto& pieces = wheel->PiecesOfWheel;
  wheel->rewardIndex = static_cast<int>(std::max_element(pieces.begin(), pieces.end(), [](const auto& a, const auto& b) {
                                          return a.rewardAmount < b.rewardAmount;
                                        }) - pieces.begin());
  wheel->Reward2xTextUpdate();
  int wheelOffer = wheel->LuckyWheelRewardCoins;

  auto* shop = Engine::Runtime::Current().FindObjectOfType<ShopScript>(true);
  for (int i = 0; i < 40; ++i) shop->SetShopCoinRewardForWatchAdAmount();
  int shopOffer = shop->GetShopCoinRewardForWatchAdAmount();

  struct Row {
    const char* source;
    int largestOffer;
    int offersInAHeavyDay;
  };
  const Row rows[] = {{"level", levelOffer, 174},
                      {"wheel", wheelOffer, 116},
                      {"bigreward", BigRewardScript::MAX_AMOUNT_EXCLUSIVE - 1, 10},
                      {"shopvideo", shopOffer, 100}};
  EXPECT_EQ(levelOffer, 3 * (2 * MyGameControllerScript::CHALLENGE_LEVELS + 19));
  const nlohmann::json policy = ServerTest::ShippedTitle()["economyPolicy"]["grantSources"];
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source);
    ASSERT_TRUE(policy.contains(row.source));
    EXPECT_GT(row.largestOffer, 0);
    EXPECT_LE(row.largestOffer, policy[row.source]["maxPerGrant"].get<int>());
    EXPECT_LE(static_cast<long long>(row.largestOffer) * row.offersInAHeavyDay,
              policy[row.source]["maxPerDay"].get<long long>());
  }
}

}  // namespace
