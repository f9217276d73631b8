// The headless game end to end, as `ringfall --autoplay` runs it: the real scenes and start-up
// modules (the embedded local backend on a loopback port, the advertising front with the
// stand-in network and its simulated viewer, the autoplay driver), from the start scene's
// login into the game. The driver plays through the screen: it closes the challenge page,
// wins level 1 and collects the level's coins on the win panel; the backend's ledger then
// holds exactly that credit with its source, and the game scene comes back at level 2.
// Its variants: the coins collected by themselves after the rewarded multiplier (three times the offer,
// credited once, the coin label counting up to the new balance); a lost play that costs a life
// and replays the same level with nothing credited; the challenge's last level won and its big
// reward claimed once.
// A last case plays on until the stand-in network has shown a rewarded video (the coin
// multiplier) and an interstitial (on the replay path), and writes offscreen screenshots of
// both and of the game mid-combo to $RINGFALL_SCREENSHOT_DIR (default /tmp/ringfall-flow-shots).

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/AppModules.h"
#include "app/AppOptions.h"
#include "app/AppRunner.h"
#include "app/SceneCatalog.h"
#include "economy/BigRewardScript.h"
#include "economy/CurrencyManager.h"
#include "economy/MyGameControllerScript.h"
#include "economy/MyPlayfabAPI.h"
#include "app/modules/AutoplayDriver.h"
#include "gameplay/GameController.h"
#include "gameplay/PlayerController.h"
#include "platform/ads/StandInAdNetwork.h"
#include "platform/device/ServiceSettings.h"
#include "platform/net/HttpService.h"
#include "platform/render/Renderer.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Window.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Random.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/PreferenceStore.h"
#include "platform/ui/Text.h"
#include "tests/economy/LedgerRows.h"
#include "tests/economy/flow/HeadlessGame.h"
#include "tests/support/OffscreenWindow.h"
#include "tests/support/ScopedPreferenceStore.h"

