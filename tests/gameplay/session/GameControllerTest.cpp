// The session of one play on the manual clock, in a small game scene of real components:
// level start, the score carried across wins and cleared by a loss, the win exactly once, the
// revive offer (threshold, once per play, countdown), the replay path and its interstitial gate.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>

#include "gameplay/GameController.h"
#include "gameplay/Platforms.h"
#include "gameplay/PoolSimple.h"
#include "monetization/AdsScript.h"
#include "platform/ads/StandInAdNetwork.h"
#include "platform/ads/StandInAdOptions.h"
#include "platform/render/Texture.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/PreferenceStore.h"
#include "services/GameSettingsPrefs.h"
#include "tests/gameplay/session/SessionScene.h"
#include "tests/support/ScopedPreferenceStore.h"

using SessionTest::ClearLevel;
using SessionTest::MakeLevel;

namespace {

constexpr double FRAME = 1.0 / 60.0;
constexpr const char* DEADLY_TOP = "111111111111";

class Session : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine::Log::SetEchoToStderr(false);
    Corvane::GameSettingsPrefs::Reload();
    GameController::lastAddsTime = std::numeric_limits<float>::lowest();
    Corvane::AdsManager::advertisingLink.clear();
    world.SetLevels({ClearLevel(8), ClearLevel(8), ClearLevel(8)});
    world.Register(runtime);
  }
  void TearDown() override {
    runtime.Shutdown();
    Corvane::AdsManager::advertisingLink.clear();
    Corvane::GameSettingsPrefs::Reload();
    Engine::Log::SetEchoToStderr(true);
  }

  // Loads the game scene and runs its first frame (level start).
  void Load() {
    runtime.LoadSceneImmediately("Game");
    runtime.Tick(FRAME);
  }
  void Seconds(double seconds) { runtime.Advance(static_cast<int>(seconds * 60.0 + 0.5), FRAME); }
  // Frames until `done` (at most a minute of play).
  template <typename Fn>
  void RunUntil(Fn done) {
    for (int i = 0; i < 3600 && !done(); ++i) runtime.Tick(FRAME);
    ASSERT_TRUE(done());
  }
  // Holds the finger down until the play ends (a clear level is won this way).
  void HoldUntilTheEnd() {
    world.ball->MouseDown();
    RunUntil([&] { return world.session->PlayEnded(); });
    world.ball->MouseUp();
  }
  // The replay button, and the frame in which the fresh scene replaces this one and starts.
  void Replay() {
    world.session->ReplayLevelButton();
    runtime.Tick(FRAME);
    runtime.Tick(FRAME);
  }
  // The app layer's controller in the scene, past its first run (five lives, gift given: a
  // first run would start the challenge over at level 1).
  void UseApp() {
    prefs->SetInt("LivesKey", 5);
    prefs->SetBool("StartingGiftKey", true);
    world.withApp = true;
  }
  // The advertising front over the stand-in network, with a video of `seconds` that nobody
  // closes but the test; loads fill at once. Loads the scene and runs its first frame.
  void LoadWithVideos(double seconds) {
    Engine::Ads::StandInAdOptions options;
    options.initializeSeconds = 0.0;
    options.loadSeconds = 0.0;
    options.fillRate = 1.0;
    options.rewardedSeconds = seconds;
    options.seed = 5;
    Engine::Ads::StandInAdNetwork::Current().SetOptions(options);
    runtime.LoadSceneImmediately("Game");
    Engine::GameObject::Create("Ads")->AddComponent<AdsScript>();
    runtime.Tick(FRAME);
    Seconds(0.5);  // the network starts and the video loads
  }
  Engine::Ads::StandInAdNetwork& Network() { return Engine::Ads::StandInAdNetwork::Current(); }
  int Pref(const char* key) { return prefs->GetInt(key, -1); }
  bool Shown(Engine::GameObject* object) { return object->ActiveInHierarchy(); }

  Engine::Runtime runtime;
  TestSupport::ScopedPreferenceStore prefs;  // in memory, current while the fixture lives
  SessionTest::SessionWorld world;
};

// ---- level start ----------------------------------------------------------------------------

