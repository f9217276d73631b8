// The 30-level challenge: lives, the starting gift, the win routine's reward pages and the
// level and frame-rate labels, on the manual clock.

#include <gtest/gtest.h>

#include <algorithm>

#include "RewardsTestWorld.h"
#include "platform/runtime/Log.h"

using RewardsTest::Shown;
using RewardsTest::World;

namespace {

// Checks what the challenge stores and what the player sees by calling the controller directly,
// then reading back the preference store, the active panels and the label texts. Each test builds
// its own World and takes the controller after loading the game scene. Time passes only as the
// tests advance frames, so a delay is tested by looking shortly before and after it. The win tests
// mostly go through Win, which reloads the scene, sets the level, seeds the random generator and
// runs the win routine until its page is up. Stored values outlive a reload, and several tests
// rely on that.
const std::vector<bool> ALL{true, true, true, true, true};

TEST(Challenge, FirstRunResetsLivesAndGrantsTheStartingGiftOnce) {
  World world;
  world.Store().SetInt("lastLevel", 12);  // a stale index from before the first run of the challenge
  world.LoadGame();
  auto& store = world.Store();
  EXPECT_EQ(store.GetInt("LivesKey", -1), 5);
  EXPECT_EQ(store.GetInt("lastLevel", -1), 0);
  EXPECT_TRUE(store.GetBool("StartingGiftKey", false));
  EXPECT_EQ(store.GetInt("ShopCoinRewardForWatchAdAmountKey", -1), 30);
  EXPECT_TRUE(world.parts.controller->ChallengePage->ActiveSelf());
  EXPECT_FALSE(world.parts.controller->ChallengeFailedPage->ActiveSelf());
  EXPECT_EQ(Shown(world.parts.lifeIcons), ALL);
  EXPECT_EQ(world.parts.controller->lives, 5);

  // A second load is an ordinary level start: no page, no second gift.
  store.SetInt("ShopCoinRewardForWatchAdAmountKey", 36);
  // 36 differs from the gift's 30, so a second grant during this load would overwrite it and fail
  // the check below.
  world.LoadGame();
  EXPECT_FALSE(world.parts.controller->ChallengePage->ActiveSelf());
  EXPECT_EQ(store.GetInt("ShopCoinRewardForWatchAdAmountKey", -1), 36);
}

TEST(Challenge, LosingLivesAndTheFifthLossRestartsWithTheFailedNotice) {
  World world;
  world.LoadGame();
  auto& store = world.Store();
  // A nonzero level lets the test tell an ordinary reload, which keeps 7, from a restart, which
  // writes 0.
  store.SetInt("lastLevel", 7);
  world.parts.controller->DecrementLives();
  EXPECT_EQ(store.GetInt("LivesKey", -1), 4);
  EXPECT_EQ(Shown(world.parts.lifeIcons), (std::vector<bool>{true, true, true, true, false}));

  // Lives survive a reload of the scene.
  world.LoadGame();
  EXPECT_EQ(world.parts.controller->GetLives(), 4);
  EXPECT_EQ(store.GetInt("lastLevel", -1), 7);
  EXPECT_EQ(Shown(world.parts.lifeIcons), (std::vector<bool>{true, true, true, true, false}));

  // Four lives drop to one, leaving only the leftmost icon lit.
  for (int i = 0; i < 3; ++i) world.parts.controller->DecrementLives();
  EXPECT_EQ(Shown(world.parts.lifeIcons), (std::vector<bool>{true, false, false, false, false}));
  world.parts.controller->DecrementLives();  // the fifth life
  EXPECT_EQ(store.GetInt("LivesKey", -1), 0);
  // No picture for 0 lives: the last one stays drawn until the scene reloads.
  EXPECT_EQ(Shown(world.parts.lifeIcons), (std::vector<bool>{true, false, false, false, false}));

  // Loading with 0 stored lives is what restarts the challenge. Unlike on a first run, the failed
  // notice shows together with the challenge page.
  world.LoadGame();
  EXPECT_EQ(store.GetInt("LivesKey", -1), 5);
  EXPECT_EQ(store.GetInt("lastLevel", -1), 0);
  EXPECT_TRUE(world.parts.controller->ChallengePage->ActiveSelf());
  EXPECT_TRUE(world.parts.controller->ChallengeFailedPage->ActiveSelf());
  EXPECT_EQ(Shown(world.parts.lifeIcons), ALL);
}

TEST(Challenge, LifeIconsOnlyChangeForOneToFiveLives) {
  World world;
  world.LoadGame();
  auto* c = world.parts.controller;
  // 5 + 3 gives 8, which is stored in full. No picture exists for 8, so the five icons stay as
  // they were.
  c->IncrementLives(3);  // no upper bound
  EXPECT_EQ(world.Store().GetInt("LivesKey", -1), 8);
  EXPECT_EQ(c->lives, 8);
  EXPECT_EQ(Shown(world.parts.lifeIcons), ALL);
  world.Store().SetInt("LivesKey", 2);
  // GetLives does more than return the stored number: it also redraws the icons, here from five
  // down to two.
  EXPECT_EQ(c->GetLives(), 2);
  EXPECT_EQ(Shown(world.parts.lifeIcons), (std::vector<bool>{true, true, false, false, false}));
  // A negative count is returned unchanged, and the icons keep the picture for 2 lives.
  world.Store().SetInt("LivesKey", -3);
  EXPECT_EQ(c->GetLives(), -3);
  EXPECT_EQ(Shown(world.parts.lifeIcons), (std::vector<bool>{true, true, false, false, false}));
}

TEST(Challenge, LevelLabels) {
  World world;
  world.LoadGame();
  auto* c = world.parts.controller;
  c->GetCurrentLevel(12);
  EXPECT_EQ(c->currentLevel, 12);
  EXPECT_EQ(world.parts.levelCompletedText->GetText(), "Level 12");
  EXPECT_EQ(world.parts.levelText->GetText(), "12 / 30");
  // A hidden level label is skipped, so it still reads 12 after the move to level 13, while the
  // level-completed label is updated regardless.
  world.parts.levelText->gameObject().SetActive(false);
  c->GetCurrentLevel(13);
  EXPECT_EQ(world.parts.levelCompletedText->GetText(), "Level 13");
  EXPECT_EQ(world.parts.levelText->GetText(), "12 / 30");
}

TEST(Challenge, FrameRateLabelUpdatesEveryHalfSecondWithAnEvenCount) {
  World world;
  world.LoadGame();
  double firstFrame = world.runtime.RealTime();
  int frames = 0;
  // The cap of 200 frames ends the loop if the label never fills; the suffix check below then
  // fails on the empty text.
  while (world.parts.fpsText->GetText().empty() && frames < 200) {
    world.Frames(1);
    ++frames;
  }
  // The small tolerance absorbs rounding in the summed frame times.
  EXPECT_GE(world.runtime.RealTime() - firstFrame, 0.5 - 1e-6);
  const std::string text = world.parts.fpsText->GetText();
  ASSERT_TRUE(text.ends_with(" FPS")) << text;
  int fps = std::stoi(text);
  // An even number fits a half-second count that is doubled: 30 frames give 60. The tolerance of 4
  // then allows two frames either way.
  EXPECT_EQ(fps % 2, 0);
  EXPECT_NEAR(fps, 60, 4);
}

TEST(Challenge, ShopPanelsWarmUpBehindTheLoadingScreen) {
  World world;
  world.runtime.RegisterScene("Game2", [](Engine::Scene&) {});
  world.LoadGame();
  auto* c = world.parts.controller;
  EXPECT_TRUE(c->LoadingScreen->ActiveSelf());
  EXPECT_TRUE(c->ShopPanelHolder->ActiveSelf());
  EXPECT_TRUE(c->SkinsShopPanel->ActiveSelf());
  EXPECT_TRUE(c->ExplosionsShopPanel->ActiveSelf());
  EXPECT_EQ(world.parts.shopLabel->GetText(), "+30");  // the shop's first frame ran
  // The two waits bracket the end of the warm-up: still covered at 1.4 seconds, finished by 1.6.
  world.Seconds(1.4);
  EXPECT_TRUE(c->LoadingScreen->ActiveSelf());
  world.Seconds(0.2);
  EXPECT_FALSE(c->LoadingScreen->ActiveSelf());
  EXPECT_FALSE(c->ShopPanelHolder->ActiveSelf());
  EXPECT_FALSE(c->SkinsShopPanel->ActiveSelf());
  EXPECT_TRUE(world.parts.collectButton->Interactable());
  EXPECT_TRUE(world.parts.multiplyButton->ActiveSelf());
  EXPECT_FALSE(c->BigRewardCurrencyPage->ActiveSelf());
}

// ---- the win routine ----

struct WinOutcome {
  bool wheel = false, coins = false, bigReward = false;
  // Read whichever page appears, but it is an offer to the player only when coins is true.
  int amount = 0;
};

WinOutcome Win(World& world, int level, std::uint64_t seed) {
  world.LoadGame();
  auto* c = world.parts.controller;
  c->GetCurrentLevel(level);
  // Seeding comes after the load and right before the win routine, so draws made while loading
  // cannot shift the one that picks the page.
  Engine::Random::InitState(seed);
  c->WinLevelFunction();
  // Neither the wheel nor the coin page may show yet at 1.4 seconds; the page is read at 1.6.
  world.Seconds(1.4);
  EXPECT_FALSE(c->StartLuckyWheelButtonSetupGameObject->ActiveSelf());
  EXPECT_FALSE(c->DefaultWinCoinRewardSetupGameObject->ActiveSelf());
  world.Seconds(0.2);
  return {c->StartLuckyWheelButtonSetupGameObject->ActiveSelf(), c->DefaultWinCoinRewardSetupGameObject->ActiveSelf(),
          c->StartBigRewardButtonSetupGameObject->ActiveSelf(), c->LevelCompleteCoins};
}

TEST(WinRoutine, DrawOfOneToTenPicksTheWheelBelowFive) {
  World world;
  int wheels = 0;
  const int runs = 300;
  for (std::uint64_t seed = 1; seed <= runs; ++seed) {
    Engine::Random::InitState(seed);
    // Repeats the routine's page draw in advance from the same seed. This holds only while that
    // draw is the first one the routine makes. The upper bound is exclusive, so results run from 1
    // to 10, and 1 to 4 mean the wheel.
    int draw = Engine::Random::Range(1, 11);
    WinOutcome outcome = Win(world, 3, seed);
    EXPECT_EQ(outcome.wheel, draw < 5) << "seed " << seed;
    EXPECT_EQ(outcome.coins, draw >= 5) << "seed " << seed;
    EXPECT_FALSE(outcome.bigReward);
    EXPECT_EQ(world.parts.coinsText->GetText(), outcome.coins ? std::to_string(outcome.amount) : "");
    wheels += outcome.wheel;
  }
  // Four of ten results give 0.4. Over 300 runs the standard deviation is about 0.028, so 0.07
  // leaves some 2.5 deviations.
  EXPECT_NEAR(static_cast<double>(wheels) / runs, 0.4, 0.07);
}

TEST(WinRoutine, LevelCoinsRunFromTenToTwiceTheLevelPlusNineteen) {
  struct Case {
    int level, highest;
  };
  // The highest offer is 2 * level + 19: 21 for level 1 and 77 for level 29.
  for (Case k : {Case{1, 21}, Case{29, 77}}) {
    World world;
    world.LoadGame();
    auto* c = world.parts.controller;
    c->GetCurrentLevel(k.level);
    int low = 1 << 30, high = -1;
    // Level 29 has 68 possible amounts, 10 to 77, so 3000 draws all but surely reach both ends, as
    // the exact checks require.
    for (int i = 0; i < 3000; ++i) {
      c->ShowLevelCompleteCoinsRewardText();
      low = std::min(low, c->LevelCompleteCoins);
      high = std::max(high, c->LevelCompleteCoins);
    }
    EXPECT_EQ(low, 10) << "level " << k.level;
    EXPECT_EQ(high, k.highest) << "level " << k.level;
  }
}

TEST(WinRoutine, LevelThirtyOffersOnlyTheBigRewardAndRestartsTheChallenge) {
  World world;
  world.LoadGame();
  // Two lost lives leave 3, so finding 5 after the first win shows a refill.
  world.parts.controller->DecrementLives();
  world.parts.controller->DecrementLives();
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    // Set again in each round, because the previous win left 0 and the check for 0 would otherwise
    // prove nothing.
    world.Store().SetInt("lastLevel", 30);
    WinOutcome outcome = Win(world, 30, seed);
    EXPECT_TRUE(outcome.bigReward);
    EXPECT_FALSE(outcome.wheel);
    EXPECT_FALSE(outcome.coins);
    EXPECT_EQ(world.Store().GetInt("lastLevel", -1), 0);
    EXPECT_EQ(world.Store().GetInt("LivesKey", -1), 5);
  }
}

