// The rewarded-video routing flags, the coin multiplier, the shop's watch-a-video reward, the
// coin collection routine, the confetti layer and the sound effects, on the manual clock.

#include <gtest/gtest.h>

#include "RewardsTestWorld.h"
#include "platform/device/Toasts.h"
#include "platform/runtime/Log.h"

using RewardsTest::World;

namespace {

// The members stand in the order in which RewardedAdFunction gives them precedence, so the braced
// rows below read from the strongest flag to the weakest.
struct Flags {
  bool multiplier, revive, shop;
  bool operator==(const Flags&) const = default;
};

// Returns a copy, so a snapshot does not change when the controller does.
Flags FlagsOf(const MyGameControllerScript& c) {
  return {c.isInSetInCoinsCollectMultiplyerButtonClicked, c.isInReviveRewardedAdButtonClicked,
          c.isInShopRewardedAdButtonClicked};
}

TEST(VideoRouting, EachSetterSelectsItsOwnFlagOnly) {
  World world;
  world.LoadGame();
  auto* c = world.parts.controller;
  EXPECT_EQ(FlagsOf(*c), (Flags{false, false, false}));
  c->SetInShopRewardedAdButtonClicked();
  // Each step expects the whole triple, which also proves that the setter cleared the flag chosen
  // before it.
  EXPECT_EQ(FlagsOf(*c), (Flags{false, false, true}));
  c->ReviveAdsButtonFunction();
  EXPECT_EQ(FlagsOf(*c), (Flags{false, true, false}));
  c->CoinsCollectMultiplyerButton();
  EXPECT_EQ(FlagsOf(*c), (Flags{true, false, false}));
  c->SetInReviveRewardedAdButtonClicked();
  EXPECT_EQ(FlagsOf(*c), (Flags{false, true, false}));
  // A fresh scene starts with no flag and no multiplier.
  world.LoadGame();
  // Goes through world.parts again because c still points to the controller of the first load.
  EXPECT_EQ(FlagsOf(*world.parts.controller), (Flags{false, false, false}));
  EXPECT_FALSE(world.parts.controller->doMultiplyCoins);
  EXPECT_EQ(world.parts.controller->LevelCompleteCoins, 0);
}

TEST(VideoRouting, FirstSetFlagWinsAndTheFlagsStay) {
  struct Case {
    Flags flags;
    bool multiplied, revived, shopPaid;
  };
  // Each row drops the strongest flag of the row above, so the result moves from multiplier to
  // revive, then to shop, then to nothing.
  const Case table[] = {{{true, true, true}, true, false, false},
                        {{false, true, true}, false, true, false},
                        {{false, false, true}, false, false, true},
                        {{false, false, false}, false, false, false}};
  for (const Case& k : table) {
    World world;
    world.LoadGame();
    world.Seconds(2.0);
    auto* c = world.parts.controller;
    c->GetCurrentLevel(4);
    c->LevelCompleteCoins = 15;
    c->isInSetInCoinsCollectMultiplyerButtonClicked = k.flags.multiplier;
    c->isInReviveRewardedAdButtonClicked = k.flags.revive;
    c->isInShopRewardedAdButtonClicked = k.flags.shop;
    Engine::LogCapture log;
    Engine::Toasts::Clear();
    // Sounds played while the scene started are left out by comparing with this count.
    std::size_t soundsBefore = world.parts.sounds->PlayedEffects().size();
    c->RewardedAdFunction();
    // Handling the video leaves the flags as they were; a later setter is what changes them.
    EXPECT_EQ(FlagsOf(*c), k.flags);
    EXPECT_EQ(c->doMultiplyCoins, k.multiplied);
    // The multiplier triples the level's coins, 15 to 45; the other outcomes leave them alone.
    EXPECT_EQ(c->LevelCompleteCoins, k.multiplied ? 45 : 15);
    EXPECT_EQ(world.parts.multiplyButton->ActiveSelf(), !k.multiplied);
    // With no backend client, a credit attempt shows up as this log line. 30 is the shop's
    // starting amount.
    EXPECT_EQ(log.Count("30 CO (shopvideo) not credited"), k.shopPaid ? 1 : 0);
    // Without a backend client nothing is credited, so no toast says so.
    EXPECT_TRUE(Engine::Toasts::History().empty());
    // Effects are recorded when they start, not when they are requested, so the delayed ones need
    // this time to appear.
    world.Seconds(0.6);
    const auto& played = world.parts.sounds->PlayedEffects();
    std::size_t expectedSounds = (k.multiplied || k.revived) ? 1 : 0;
    ASSERT_EQ(played.size() - soundsBefore, expectedSounds);
    if (k.multiplied) { EXPECT_EQ(played.back().clip, "coins_multiplied"); }
    if (k.revived) { EXPECT_EQ(played.back().clip, "revive"); }
  }
}

TEST(VideoRouting, MultipliedCoinsAreExactlyThreeTimesTheDrawAndCollectedOnce) {
  World world;
  world.LoadGame();
  auto* c = world.parts.controller;
  c->GetCurrentLevel(9);
  std::uint64_t seed = 1;
  for (;; ++seed) {  // a seed whose first draw is 5 or more: the coins page
    Engine::Random::InitState(seed);
    // The upper bound is exclusive, so the draw is 1 to 10. Trying a seed uses up its first draw,
    // which is why the seed is set once more after the loop.
    if (Engine::Random::Range(1, 11) >= 5) break;
  }
  Engine::Random::InitState(seed);
  c->WinLevelFunction();
  world.Seconds(1.6);
  ASSERT_TRUE(c->DefaultWinCoinRewardSetupGameObject->ActiveSelf());
  // Kept before the video, because the tripling overwrites LevelCompleteCoins and the drawn amount
  // is not fixed.
  int drawn = c->LevelCompleteCoins;
  // The button just selects the flag; RewardedAdFunction stands for the finished video and does
  // the tripling.
  c->CoinsCollectMultiplyerButton();
  c->RewardedAdFunction();
  EXPECT_EQ(c->LevelCompleteCoins, 3 * drawn);
  EXPECT_EQ(world.parts.coinsText->GetText(), std::to_string(3 * drawn));

  Engine::LogCapture log;
  c->CoinsCollectButton();
  // A second press must add no credit, so the log count below stays at 1.
  c->CoinsCollectButton();
  EXPECT_EQ(log.Count(std::to_string(3 * drawn) + " CO (level) not credited"), 1);
  EXPECT_FALSE(world.parts.collectButton->Interactable());
  EXPECT_FALSE(world.parts.multiplyButton->ActiveSelf());
  EXPECT_FALSE(c->doMultiplyCoins);
  EXPECT_TRUE(world.parts.confettiPanel->ActiveSelf());
  // An effect with no delay still starts on the next frame.
  world.Frames(1);
  ASSERT_FALSE(world.parts.sounds->PlayedEffects().empty());
  EXPECT_EQ(world.parts.sounds->PlayedEffects().back().clip, "coins_collect");
}

TEST(ShopReward, RisesByTwoUpToFiftyAndLabelsShowIt) {
  World world;
  world.LoadGame();
  ShopScript* shop = world.parts.shop;
  EXPECT_EQ(shop->GetShopCoinRewardForWatchAdAmount(), 30);
  std::vector<int> credited;
  auto* c = world.parts.controller;
  Engine::LogCapture log;
  for (int i = 0; i < 13; ++i) {
    // Read before the video, because paying the reward also raises the stored amount for the next
    // one.
    int amount = shop->GetShopCoinRewardForWatchAdAmount();
    shop->ShopCoinRewardForWatchAdButton();
    EXPECT_TRUE(c->isInShopRewardedAdButtonClicked);
    c->RewardedAdFunction();
    credited.push_back(amount);
    // Amounts below 50 turn up once each. 50 is first paid at i = 10 and then repeats, so its
    // count is i - 9: 1, 2 and 3 for the last three rounds.
    EXPECT_EQ(log.Count(std::to_string(amount) + " CO (shopvideo) not credited"), amount == 50 ? i - 9 : 1);
  }
  EXPECT_EQ(credited, (std::vector<int>{30, 32, 34, 36, 38, 40, 42, 44, 46, 48, 50, 50, 50}));
  EXPECT_EQ(world.parts.shopLabel->GetText(), "+50");
  EXPECT_EQ(world.Store().GetInt("ShopCoinRewardForWatchAdAmountKey", -1), 50);

  // An odd stored amount never passes the cap.
  world.Store().SetInt("ShopCoinRewardForWatchAdAmountKey", 49);
  shop->SetShopCoinRewardForWatchAdAmount();
  EXPECT_EQ(world.Store().GetInt("ShopCoinRewardForWatchAdAmountKey", -1), 50);
  shop->SetShopCoinRewardForWatchAdAmountForFirstTime();
  EXPECT_EQ(world.parts.shopLabel->GetText(), "+30");
}

TEST(ShopReward, NothingIsCreditedBeforeTheGiftSetTheAmount) {
  World world;
  // Both keys are stored before the scene loads, so the start finds the gift already given and
  // does not set the amount to 30.
  world.Store().SetBool("StartingGiftKey", true);
  world.Store().SetInt("LivesKey", 5);
  world.LoadGame();
  Engine::LogCapture log;
  Engine::Toasts::Clear();
  world.parts.controller->SetInShopRewardedAdButtonClicked();
  world.parts.controller->RewardedAdFunction();
  EXPECT_EQ(log.Count("(shopvideo)"), 0);
  EXPECT_TRUE(Engine::Toasts::History().empty());
  // The raise runs even though nothing was paid: a missing amount counts as 0, and 0 + 2 = 2.
  EXPECT_EQ(world.Store().GetInt("ShopCoinRewardForWatchAdAmountKey", -1), 2);
}

TEST(ConfettiRain, CallsAreNotMergedTheFirstEndHidesTheLayer) {
  World world;
  world.LoadGame();
  auto* panel = world.parts.confettiPanel;
  EXPECT_FALSE(panel->ActiveSelf());  // hidden on the first frame
  world.parts.confetti->ShowCoinConfettiRain();
  EXPECT_TRUE(panel->ActiveSelf());
  world.Seconds(3.0);
  world.parts.confetti->ShowCoinConfettiRain();
  // 4.9 seconds after the first call and 1.9 after the second.
  world.Seconds(1.9);
  EXPECT_TRUE(panel->ActiveSelf());
  world.Seconds(0.2);
  EXPECT_FALSE(panel->ActiveSelf());  // the first call's 5 seconds are over
  // Now 8.6 seconds in, past the second call's own end at 8.0. That end finds the layer already
  // hidden and leaves it so.
  world.Seconds(3.5);
  EXPECT_FALSE(panel->ActiveSelf());
}

TEST(ConfettiRain, StaysUpWhileTheGameClockIsPaused) {
  World world;
  world.LoadGame();
  world.parts.confetti->ShowCoinConfettiRain();
  world.runtime.SetTimeScale(0.0f);
  // Twice the layer's 5 seconds pass in frames, but its wait counts game time, which stands still
  // at scale 0.
  world.Seconds(10.0);
  EXPECT_TRUE(world.parts.confettiPanel->ActiveSelf());
  world.runtime.SetTimeScale(1.0f);
  world.Seconds(5.1);
  EXPECT_FALSE(world.parts.confettiPanel->ActiveSelf());
}

TEST(SoundEffects, DelaysOverlapAndTheMuteSwitchIsReadAtEachStart) {
  World world;
  world.LoadGame();
  MySoundController* sounds = world.parts.sounds;
  // The stored status means muted: false is sound on.
  EXPECT_FALSE(MySoundController::GetGameSoundStatus());
  double start = world.runtime.GameTime();
  sounds->PlayReviveSoundFX(0.5f);
  sounds->PlayCoinsMultipliedSoundFX(0.5f);
  sounds->PlayCoinsCollectSoundFX(0.0f);
  EXPECT_TRUE(sounds->PlayedEffects().empty());  // even no delay waits for the next frame
  world.Frames(1);
  ASSERT_EQ(sounds->PlayedEffects().size(), 1u);
  EXPECT_EQ(sounds->PlayedEffects()[0].clip, "coins_collect");
  // 27 frames plus the one above make 28, about 0.47 seconds, just short of the 0.5 second delay.
  world.Seconds(0.45);
  EXPECT_EQ(sounds->PlayedEffects().size(), 1u);
  MySoundController::SetGameSoundStatus(true);  // switched off before the delayed two start
  // Six more frames make 34, about 0.57 seconds, so both delayed effects are due.
  world.Seconds(0.1);
  // A reference to the controller's own list, so the click played further down shows up in it
  // without another call.
  const auto& played = sounds->PlayedEffects();
  ASSERT_EQ(played.size(), 3u);
  EXPECT_EQ(played[1].clip, "revive");
  EXPECT_EQ(played[2].clip, "coins_multiplied");
  EXPECT_EQ(played[1].gameTime, played[2].gameTime);  // the same frame: they overlap
  // The small allowance covers rounding in the summed frame times.
  EXPECT_GE(played[1].gameTime - start, 0.5 - 1e-9);
  EXPECT_FALSE(played[0].muted);
  EXPECT_TRUE(played[1].muted);
  EXPECT_TRUE(played[2].muted);
  EXPECT_TRUE(sounds->audioSource().Mute());

  EXPECT_TRUE(world.Store().GetBool("GameSoundStatusKey", false));
  MySoundController::SetGameSoundStatus(false);
  sounds->PlayButtonClickSoundFX();  // at once
  EXPECT_EQ(played.size(), 4u);
  EXPECT_FALSE(played[3].muted);
  EXPECT_FALSE(sounds->audioSource().Mute());
}

TEST(SoundEffects, DelayedEffectWaitsWhileTheGameClockIsPaused) {
  World world;
  world.LoadGame();
  world.parts.sounds->PlayReviveSoundFX(0.5f);
  world.runtime.SetTimeScale(0.0f);
  world.Seconds(3.0);
  EXPECT_TRUE(world.parts.sounds->PlayedEffects().empty());
  world.runtime.SetTimeScale(1.0f);
  // 33 frames, a little more than the 30 that a half-second delay needs. The paused seconds count
  // for nothing.
  world.Seconds(0.55);
  EXPECT_EQ(world.parts.sounds->PlayedEffects().size(), 1u);
}

}  // namespace