TEST_F(Session, NothingStoredPlaysTheFirstLevelAndFillsTheScene) {
  Load();
  EXPECT_EQ(GameController::instance, world.session);
  EXPECT_EQ(GameController::CurrentLevelIndex(), 0);
  EXPECT_EQ(world.currentLevelText->GetText(), "1");
  EXPECT_EQ(world.nextLevelText->GetText(), "2");
  EXPECT_EQ(world.scoreText->GetText(), "0");
  EXPECT_EQ(GameController::Score(), 0);
  EXPECT_EQ(GameController::DefaultPlatformMaterial(), world.defaultMaterial);
  EXPECT_EQ(GameController::ObstaclePlatformMaterial(), world.obstacleMaterial);

  // The ring pool: named "Platform", 20 instances of the level's template; the 8-ring tower.
  ASSERT_NE(world.session->PlatformPool(), nullptr);
  EXPECT_EQ(world.session->PlatformPool()->name, "Platform");
  EXPECT_EQ(world.session->PlatformPool()->pooledObjects.size(), 20u);
  EXPECT_EQ(world.levelController->PlatformsQueueCount(), 8);

  // Colours of the preset the fetch attached: the camera clears with the first, the
  // background runs from the first (bottom) to the second (top).
  const auto& preset = world.session->CurrentLevel()->levelColorPreset;
  ASSERT_TRUE(preset);
  EXPECT_EQ(world.camera->backgroundColor, preset->cameraStartColor);
  EXPECT_FALSE(world.camera->orthographic);
  ASSERT_TRUE(world.background->backgroundTexture);
  const auto& texture = *world.background->backgroundTexture;
  EXPECT_NEAR(texture.GetPixel(0, 0).b, preset->cameraStartColor.b, 1.0 / 255);
  EXPECT_NEAR(texture.GetPixel(0, texture.Height() - 1).b, preset->cameraEndColor.b, 1.0 / 255);

  // The template ad requests of a level start.
  EXPECT_EQ(world.handler->showBanner, 1);
  EXPECT_EQ(world.handler->requestVideo, 1);
  EXPECT_EQ(world.handler->requestInterstitial, 0);  // reports loaded already: not requested again
  EXPECT_EQ(world.handler->destroyBanner, 0);
}

TEST_F(Session, StoredLevelIsPlayedAndOnePastTheLastStartsOver) {
  struct Case {
    int stored, played;
  };
  for (Case c : {Case{2, 2}, Case{1, 1}, Case{3, 0}, Case{7, 0}}) {
    prefs->SetInt("lastLevel", c.stored);
    Load();
    EXPECT_EQ(GameController::CurrentLevelIndex(), c.played) << c.stored;
    EXPECT_EQ(world.currentLevelText->GetText(), std::to_string(c.played + 1));
    EXPECT_EQ(Pref("lastLevel"), c.stored >= 3 ? 0 : c.stored);
  }
}

TEST_F(Session, OrthographicTuningSwitchesTheCamera) {
  world.projectData->isOrthographicCamera = true;
  Load();
  EXPECT_TRUE(world.camera->orthographic);
}

TEST_F(Session, TellsTheAppLayerTheLevelNumberAndTheTimerUsesIt) {
  UseApp();
  prefs->SetInt("lastLevel", 2);
  Load();
  ASSERT_NE(world.app, nullptr);
  EXPECT_EQ(world.app->currentLevel, 3);
  Seconds(1.5);
  EXPECT_EQ(world.timerText->GetText(), "00:36");
}

TEST_F(Session, LeavingTheSceneDestroysTheTemplateBanner) {
  Load();
  runtime.LoadScene("Game");
  runtime.Tick(FRAME);
  EXPECT_EQ(world.handler->destroyBanner, 1);
  runtime.Tick(FRAME);
  EXPECT_EQ(world.handler->showBanner, 2);
  EXPECT_EQ(world.loads, 2);
}

// ---- score across plays ---------------------------------------------------------------------

