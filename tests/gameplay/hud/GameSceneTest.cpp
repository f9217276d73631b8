// The authored game scene, built from the catalogue and rendered offscreen: the HUD's texts,
// the input zone with the settings window, the result panels' order. With
// RINGFALL_SCREENSHOT_DIR set, the cases also write the screenshots a designer looks at.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/SceneCatalog.h"
#include "gameplay/GameController.h"
#include "gameplay/LevelController.h"
#include "gameplay/MouseDownZone.h"
#include "gameplay/Platforms.h"
#include "gameplay/PlayerController.h"
#include "gameplay/SettingsWindow.h"
#include "gameplay/TimerController.h"
#include "gameplay/UIController.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Renderer.h"
#include "platform/render/Window.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Random.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/PreferenceStore.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "services/GameSettingsPrefs.h"
#include "tests/support/OffscreenWindow.h"

using namespace Engine;

namespace {

constexpr double FRAME = 1.0 / 60.0;

Window& SharedWindow() { return TestSupport::OffscreenWindow(540, 960); }

class GameScene : public ::testing::Test {
 protected:
  void SetUp() override {
    store = PreferenceStore::OpenInMemory();
    PreferenceStore::SetCurrent(store.get());
    Corvane::GameSettingsPrefs::Reload();
    Random::InitState(7);
    runtime = std::make_unique<Runtime>();
    runtime->SetScreenSize(540, 960);
    App::RegisterCatalogScenes(*runtime);
    if (SharedWindow().IsOpen()) RenderSystem::Install(*runtime, SharedWindow(), false);
  }
  void TearDown() override {
    runtime->Shutdown();
    runtime.reset();
    Renderer::ResetForTests();
    PreferenceStore::SetCurrent(nullptr);
  }
  void Load() {
    runtime->LoadSceneImmediately("Game");
    runtime->Tick(FRAME);
    // The app layer's own pages (challenge, gifts) open over the game; these cases look at the
    // game's interface.
    for (const char* name : {"Challenge Page", "Challenge Failed Notice", "LoadingScreen", "Loading Screen"})
      if (GameObject* page = runtime->Find(name)) page->SetActive(false);
    ui = runtime->FindObjectOfType<UIController>();
    player = PlayerController::instance;
    zone = runtime->FindObjectOfType<MouseDownZone>();
    settings = runtime->FindObjectOfType<SettingsWindow>();
    ASSERT_NE(ui, nullptr);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(zone, nullptr);
    ASSERT_NE(GameController::instance, nullptr);
  }
  void Shot(const std::string& name) {
    const char* dir = std::getenv("RINGFALL_SCREENSHOT_DIR");
    if (!dir || !SharedWindow().IsOpen()) return;
    // The shots show the game's own interface: a shop page the app layer opened over it is
    // set aside for the picture only.
    GameObject* shop = runtime->Find("Shop Panel Holder");
    bool shopShown = shop && shop->ActiveSelf();
    if (shopShown) shop->SetActive(false);
    RenderSystem::DrawFrame(SharedWindow().DrawableWidth(), SharedWindow().DrawableHeight());
    SharedWindow().Screenshot((std::filesystem::path(dir) / (name + ".png")).string());
    if (shopShown) shop->SetActive(true);
  }
  static std::string TextOf(UI::Text* text) { return text ? text->text : "<none>"; }
  void Press() { zone->OnPointerDown({}); }
  void Release() { zone->OnPointerUp({}); }