TEST(WinRoutine, TheChallengesScoreEndsWithItsLastLevelAndCountsAsTheBest) {
  struct Case {
    int level, score, best;  // stored when the level is won
    int nextScore, nextBest;
  };
  // At level 30 the score returns to 0 and replaces the best only if higher: 1837 beats 900 but
  // not 2500. At level 29 both values stay, even though 1800 exceeds the best of 900.
  for (Case c : {Case{30, 1837, 900, 0, 1837}, Case{30, 1837, 2500, 0, 2500}, Case{29, 1800, 900, 1800, 900}}) {
    World world;
    world.LoadGame();
    world.Store().SetInt("playerScore", c.score);
    world.Store().SetInt("playerBestScore", c.best);
    Win(world, c.level, 3);
    EXPECT_EQ(world.Store().GetInt("playerScore", -1), c.nextScore) << "level " << c.level;
    EXPECT_EQ(world.Store().GetInt("playerBestScore", -1), c.nextBest) << "level " << c.level;
  }
}

TEST(WinRoutine, BigRewardAfterLevelThirtyIsClaimedOnceAndResetsLivesAfterFourSeconds) {
  World world;
  Win(world, 30, 5);
  auto* c = world.parts.controller;
  Engine::LogCapture log;
  c->ShowBigRewardButton();
  EXPECT_TRUE(c->BigRewardCurrencyPage->ActiveSelf());
  int amount = world.parts.bigReward->bigRewardAmount;
  EXPECT_GE(amount, 1500);
  EXPECT_LE(amount, 2499);
  EXPECT_EQ(world.parts.bigReward->BigRewardCurrencyAmountText->GetText(), std::to_string(amount));

  world.Store().SetInt("LivesKey", 3);  // changed in between: the collection resets it again
  world.parts.bigReward->BigRewardCurrencyClaimButton();
  // The repeated claim must change nothing: one collection started and one credit requested.
  world.parts.bigReward->BigRewardCurrencyClaimButton();
  EXPECT_EQ(c->CollectionsStarted(), 1);
  EXPECT_FALSE(world.parts.bigReward->ClaimButton->Interactable());
  EXPECT_EQ(log.Count("(bigreward) not credited"), 1);  // no backend here: one credit asked for
  // 3.9 seconds, then 4.1 in total, bracket the four-second delay before the lives are reset.
  world.Seconds(3.9);
  EXPECT_EQ(world.Store().GetInt("LivesKey", -1), 3);
  world.Seconds(0.2);
  EXPECT_EQ(world.Store().GetInt("LivesKey", -1), 5);
  EXPECT_EQ(world.Store().GetInt("lastLevel", -1), 0);
}

TEST(BigReward, EachOpeningDrawsANewAmountInRange) {
  World world;
  world.LoadGame();
  auto* c = world.parts.controller;
  int low = 1 << 30, high = -1, changes = 0, last = -1;
  // With 1000 possible amounts, 20000 openings all but surely include both 1500 and 2499.
  for (int i = 0; i < 20000; ++i) {
    c->ShowBigRewardButton();
    int amount = world.parts.bigReward->bigRewardAmount;
    low = std::min(low, amount);
    high = std::max(high, amount);
    // last starts at -1, outside the range, so the first opening counts as a change.
    changes += amount != last;
    last = amount;
  }
  EXPECT_EQ(low, 1500);
  EXPECT_EQ(high, 2499);
  // Equal neighbours are legitimate and expected about 20 times in 20000 draws; the limit
  // tolerates up to 99.
  EXPECT_GT(changes, 19900);
}

}  // namespace