TEST_F(Session, ScoreIsCarriedAcrossWinsAndClearedByALoss) {
  Load();
  HoldUntilTheEnd();  // 8 rings
  EXPECT_TRUE(world.ball->HasWon());
  EXPECT_EQ(GameController::Score(), 8);
  EXPECT_EQ(Pref("playerScore"), 8);
  EXPECT_EQ(Pref("lastLevel"), 1);
  EXPECT_EQ(Pref("playerBestScore"), -1);  // a win does not touch the best score

  Replay();
  EXPECT_EQ(GameController::CurrentLevelIndex(), 1);
  EXPECT_EQ(GameController::Score(), 8);
  EXPECT_EQ(world.scoreText->GetText(), "8");
  HoldUntilTheEnd();
  EXPECT_EQ(GameController::Score(), 16);
  EXPECT_EQ(Pref("playerScore"), 16);
  EXPECT_EQ(Pref("lastLevel"), 2);

  Replay();
  EXPECT_EQ(GameController::Score(), 16);
  world.timer->BeginTimer();
  GameController::GameOver();
  EXPECT_EQ(Pref("playerScore"), 0);
  EXPECT_EQ(Pref("playerBestScore"), 16);
  EXPECT_EQ(GameController::Score(), 16);  // in memory the play keeps its score (a revive goes on with it)

  Replay();
  EXPECT_EQ(GameController::CurrentLevelIndex(), 2);  // the same level after a loss
  EXPECT_EQ(GameController::Score(), 0);
  EXPECT_EQ(GameController::BestScore(), 16);
  EXPECT_EQ(world.scoreText->GetText(), "0");
}