  std::unique_ptr<PreferenceStore> store;
  std::unique_ptr<Runtime> runtime;
  UIController* ui = nullptr;
  PlayerController* player = nullptr;
  MouseDownZone* zone = nullptr;
  SettingsWindow* settings = nullptr;
};

TEST_F(GameScene, StartsWithTheLevelNumbersScoreHintAndTimeLimit) {
  Load();
  EXPECT_EQ(TextOf(ui->currentLevelText), "1");
  EXPECT_EQ(TextOf(ui->nextLevelText), "2");
  EXPECT_EQ(TextOf(ui->scoreText), "0");
  EXPECT_FLOAT_EQ(ui->levelProgressImage->FillAmount(), 0.0f);
  EXPECT_TRUE(ui->gameUIPanel->ActiveInHierarchy());
  EXPECT_FALSE(ui->AfterPlayUIPanel->ActiveSelf());
  EXPECT_TRUE(ui->tapToPlayObject->ActiveInHierarchy());
  EXPECT_EQ(ui->TotalPlatformsCount(), GameController::instance->CurrentLevel()->RingCount());
  runtime->Advance(95, FRAME);  // past the 1.5 s before the limit shows
  ASSERT_NE(TimerController::instance, nullptr);
  EXPECT_EQ(TextOf(TimerController::instance->TimerText), "00:30");
  Shot("game-start");
}

TEST_F(GameScene, FirstTapWithSettingsOpenOnlyClosesThem) {
  Load();
  ASSERT_NE(settings, nullptr);
  settings->SetState(true);
  Shot("game-settings");
  Press();
  Release();
  EXPECT_FALSE(settings->IsOpened());
  EXPECT_FALSE(player->IsGameStarted());
  EXPECT_TRUE(ui->tapToPlayObject->ActiveInHierarchy());
  runtime->Advance(30, FRAME);
  EXPECT_EQ(GameController::Score(), 0);
  // A release before the play has started does nothing either.
  Release();
  EXPECT_FALSE(player->mouseDown);
  // The next tap starts the play.
  Press();
  EXPECT_TRUE(player->IsGameStarted());
  EXPECT_FALSE(ui->tapToPlayObject->ActiveInHierarchy());
  EXPECT_TRUE(TimerController::instance->timerGoing);
}

TEST_F(GameScene, EveryBrokenRingMovesProgressAndScore) {
  Load();
  const int rings = GameController::instance->CurrentLevel()->RingCount();
  int checked = 0;
  Platforms* last = nullptr;
  auto subscription = EventSubscription(player->onPlayerDestructPlatform, [&](Platforms* ring) {
    last = ring;
    ++checked;
  });
  Press();
  for (int frame = 0; frame < 600 && checked < 3 && !player->HasDied(); ++frame) {
    runtime->Tick(FRAME);
    if (last) {
      EXPECT_NEAR(ui->levelProgressImage->FillAmount(), 1.0f - float(last->platformIndex) / float(rings), 1e-6f);
      EXPECT_EQ(TextOf(ui->scoreText), std::to_string(GameController::Score()));
    }
  }
  EXPECT_GT(checked, 0);
  Shot("game-mid-play");
  Release();
}

TEST_F(GameScene, GameOverShowsTheReviveOfferThenTheOrdinaryPanel) {
  Load();
  Press();
  runtime->Tick(FRAME);
  Release();
  GameController::SetScore(12);  // enough for the revive offer
  GameController::GameOver();
  EXPECT_TRUE(ui->AfterPlayUIPanel->ActiveSelf());
  EXPECT_FALSE(ui->gameOverPanel->ActiveSelf());
  runtime->Advance(92, FRAME);  // 1.5 s
  EXPECT_TRUE(ui->gameOverPanel->ActiveSelf());
  EXPECT_TRUE(ui->reviveGameOverPanel->ActiveSelf());
  EXPECT_FALSE(ui->defaultGameOverPanel->ActiveSelf());
  EXPECT_EQ(TextOf(ui->reviveTimer), "6");
  runtime->Advance(130, FRAME);
  EXPECT_TRUE(ui->skipReviveButton->ActiveSelf());
  Shot("game-over-revive");
  ui->SkipRevive();
  EXPECT_TRUE(ui->defaultGameOverPanel->ActiveSelf());
  runtime->Advance(70, FRAME);  // the count-up ends on the score
  // A drop under way when the play ended still lands and scores.
  EXPECT_GE(GameController::Score(), 12);
  EXPECT_EQ(TextOf(ui->resultScoreText), std::to_string(GameController::Score()));
  EXPECT_EQ(TextOf(ui->bestScoreText), std::to_string(GameController::BestScore()));
  Shot("game-over");
}

TEST_F(GameScene, WinShowsTheWinPanelWithTheLevel) {
  Load();
  Press();
  runtime->Tick(FRAME);
  Release();
  GameController::SetScore(23);
  GameController::WinGame();
  runtime->Advance(92, FRAME);
  EXPECT_TRUE(ui->winPanel->ActiveSelf());
  EXPECT_FALSE(ui->gameUIPanel->ActiveSelf());
  EXPECT_EQ(TextOf(ui->levelText), "Level 1");
  Shot("game-win");
}

}  // namespace