namespace {

using EconomyTest::Ledger;
using EconomyTest::LedgerRow;

using FlowTest::FRAME;
using FlowTest::HeadlessGame;
using FlowTest::LoadedLevelIndex;
using FlowTest::SharedWindow;
using FlowTest::ShotDir;

TEST(FlowEndToEnd, AutoplayWinsLevelOneCollectsItsCoinsOnTheBackendAndTheGameComesBackAtLevelTwo) {
  Engine::Log::SetEchoToStderr(false);
  // A seed whose win routine offers the level's coins (not the lucky wheel).
  HeadlessGame game("coins", 4, false);
  if (!game.ready) GTEST_SKIP() << "the game scenes or the autoplay module are not in this build";
  AutoplayDriver& driver = *game.driver;
  driver.slipChance = 0.0;
  driver.multiplyChance = 0.0;
  int collected = -1;
  int livesAtCollect = -1;
  std::vector<std::string> taps;
  auto previous = driver.onTap;
  driver.onTap = [&](const std::string& button) {
    if (previous) previous(button);
    taps.push_back(button);
    if (button == "Collect Button" && MyGameControllerScript::instance) {
      collected = MyGameControllerScript::instance->LevelCompleteCoins;
      livesAtCollect = MyGameControllerScript::instance->GetLives();
    }
  };
  game.Start();

  // Start-up, login, the challenge page, level 1, its win panel, the collect and the reload.
  ASSERT_TRUE(game.FramesUntil([&] { return driver.PlaysFinished() >= 1 && LoadedLevelIndex() == 1; }, 20000))
      << "plays " << driver.PlaysFinished() << ", level " << LoadedLevelIndex();
  ASSERT_EQ(driver.Reports().size(), 1u);
  EXPECT_TRUE(driver.Reports()[0].won);
  EXPECT_EQ(driver.Reports()[0].levelIndex, 0);
  ASSERT_FALSE(taps.empty());
  // The first run's data-use screen and challenge page came first.
  EXPECT_EQ(taps.front(), "Data Use Continue Button");
  ASSERT_GE(taps.size(), 2u);
  EXPECT_EQ(taps[1], "Play Button");
  ASSERT_NE(collected, -1) << "the win routine did not offer the level's coins with this seed";
  EXPECT_GE(collected, 10);
  EXPECT_LE(collected, 21);
  EXPECT_EQ(std::count(taps.begin(), taps.end(), "NextLevelButton"), 0);

  // The credit went through the backend client; its answer is not awaited by the game.
  ASSERT_NE(MyPlayfabAPI::instance, nullptr);
  const std::string playFabId = MyPlayfabAPI::instance->GetPlayfabId();
  ASSERT_FALSE(playFabId.empty());
  const std::vector<LedgerRow> expected{{"CO", collected, "level"}};
  game.FramesUntil([&] { return Ledger(game.BackendData(), playFabId) == expected; }, 3000);
  EXPECT_EQ(Ledger(game.BackendData(), playFabId), expected);

  // The new play is level 2 of the challenge, with the lives it had.
  ASSERT_NE(MyGameControllerScript::instance, nullptr);
  EXPECT_EQ(MyGameControllerScript::instance->currentLevel, 2);
  EXPECT_EQ(MyGameControllerScript::instance->GetLives(), livesAtCollect);
  EXPECT_EQ(livesAtCollect, MyGameControllerScript::CHALLENGE_LIVES);
  game.FramesUntil([&] { return MyPlayfabAPI::instance && MyPlayfabAPI::instance->CoinsBalance() == collected; }, 600);
  EXPECT_EQ(MyPlayfabAPI::instance->CoinsBalance(), collected);
  Engine::Log::SetEchoToStderr(true);
}

// Taps as they come, with a look at the game when each one happens.
struct TapLog {
  std::vector<std::string> taps;
  std::function<void(const std::string&)> onEach;
  void Attach(AutoplayDriver& driver) {
    auto previous = driver.onTap;
    driver.onTap = [this, previous](const std::string& button) {
      if (previous) previous(button);
      taps.push_back(button);
      if (onEach) onEach(button);
    };
  }
  long Count(const std::string& button) const { return std::count(taps.begin(), taps.end(), button); }
};

std::string CoinLabel(Engine::Runtime& runtime) {
  CurrencyManager* display = runtime.FindObjectOfType<CurrencyManager>();
  return display && display->coinCurrencyText ? display->coinCurrencyText->GetText() : std::string();
}

TEST(FlowEndToEnd, TheMultiplierVideoCollectsThreeTimesTheCoinsByItselfOnceAndTheLabelCountsToIt) {
  Engine::Log::SetEchoToStderr(false);
  HeadlessGame game("triple", 4, false);  // the seed whose win routine offers the level's coins
  if (!game.ready) GTEST_SKIP() << "the game scenes or the autoplay module are not in this build";
  AutoplayDriver& driver = *game.driver;
  driver.slipChance = 0.0;
  driver.multiplyChance = 1.0;
  int offered = -1, collected = -1;
  TapLog log;
  log.onEach = [&](const std::string& button) {
    if (!MyGameControllerScript::instance) return;
    if (button == "Collect x3 Button") offered = MyGameControllerScript::instance->LevelCompleteCoins;
  };
  log.Attach(driver);
  game.Start();
  // After the video the win panel collects by itself: the amount when it does.
  auto noteCollection = [&] {
    auto* controller = MyGameControllerScript::instance.Get();
    if (collected == -1 && controller && controller->CollectionsStarted() > 0)
      collected = controller->LevelCompleteCoins;
  };

  // The label of the scene the credit was made in, frame by frame until that scene goes.
  std::vector<std::string> labels;
  ASSERT_TRUE(game.FramesUntil(
      [&] {
        noteCollection();
        if (collected != -1 && driver.PlaysFinished() >= 1 && LoadedLevelIndex() == 0) {
          const std::string label = CoinLabel(*game.runtime);
          if (labels.empty() || labels.back() != label) labels.push_back(label);
        }
        return driver.PlaysFinished() >= 1 && LoadedLevelIndex() == 1;
      },
      20000))
      << "plays " << driver.PlaysFinished() << ", level " << LoadedLevelIndex();
  ASSERT_TRUE(driver.Reports()[0].won);
  ASSERT_NE(offered, -1) << "the multiplier was not offered with this seed";
  EXPECT_GE(offered, 10);
  EXPECT_LE(offered, 21);
  EXPECT_EQ(collected, 3 * offered);
  EXPECT_EQ(log.Count("Collect x3 Button"), 1);
  EXPECT_EQ(log.Count("Collect Button"), 0);  // nothing to tap a second time
  bool askedVideo = false;
  for (const auto& request : Engine::Ads::StandInAdNetwork::Current().Requests())
    askedVideo |= request.operation == "ShowRewardedVideo";
  EXPECT_TRUE(askedVideo);

  ASSERT_NE(MyPlayfabAPI::instance, nullptr);
  const std::string playFabId = MyPlayfabAPI::instance->GetPlayfabId();
  const std::vector<LedgerRow> expected{{"CO", 3 * offered, "level"}};
  game.FramesUntil([&] { return Ledger(game.BackendData(), playFabId) == expected; }, 3000);
  EXPECT_EQ(Ledger(game.BackendData(), playFabId), expected);
  EXPECT_EQ(MyPlayfabAPI::instance->CoinsBalance(), 3 * offered);

  // The label went from the old balance through values between to the new one, not in a jump.
  ASSERT_FALSE(labels.empty());
  EXPECT_EQ(labels.front(), "0");
  EXPECT_EQ(labels.back(), std::to_string(3 * offered));
  EXPECT_GT(labels.size(), 2u);
  int last = -1;
  for (const std::string& label : labels) {
    const int value = std::stoi(label);
    EXPECT_GE(value, last) << "the count went back";
    last = value;
  }
  // The reloaded scene shows the balance too, on level 2 with every life.
  EXPECT_EQ(CoinLabel(*game.runtime), std::to_string(3 * offered));
  EXPECT_EQ(MyGameControllerScript::instance->GetLives(), MyGameControllerScript::CHALLENGE_LIVES);
  Engine::Log::SetEchoToStderr(true);
}

// The challenge's progress as the app stores it: the starting gift taken, `level` (1-based)
// next to play, `lives` left.
void StoreChallengeProgress(int level, int lives) {
  Engine::PreferenceStore& prefs = Engine::PreferenceStore::Current();
  prefs.SetBool(MyGameControllerScript::STARTING_GIFT_KEY, true);
  prefs.SetInt(MyGameControllerScript::LIVES_KEY, lives);
  prefs.SetInt(MyGameControllerScript::LAST_LEVEL_KEY, level - 1);
  prefs.Flush();
}

TEST(FlowEndToEnd, ALostPlayCostsALifeAndTryAgainReplaysTheSameLevelWithNothingCredited) {
  Engine::Log::SetEchoToStderr(false);
  HeadlessGame game("loss", 4, false);
  if (!game.ready) GTEST_SKIP() << "the game scenes or the autoplay module are not in this build";
  // Level 3 (the first levels' few obstacles can miss a slipping ball); with this seed the slip
  // meets one.
  constexpr int LEVEL_INDEX = 2;
  StoreChallengeProgress(LEVEL_INDEX + 1, MyGameControllerScript::CHALLENGE_LIVES);
  AutoplayDriver& driver = *game.driver;
  driver.slipChance = 1.0;  // the player holds on through an obstacle
  driver.reviveChance = 0.0;
  driver.multiplyChance = 0.0;
  int livesAtTryAgain = -1;
  TapLog log;
  log.onEach = [&](const std::string& button) {
    if (button == "ReplayButton" && livesAtTryAgain == -1)
      livesAtTryAgain = Engine::PreferenceStore::Current().GetInt(MyGameControllerScript::LIVES_KEY, -1);
  };
  log.Attach(driver);
  game.Start();

  // The lost play, its game-over panel, TRY AGAIN, and the reloaded scene's play under way.
  ASSERT_TRUE(game.FramesUntil(
      [&] {
        return log.Count("ReplayButton") >= 1 && LoadedLevelIndex() >= 0 &&
               !GameController::instance->PlayEnded() && MyGameControllerScript::instance &&
               MyGameControllerScript::instance->CollectionsStarted() == 0 && driver.PlaysFinished() >= 1;
      },
      20000))
      << "plays " << driver.PlaysFinished() << ", level " << LoadedLevelIndex();
  driver.continueAfterPlay = false;  // the replay's own end is not this test's business
  ASSERT_EQ(driver.Reports().size(), 1u);
  const auto& lost = driver.Reports()[0];
  EXPECT_FALSE(lost.won);
  EXPECT_TRUE(lost.died);
  EXPECT_TRUE(lost.slipped);
  EXPECT_EQ(lost.levelIndex, LEVEL_INDEX);
  EXPECT_EQ(lost.revives, 0);
  EXPECT_EQ(log.Count("SkipReviveButton"), 1);
  EXPECT_EQ(livesAtTryAgain, MyGameControllerScript::CHALLENGE_LIVES - 1);
  EXPECT_EQ(MyGameControllerScript::instance->GetLives(), MyGameControllerScript::CHALLENGE_LIVES - 1);
  // TRY AGAIN plays the same level, not the next one and not the challenge from the start.
  EXPECT_EQ(LoadedLevelIndex(), LEVEL_INDEX);
  EXPECT_EQ(Engine::PreferenceStore::Current().GetInt(MyGameControllerScript::LAST_LEVEL_KEY, -1), LEVEL_INDEX);
  EXPECT_EQ(log.Count("Collect Button"), 0);
  EXPECT_EQ(log.Count("Lucky Wheel Button"), 0);

  // Nothing earned, nothing credited (any request in flight gets its moment first).
  ASSERT_NE(MyPlayfabAPI::instance, nullptr);
  const std::string playFabId = MyPlayfabAPI::instance->GetPlayfabId();
  ASSERT_FALSE(playFabId.empty());
  game.FramesUntil([&] { return Engine::HttpService::Of(*game.runtime).Client().PendingCount() == 0; }, 600);
  EXPECT_EQ(Ledger(game.BackendData(), playFabId), std::vector<LedgerRow>{});
  EXPECT_EQ(MyPlayfabAPI::instance->CoinsBalance(), 0);
  Engine::Log::SetEchoToStderr(true);
}

TEST(FlowEndToEnd, WinningTheWholeChallengeEarnsEveryCoinThroughVerifiedWinsAndTheBigRewardOnce) {
  Engine::Log::SetEchoToStderr(false);
  HeadlessGame game("level30", 4, false);
  if (!game.ready) GTEST_SKIP() << "the game scenes or the autoplay module are not in this build";
  // A player at the start of the challenge with every life; every win's coins are multiplied
  // by a video. The backend pays each level's coins for its verified win only, and the big
  // reward only after verified wins of all 30 levels.
  StoreChallengeProgress(1, MyGameControllerScript::CHALLENGE_LIVES);
  Engine::PreferenceStore& prefs = Engine::PreferenceStore::Current();
  AutoplayDriver& driver = *game.driver;
  driver.slipChance = 0.0;
  driver.reviveChance = 0.0;
  driver.multiplyChance = 1.0;
  // Thirty levels and their pages: long frames keep the run short under the sanitizers too.
  game.frameSeconds = 1.0 / 30.0;
  int claimed = -1;
  TapLog log;
  log.onEach = [&](const std::string& button) {
    // The wheel's page has a claim button too: the big reward's is the one after its page opened.
    if (button == "Claim Button" && log.Count("Big Reward Button") > 0 && BigRewardScript::instance)
      claimed = BigRewardScript::instance->bigRewardAmount;
  };
  log.Attach(driver);
  game.Start();

  const int levels = MyGameControllerScript::CHALLENGE_LEVELS;
  // Once the big reward is claimed the finger rests (the next challenge's level 1 earns
  // nothing) while the last credits arrive.
  auto claimedAll = [&] {
    if (claimed != -1) driver.mode = AutoplayDriver::Mode::Watch;
    return driver.PlaysFinished() >= levels && claimed != -1;
  };
  ASSERT_TRUE(game.FramesUntil(claimedAll, 40000))
      << "plays " << driver.PlaysFinished() << ", level " << LoadedLevelIndex();
  ASSERT_EQ(driver.Reports().size(), static_cast<std::size_t>(levels));
  for (int level = 0; level < levels; ++level) {
    EXPECT_TRUE(driver.Reports()[level].won) << "level " << level + 1;
    EXPECT_EQ(driver.Reports()[level].levelIndex, level);
  }
  EXPECT_EQ(log.Count("Big Reward Button"), 1);
  EXPECT_GE(claimed, BigRewardScript::MIN_AMOUNT);
  EXPECT_LT(claimed, BigRewardScript::MAX_AMOUNT_EXCLUSIVE);

  ASSERT_NE(MyPlayfabAPI::instance, nullptr);
  const std::string playFabId = MyPlayfabAPI::instance->GetPlayfabId();
  ASSERT_FALSE(playFabId.empty());
  // One credit per won level that paid (its coins, or its wheel prize when the wheel was spun:
  // a wheel page left without a spin pays nothing), then the big reward; nothing refused.
  const std::size_t credits =
      static_cast<std::size_t>(log.Count("Collect x3 Button") + log.Count("Collect Button") + log.Count("Turn Button") + 1);
  auto paid = [&] {
    std::vector<LedgerRow> rows = Ledger(game.BackendData(), playFabId);
    return rows.size() == credits && rows.back().source == "bigreward" && MyPlayfabAPI::instance->Outbox().Empty();
  };
  game.FramesUntil(paid, 3000);
  const std::vector<LedgerRow> rows = Ledger(game.BackendData(), playFabId);
  ASSERT_EQ(rows.size(), credits) << ::testing::PrintToString(rows);
  long long total = 0;
  for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
    EXPECT_TRUE(rows[i].source == "level" || rows[i].source == "wheel") << rows[i].source;
    total += rows[i].delta;
  }
  EXPECT_EQ(rows.back(), (LedgerRow{"CO", claimed, "bigreward"})) << ::testing::PrintToString(rows);
  total += claimed;
  EXPECT_TRUE(MyPlayfabAPI::instance->Outbox().Empty()) << "every credit and proof was delivered";