TEST_F(Session, TheResultOfAPlayIsOnDiskAtOnce) {
  // A real store file; a second store opened on it sees only what was flushed, as the next run
  // of an app killed on the result panel would.
  const auto file = std::filesystem::temp_directory_path() /
                    ("ringfall-session-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                     std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".db");
  std::filesystem::remove(file);
  auto store = Engine::PreferenceStore::Open(file);
  Engine::PreferenceStore::SetCurrent(store.get());
  Load();
  HoldUntilTheEnd();
  {
    auto nextRun = Engine::PreferenceStore::Open(file);
    EXPECT_EQ(nextRun->GetInt("lastLevel", -1), 1);
    EXPECT_EQ(nextRun->GetInt("playerScore", -1), 8);
  }
  Replay();
  GameController::GameOver();
  {
    auto nextRun = Engine::PreferenceStore::Open(file);
    EXPECT_EQ(nextRun->GetInt("playerScore", -1), 0);
    EXPECT_EQ(nextRun->GetInt("playerBestScore", -1), 8);
  }
  runtime.Shutdown();
  Engine::PreferenceStore::SetCurrent(prefs.get());
  store.reset();
  std::filesystem::remove(file);
  std::filesystem::remove(file.string() + "-wal");
  std::filesystem::remove(file.string() + "-shm");
}

TEST_F(Session, BestScoreIsWrittenOnlyWhenBeaten) {
  struct Case {
    int best, score, stored;
  };
  for (Case c : {Case{3, 5, 5}, Case{5, 3, 5}, Case{5, 5, 5}, Case{0, 0, 0}}) {
    prefs->SetInt("playerBestScore", c.best);
    prefs->SetInt("playerScore", c.score);
    Load();
    EXPECT_EQ(GameController::BestScore(), c.best);
    GameController::GameOver();
    EXPECT_EQ(Pref("playerBestScore"), c.stored) << c.best << " " << c.score;
    EXPECT_EQ(GameController::BestScore(), c.stored);
    EXPECT_EQ(Pref("playerScore"), 0);
  }
}

// ---- the win --------------------------------------------------------------------------------

TEST_F(Session, TheLastRingWinsExactlyOnce) {
  UseApp();
  Load();
  world.ball->MouseDown();
  EXPECT_TRUE(world.timer->timerGoing);  // the first press started the timer
  RunUntil([&] { return world.session->PlayEnded(); });
  EXPECT_TRUE(world.ball->HasWon());
  EXPECT_FALSE(world.ball->isEnabled);
  EXPECT_EQ(world.levelController->PlatformsQueueCount(), 0);
  // At once: the timer ends and the after-play interface shows; the win panel waits 1.5 s.
  EXPECT_FALSE(world.timer->timerGoing);
  EXPECT_EQ(world.timer->StartingTime, 0.0f);
  EXPECT_TRUE(Shown(world.afterPlayPanel));
  EXPECT_FALSE(Shown(world.winPanel));

  // Nothing after the result starts a second one: not another win, a late obstacle or the clock.
  GameController::WinGame();
  GameController::GameOver();
  world.timer->ResumeTimer();  // even a timer that somehow ran on
  Seconds(35);
  EXPECT_EQ(Pref("playerScore"), 8);
  EXPECT_EQ(Pref("lastLevel"), 1);
  EXPECT_EQ(Pref("playerBestScore"), -1);
  EXPECT_TRUE(Shown(world.winPanel));
  EXPECT_FALSE(Shown(world.gameOverPanel));
  EXPECT_EQ(world.levelText->GetText(), "Level 1");
  EXPECT_EQ(world.app->GetLives(), 5);
  EXPECT_EQ(world.app->currentLevel, 1);  // the level just won
}

TEST_F(Session, TheWinPanelFollowsOneAndAHalfSecondsAfterTheWin) {
  Load();
  world.ball->MouseDown();
  RunUntil([&] { return world.session->PlayEnded(); });
  runtime.Advance(88, FRAME);
  EXPECT_FALSE(Shown(world.winPanel));
  runtime.Advance(3, FRAME);
  EXPECT_TRUE(Shown(world.winPanel));
  EXPECT_FALSE(Shown(world.gameUIPanel));
}

// ---- game over and the revive offer ---------------------------------------------------------

TEST_F(Session, ReviveIsOfferedFromMinReviveScore) {
  struct Case {
    int minReviveScore, score;
    bool offered;
  };
  for (Case c : {Case{10, 9, false}, Case{10, 10, true}, Case{10, 25, true}, Case{3, 3, true}, Case{3, 2, false}}) {
    world.adsSettings->adsFrequensy.minReviveScore = c.minReviveScore;
    prefs->SetInt("playerScore", c.score);
    Load();
    world.timer->BeginTimer();
    runtime.Advance(30, FRAME);
    const float left = world.timer->remainingTime;
    GameController::GameOver();
    EXPECT_EQ(GameController::showRevive, c.offered) << c.score;
    // An offer pauses the timer (the time stays); no offer ends it.
    EXPECT_FALSE(world.timer->timerGoing);
    EXPECT_EQ(world.timer->remainingTime, c.offered ? left : 0.0f);
    EXPECT_TRUE(Shown(world.afterPlayPanel));
    EXPECT_FALSE(Shown(world.gameOverPanel));
    Seconds(1.5);
    EXPECT_TRUE(Shown(world.gameOverPanel));
    EXPECT_EQ(Shown(world.reviveGameOverPanel), c.offered);
    EXPECT_EQ(Shown(world.defaultGameOverPanel), !c.offered);
  }
}

TEST_F(Session, ReviveCountdownRunsSixToZeroWithTheSkipButtonFromFour) {
  UseApp();
  prefs->SetInt("playerScore", 12);
  Load();
  GameController::GameOver();
  Seconds(1.5);
  ASSERT_TRUE(Shown(world.reviveGameOverPanel));
  const char* expected[] = {"6", "5", "4", "3", "2", "1", "0"};
  for (int second = 0; second < 7; ++second) {
    EXPECT_EQ(world.reviveTimer->GetText(), expected[second]) << second;
    EXPECT_EQ(Shown(world.skipReviveButton), second >= 2) << second;
    EXPECT_TRUE(Shown(world.reviveGameOverPanel));
    Seconds(0.5);
    EXPECT_EQ(world.reviveTimer->GetText(), expected[second]);
    Seconds(0.5);
  }
  // Seven seconds after the offer the ordinary panel, which takes the life.
  EXPECT_FALSE(Shown(world.reviveGameOverPanel));
  EXPECT_TRUE(Shown(world.defaultGameOverPanel));
  EXPECT_EQ(world.bestScoreText->GetText(), "12");
  EXPECT_EQ(world.app->GetLives(), 4);
}

TEST_F(Session, OneRevivePerPlayThenTheOrdinaryPanel) {
  UseApp();
  prefs->SetInt("playerScore", 10);
  Load();
  world.timer->BeginTimer();
  Seconds(10);
  GameController::GameOver();
  const float left = world.timer->remainingTime;
  Seconds(2.5);
  EXPECT_EQ(world.reviveTimer->GetText(), "5");

  // The revive button asks the app layer for the video; its payout revives.
  world.session->ReviveAdsButton();
  EXPECT_TRUE(world.app->isInReviveRewardedAdButtonClicked);
  world.session->ReviveThePlayer();
  EXPECT_TRUE(world.session->Revived());
  EXPECT_FALSE(Shown(world.gameOverPanel));
  EXPECT_TRUE(Shown(world.gameUIPanel));
  EXPECT_FALSE(Shown(world.afterPlayPanel));
  EXPECT_TRUE(world.timer->timerGoing);
  EXPECT_NEAR(world.timer->remainingTime, left + 30.0f - FRAME, 1e-3);
  Seconds(10);  // the stopped countdown never reaches the ordinary panel
  EXPECT_FALSE(Shown(world.gameOverPanel));
  EXPECT_EQ(world.app->GetLives(), 5);
  EXPECT_EQ(GameController::Score(), 10);

  GameController::GameOver();
  EXPECT_FALSE(GameController::showRevive);
  EXPECT_EQ(world.timer->StartingTime, 0.0f);  // ended, not paused
  Seconds(1.5);
  EXPECT_TRUE(Shown(world.defaultGameOverPanel));
  EXPECT_FALSE(Shown(world.reviveGameOverPanel));
  EXPECT_EQ(world.app->GetLives(), 4);
  // A payout arriving now does not bring the ball back.
  world.session->ReviveThePlayer();
  EXPECT_TRUE(Shown(world.defaultGameOverPanel));
}

TEST_F(Session, TheCountdownHoldsWhileTheReviveVideoShowsAndItsPayoutRevives) {
  UseApp();
  prefs->SetInt("playerScore", 12);
  LoadWithVideos(10.0);  // longer than the whole countdown
  GameController::GameOver();
  Seconds(3);  // half of the "5" gone
  ASSERT_EQ(world.reviveTimer->GetText(), "5");
  world.session->ReviveAdsButton();
  ASSERT_EQ(Network().ShowingCard(), Engine::Ads::StandInAdNetwork::Card::RewardedVideo);
  Seconds(9.5);
  EXPECT_EQ(world.reviveTimer->GetText(), "5");
  EXPECT_TRUE(Shown(world.reviveGameOverPanel));
  EXPECT_FALSE(Shown(world.defaultGameOverPanel));
  EXPECT_EQ(world.app->GetLives(), 5);

  Seconds(1);  // the video runs to its end: its payout revives
  EXPECT_TRUE(Network().RewardedWatchedToEnd());
  EXPECT_TRUE(world.session->Revived());
  EXPECT_TRUE(world.ball->isEnabled);
  EXPECT_FALSE(Shown(world.gameOverPanel));
  Network().CloseCard();
  Seconds(10);
  EXPECT_FALSE(Shown(world.gameOverPanel));
  EXPECT_EQ(world.app->GetLives(), 5);
}

TEST_F(Session, AVideoClosedEarlyLetsTheCountdownGoOnFromWhereItHeld) {
  UseApp();
  prefs->SetInt("playerScore", 12);
  LoadWithVideos(10.0);
  GameController::GameOver();
  Seconds(3);
  world.session->ReviveAdsButton();
  Seconds(3);
  Network().CloseCard();  // closed before its end: no payout
  // Half a second of "5" was left when the video came up.
  Seconds(0.4);
  EXPECT_EQ(world.reviveTimer->GetText(), "5");
  Seconds(0.2);
  EXPECT_EQ(world.reviveTimer->GetText(), "4");
  Seconds(4.4);
  EXPECT_TRUE(Shown(world.reviveGameOverPanel));
  EXPECT_EQ(world.reviveTimer->GetText(), "0");
  Seconds(1);
  EXPECT_TRUE(Shown(world.defaultGameOverPanel));
  EXPECT_EQ(world.app->GetLives(), 4);
}

TEST_F(Session, APayoutAfterTheOfferClosedDoesNothing) {
  // The offer closes when its countdown runs out or is skipped; a video's payout after that
  // (a late one, or one that finished behind the ordinary panel) neither revives nor gives the
  // life back.
  struct Case {
    const char* name;
    bool skip;
  };
  for (Case c : {Case{"ran out", false}, Case{"skipped", true}}) {
    UseApp();
    prefs->SetInt("LivesKey", 5);
    prefs->SetInt("playerScore", 12);
    Load();
    world.timer->BeginTimer();
    GameController::GameOver();
    Seconds(3);
    world.session->ReviveAdsButton();  // the routing flag is set; the video is still to come
    if (c.skip)
      world.ui->SkipRevive();
    else
      Seconds(6.5);
    ASSERT_TRUE(Shown(world.defaultGameOverPanel)) << c.name;
    ASSERT_EQ(world.app->GetLives(), 4) << c.name;

    world.app->RewardedAdFunction();  // the revive video pays out now
    EXPECT_FALSE(world.session->Revived()) << c.name;
    EXPECT_TRUE(world.session->PlayEnded()) << c.name;
    EXPECT_TRUE(Shown(world.defaultGameOverPanel)) << c.name;
    EXPECT_FALSE(Shown(world.gameUIPanel)) << c.name;
    EXPECT_FALSE(world.timer->timerGoing) << c.name;
    EXPECT_EQ(world.app->GetLives(), 4) << c.name;
  }
}

TEST_F(Session, AFingerHeldAtTimeOutBreaksNoMoreRings) {
  world.SetLevels({ClearLevel(30)});
  Load();
  world.ball->MouseDown();
  world.ball->MouseUp();  // one break, then resting on the next ring
  RunUntil([&] { return GameController::Score() == 1 && !world.ball->IsDropping(); });
  Seconds(1);
  // The time runs out on the next frame, while the press has a drop under way.
  world.timer->remainingTime = 1.0f + 0.5f * static_cast<float>(FRAME);
  world.ball->MouseDown();
  ASSERT_TRUE(world.ball->IsDropping());
  runtime.Tick(FRAME);
  ASSERT_TRUE(world.session->PlayEnded());
  EXPECT_EQ(world.timerText->GetText(), "00:00");

  Seconds(2);  // the finger stays down under the after-play panel
  EXPECT_EQ(GameController::Score(), 1);
  EXPECT_EQ(world.levelController->PlatformsQueueCount(), 19);
  ASSERT_NE(world.levelController->NextPlatform(), nullptr);
  EXPECT_EQ(world.levelController->NextPlatform()->platformIndex, 28);
  // The drop under way was called off: the ball stays on its ring.
  EXPECT_FALSE(world.ball->IsDropping());
  EXPECT_NEAR(world.ball->transform().Position().y,
              world.levelController->NextPlatform()->transform().Position().y + world.ball->playerOffset, 1e-4);
  world.ball->MouseUp();
}

TEST_F(Session, TheLastRingUnderwayAtTimeOutIsLeftForTheRevive) {
  world.SetLevels({ClearLevel(2)});
  prefs->SetInt("playerScore", 10);
  Load();
  world.ball->MouseDown();
  world.ball->MouseUp();
  RunUntil([&] { return GameController::Score() == 11 && !world.ball->IsDropping(); });
  ASSERT_EQ(world.levelController->PlatformsQueueCount(), 1);
  world.timer->remainingTime = 1.0f + 0.5f * static_cast<float>(FRAME);
  world.ball->MouseDown();  // the drop onto nothing: the last ring would break
  runtime.Tick(FRAME);
  ASSERT_TRUE(world.session->PlayEnded());
  ASSERT_TRUE(GameController::showRevive);
  Seconds(2);
  EXPECT_FALSE(world.ball->HasWon());
  EXPECT_EQ(GameController::Score(), 11);
  EXPECT_EQ(world.levelController->PlatformsQueueCount(), 1);

  world.session->ReviveThePlayer();
  world.ball->MouseUp();
  world.ball->MouseDown();
  RunUntil([&] { return world.session->PlayEnded(); });
  EXPECT_TRUE(world.ball->HasWon());
  EXPECT_EQ(GameController::Score(), 12);
  EXPECT_EQ(Pref("lastLevel"), 1);
}

TEST_F(Session, TheScoreStopsAtTheLargestNumberItCanHold) {
  constexpr int MOST = std::numeric_limits<int>::max();
  for (int stored : {MOST - 3, MOST}) {
    prefs->SetInt("playerScore", stored);
    prefs->SetInt("lastLevel", 0);
    Load();
    HoldUntilTheEnd();  // 8 rings
    EXPECT_EQ(GameController::Score(), MOST) << stored;
    EXPECT_EQ(Pref("playerScore"), MOST) << stored;
    EXPECT_EQ(world.scoreText->GetText(), "2147483647") << stored;

    Replay();
    world.ball->MouseDown();
    world.ball->MouseUp();
    Seconds(0.5);
    GameController::GameOver();
    EXPECT_EQ(Pref("playerBestScore"), MOST) << stored;
    Seconds(1.5);
    world.ui->SkipRevive();
    Seconds(1.5);  // the ordinary panel counts the score up over a second
    EXPECT_EQ(world.resultScoreText->GetText(), "2147483647") << stored;
    EXPECT_EQ(world.bestScoreText->GetText(), "2147483647") << stored;
  }
}

TEST_F(Session, TheBallsDeathOffersTheReviveAndTheReviveRestoresIt) {
  world.SetLevels({MakeLevel({DEADLY_TOP, "000000000000", "000000000000"})});
  prefs->SetInt("playerScore", 10);
  Load();
  world.ball->MouseDown();  // obstacle under the ball before any break: instant death
  EXPECT_TRUE(world.ball->HasDied());
  EXPECT_FALSE(world.ball->isEnabled);
  EXPECT_TRUE(world.session->PlayEnded());
  EXPECT_TRUE(GameController::showRevive);
  EXPECT_FALSE(world.timer->timerGoing);
  EXPECT_EQ(world.timer->StartingTime, 30.0f);  // paused
  world.ball->MouseUp();
  Seconds(1.5);
  ASSERT_TRUE(Shown(world.reviveGameOverPanel));
  world.session->ReviveThePlayer();
  EXPECT_TRUE(world.ball->isEnabled);
  EXPECT_TRUE(world.session->Revived());
  EXPECT_FALSE(world.session->PlayEnded());
  EXPECT_FALSE(Shown(world.gameOverPanel));
  EXPECT_TRUE(world.timer->timerGoing);
  // The press started the timer (its first step took one frame); 30 extra seconds on resume.
  EXPECT_NEAR(world.timer->remainingTime, 60.0f - 2 * FRAME, 1e-3);
}

TEST_F(Session, RunningOutOfTimeLosesThePlayAndTakesALife) {
  UseApp();
  Load();
  world.ball->MouseDown();
  world.ball->MouseUp();  // one break, then resting on the next ring
  RunUntil([&] { return world.session->PlayEnded(); });
  EXPECT_LT(world.timer->StartingTime, 1.0f);  // ended
  EXPECT_EQ(world.timerText->GetText(), "00:00");
  EXPECT_TRUE(world.ball->isEnabled);  // the ball itself stays on its ring
  Seconds(1.5);
  EXPECT_TRUE(Shown(world.defaultGameOverPanel));
  EXPECT_EQ(world.app->GetLives(), 4);
  EXPECT_EQ(Pref("playerScore"), 0);
}

TEST_F(Session, ASecondGameOverInOnePlayStartsNoSecondResult) {
  UseApp();
  prefs->SetInt("playerScore", 10);
  Load();
  GameController::GameOver();
  Seconds(0.5);
  GameController::GameOver();  // e.g. the clock running out behind the offer
  Seconds(1.0);
  EXPECT_EQ(world.reviveTimer->GetText(), "6");
  Seconds(7.5);
  EXPECT_TRUE(Shown(world.defaultGameOverPanel));
  EXPECT_EQ(world.app->GetLives(), 4);  // one life, not two
  Seconds(3);
  EXPECT_EQ(world.app->GetLives(), 4);
}

// ---- replay ---------------------------------------------------------------------------------

TEST_F(Session, ReplayReloadsTheGameScene) {
  Load();
  Replay();
  EXPECT_EQ(world.loads, 2);
  EXPECT_EQ(GameController::instance, world.session);
  EXPECT_EQ(runtime.FindObjectsOfType<GameController>().size(), 1u);
}

TEST_F(Session, ReplayShowsTheTemplateInterstitialAtMostOncePerDelay) {
  Load();
  Seconds(2);
  Replay();  // the first replay after app start always passes
  EXPECT_EQ(world.handler->showInterstitial, 1);
  EXPECT_NEAR(GameController::lastAddsTime, 2.0, 0.05);
  Seconds(20);
  Replay();  // 20 s later
  EXPECT_EQ(world.handler->showInterstitial, 1);
  Seconds(9.0);
  Replay();  // just under 30 s after the first
  EXPECT_EQ(world.handler->showInterstitial, 1);
  Seconds(1.0);
  Replay();  // more than 30 s after the first
  EXPECT_EQ(world.handler->showInterstitial, 2);
  EXPECT_EQ(world.loads, 5);
}

TEST_F(Session, ReplayGateUsesRealTimeAndTheSettingsDelay) {
  world.adsSettings->adsFrequensy.showInterstitialDelay = 5;
  Load();
  Replay();
  runtime.SetTimeScale(0.0f);  // a paused game clock does not hold real time back
  Seconds(6);
  Replay();
  EXPECT_EQ(world.handler->showInterstitial, 2);
}

TEST_F(Session, ReplayAlwaysAsksTheAdvertisingFront) {
  // The front lives on its own surviving object and applies its own gate.
  runtime.LoadSceneImmediately("Game");
  Engine::GameObject::Create("Ads")->AddComponent<AdsScript>();
  runtime.Tick(FRAME);
  Corvane::GameSettingsPrefs::Set("no_ads", true);  // the template's gate is shut; the front is still asked
  auto interstitialCalls = [] {
    int calls = 0;
    for (const auto& request : Engine::Ads::StandInAdNetwork::Current().Requests())
      calls += request.operation.find("Interstitial") != std::string::npos;
    return calls;
  };
  for (int i = 0; i < 3; ++i) {
    const int before = interstitialCalls();
    Seconds(1);
    Replay();
    EXPECT_GT(interstitialCalls(), before) << i;
  }
  EXPECT_EQ(world.handler->showInterstitial, 0);
}

TEST_F(Session, TimeRunningOutBehindAReviveOfferResumesWithThirtyMoreSeconds) {
  prefs->SetInt("playerScore", 10);
  Load();
  world.ball->MouseDown();
  world.ball->MouseUp();
  RunUntil([&] { return world.session->PlayEnded(); });
  ASSERT_TRUE(GameController::showRevive);
  const float left = world.timer->remainingTime;
  EXPECT_LT(left, 1.0f);
  EXPECT_GT(left, 1.0f - 2 * FRAME);
  EXPECT_EQ(world.timer->StartingTime, 30.0f);  // paused, not ended
  Seconds(3);
  world.session->ReviveThePlayer();
  EXPECT_NEAR(world.timer->remainingTime, left + 30.0f - FRAME, 1e-3);
  EXPECT_EQ(world.timer->TimerRingFill->FillAmount(), 1.0f);
  EXPECT_EQ(world.timer->TimerRingFill->color, TimerController::GREEN);
  EXPECT_EQ(world.timerText->GetText(), "00:30");
}

TEST_F(Session, NoAdsSettingKeepsTheTemplateInterstitialAway) {
  Corvane::GameSettingsPrefs::Set("no_ads", true);
  Load();
  for (int i = 0; i < 3; ++i) {
    Seconds(40);
    Replay();
  }
  EXPECT_EQ(world.handler->showInterstitial, 0);
  EXPECT_EQ(GameController::lastAddsTime, std::numeric_limits<float>::lowest());
  EXPECT_EQ(world.loads, 4);  // the replays themselves go on
}

}  // namespace