  // The challenge starts over: the reloaded game is level 1 with every life.
  ASSERT_TRUE(game.FramesUntil([&] { return LoadedLevelIndex() == 0; }, 600)) << "level " << LoadedLevelIndex();
  EXPECT_EQ(prefs.GetInt(MyGameControllerScript::LIVES_KEY, -1), MyGameControllerScript::CHALLENGE_LIVES);
  EXPECT_EQ(Ledger(game.BackendData(), playFabId).size(), credits);
  EXPECT_EQ(MyPlayfabAPI::instance->CoinsBalance(), total);
  // Every coin it earned is proven on the server: a cash-out of them is paid from proven coins.
  EXPECT_EQ(EconomyTest::ProvenCoins(game.BackendData(), playFabId), total);
  Engine::Log::SetEchoToStderr(true);
}

// How many pixels of the last frame are close to `color`.
int PixelsNear(glm::vec3 color) {
  int width = 0, height = 0;
  auto rgba = SharedWindow().ReadPixels(width, height);
  int close = 0;
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    glm::vec3 px(rgba[i] / 255.0f, rgba[i + 1] / 255.0f, rgba[i + 2] / 255.0f);
    if (glm::length(px - color) < 0.1f) ++close;
  }
  return close;
}

TEST(FlowEndToEnd, TheStandInRewardedVideoAndInterstitialShowInTheFlowAndAreScreenshot) {
  if (!SharedWindow().IsOpen()) GTEST_SKIP() << "no offscreen GL context";
  Engine::Log::SetEchoToStderr(false);
  HeadlessGame game("ads", 4, true);
  if (!game.ready) GTEST_SKIP() << "the game scenes or the autoplay module are not in this build";
  Engine::Window& window = SharedWindow();
  game.runtime->SetScreenSize(window.DrawableWidth(), window.DrawableHeight());
  AutoplayDriver& driver = *game.driver;
  driver.slipChance = 0.0;
  driver.multiplyChance = 1.0;  // every coin reward is tripled through a rewarded video
  auto& ads = Engine::Ads::StandInAdNetwork::Current();
  const std::filesystem::path dir = ShotDir();

  // Only the frames that are photographed are drawn: the rest of the run is logic.
  auto shot = [&](const std::string& name) {
    Engine::RenderSystem::DrawFrame(*game.runtime, window.DrawableWidth(), window.DrawableHeight());
    return window.Screenshot((dir / (name + ".png")).string());
  };
  bool videoShot = false, interstitialShot = false, comboShot = false;
  int comboFrames = 0, interstitialFrames = 0;
  int videoGold = 0, interstitialWhite = 0;
  game.Start();
  const bool done = game.FramesUntil(
      [&] {
        const auto card = ads.ShowingCard();
        if (card == Engine::Ads::StandInAdNetwork::Card::RewardedVideo && !videoShot &&
            ads.RewardedSecondsLeft() <= 3) {
          videoShot = shot("flow-rewarded-video");
          videoGold = PixelsNear({1.0f, 0.78f, 0.16f});
        }
        interstitialFrames = card == Engine::Ads::StandInAdNetwork::Card::Interstitial ? interstitialFrames + 1 : 0;
        if (interstitialFrames == 20 && !interstitialShot) {
          interstitialShot = shot("flow-interstitial");
          interstitialWhite = PixelsNear({1.0f, 1.0f, 1.0f});
        }
        PlayerController* ball = PlayerController::instance;
        const bool combo = ball && ball->isComboEnabled && ball->comboObject && ball->comboObject->ActiveInHierarchy();
        comboFrames = combo ? comboFrames + 1 : 0;
        if (comboFrames == 12 && !comboShot) comboShot = shot("flow-mid-combo");
        return videoShot && interstitialShot && comboShot;
      },
      60 * 400);
  EXPECT_TRUE(done) << "video " << videoShot << ", interstitial " << interstitialShot << ", combo " << comboShot
                    << " after " << driver.PlaysFinished() << " plays";
  EXPECT_TRUE(videoShot);
  EXPECT_TRUE(interstitialShot);
  EXPECT_TRUE(comboShot);
  // The cards really drew: the video's gold countdown ring, the interstitial's white card.
  EXPECT_GT(videoGold, 2000);
  EXPECT_GT(interstitialWhite, 20000);
  bool askedVideo = false, askedInterstitial = false;
  for (const auto& request : ads.Requests()) {
    askedVideo |= request.operation == "ShowRewardedVideo";
    askedInterstitial |= request.operation == "ShowInterstitial";
  }
  EXPECT_TRUE(askedVideo);
  EXPECT_TRUE(askedInterstitial);
  EXPECT_GE(driver.Taps().count("Collect x3 Button"), 1u);
  for (const char* name : {"flow-rewarded-video", "flow-interstitial", "flow-mid-combo"})
    EXPECT_TRUE(std::filesystem::exists(dir / (std::string(name) + ".png"))) << name;
  Engine::Log::SetEchoToStderr(true);
}

}  // namespace
