// The authored game scene, built from the catalogue and rendered offscreen: the HUD's texts,
// the input zone with the settings window, the result panels' order. With
// RINGFALL_SCREENSHOT_DIR set, the cases also write the screenshots a designer looks at.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/SceneCatalog.h"
#include "app/scenes/MomentSounds.h"
#include "app/scenes/PlayLook.h"
#include "app/ui/Builders.h"
#include "app/ui/Contrast.h"
#include "app/ui/PopUp.h"
#include "gameplay/Level.h"
#include "gameplay/LevelContentLoader.h"
#include "gameplay/LevelDatabase.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/Vibration.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/ui/Canvas.h"
#include "economy/MySoundController.h"
#include "gameplay/AudioController.h"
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
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "services/GameSettingsPrefs.h"
#include "tests/support/OffscreenWindow.h"
#include "tests/support/ScopedPreferenceStore.h"

using namespace Engine;

namespace {

// The cases wait in frames of this length, so 60 frames make one second and a wait of 1.5 seconds
// takes a little over 90.
constexpr double FRAME = 1.0 / 60.0;

// One window serves the whole file, at the same size SetUp gives the runtime's screen.
Window& SharedWindow() { return TestSupport::OffscreenWindow(540, 960); }

// The fixture splits the start in two. SetUp makes a runtime that knows the scenes, and Load opens
// the game and finds its parts, so a case can write stored values in between. After that a case
// plays through Press and Release, moves time on with Tick or Advance, and reads the interface
// through the pointers Load has filled.
class GameScene : public ::testing::Test {
 protected:
  void SetUp() override {
    Corvane::GameSettingsPrefs::Reload();
    // A fixed seed gives each case the same random numbers on each run.
    Random::InitState(7);
    runtime = std::make_unique<Runtime>();
    runtime->SetScreenSize(540, 960);
    App::RegisterCatalogScenes(*runtime);
    // Without a window the game still runs and the cases still check it; only drawing and
    // screenshots drop out.
    if (SharedWindow().IsOpen()) RenderSystem::Install(*runtime, SharedWindow(), false);
  }
  void TearDown() override {
    runtime->Shutdown();
    runtime.reset();
  }
  // Stored values a case depends on must be written before this call. The assertions at the end
  // return from Load alone, not from the test that called it.
  void Load() {
    runtime->LoadSceneImmediately("Game");
    // One frame runs before the lookups, so the scene's objects have had their first update and
    // the app layer's pages exist to be hidden.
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
    // Does nothing unless the directory is set and a window is open, so cases can call it freely.
    const char* dir = std::getenv("RINGFALL_SCREENSHOT_DIR");
    if (!dir || !SharedWindow().IsOpen()) return;
    // The shots show the game's own interface: a shop page the app layer opened over it is
    // set aside for the picture only.
    GameObject* shop = runtime->Find("Shop Panel Holder");
    // Remembers whether the shop was showing, so that the game goes on after the picture exactly
    // as it was.
    bool shopShown = shop && shop->ActiveSelf();
    if (shopShown) shop->SetActive(false);
    RenderSystem::DrawFrame(*runtime, SharedWindow().DrawableWidth(), SharedWindow().DrawableHeight());
    SharedWindow().Screenshot((std::filesystem::path(dir) / (name + ".png")).string());
    if (shopShown) shop->SetActive(true);
  }
  static std::string TextOf(UI::Text* text) { return text ? text->text : "<none>"; }
  // Find() sees active objects only; this also finds the hidden ones.
  template <typename T>
  GameObject* FindHidden(const std::string& name) {
    // T must be a component the wanted object carries, as the search goes through components and
    // compares the names of their objects. The first match wins.
    for (T* component : runtime->FindObjectsOfType<T>(true))
      if (component->gameObject().Name() == name) return &component->gameObject();
    return nullptr;
  }
  // The press goes straight to the zone's handler and skips the interface's hit testing, so
  // nothing lying over the zone can catch it.
  void Press() { zone->OnPointerDown({}); }
  void Release() { zone->OnPointerUp({}); }

  TestSupport::ScopedPreferenceStore store;  // in memory, current while the fixture lives
  std::unique_ptr<Runtime> runtime;
  // These point into the scene that Load opened last. A case that calls TearDown and SetUp itself
  // must call Load again before using them.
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
  // Progress is measured against this count, so it has to equal the number of rings in the level.
  EXPECT_EQ(ui->TotalPlatformsCount(), GameController::instance->CurrentLevel()->RingCount());
  // 95 frames come to about 1.58 seconds.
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
  // Half a second with no score shows that the swallowed tap did not set the ball going.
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

// The screen box of a laid-out interface object, in pixels.
struct Box {
  // Both corners are in screen pixels with y growing upwards, so an object lies above another when
  // its low.y is greater than the other's high.y.
  glm::vec2 low, high;
};
Box BoxOf(GameObject* object) {
  const auto corners = object->GetComponent<UI::RectTransform>()->ScreenCorners();
  // The box starts as a single point and grows over the corners, so the order in which they come
  // does not matter. The object must have a RectTransform.
  Box box{corners[0], corners[0]};
  for (const glm::vec2& c : corners) {
    box.low = glm::min(box.low, c);
    box.high = glm::max(box.high, c);
  }
  return box;
}

TEST_F(GameScene, SettingsTogglesShowTheirStateAndDoneStaysClearOfTheRows) {
  Load();
  settings->SetState(true);
  runtime->Tick(FRAME);
  GameObject* panel = settings->panel;
  // The name alone is not enough, because each row has its own "Toggle" and "State". A match also
  // needs the right direct parent, and inactive objects count too.
  auto child = [&](const std::string& row, const std::string& name) -> GameObject* {
    for (UI::RectTransform* rect : panel->GetComponentsInChildren<UI::RectTransform>(true))
      if (rect->gameObject().Name() == name && rect->transform().Parent() &&
          rect->transform().Parent()->gameObject().Name() == row)
        return &rect->gameObject();
    return nullptr;
  };
  struct Row {
    const char* name;
    int taps;           // taps on its switch
    const char* shown;  // the state word after them
    bool on;
  };
  // The volumes start full and the vibration on, so one tap turns a two-state switch off. The same
  // tap moves the three-state audio switch to its middle state: music off, effects on. That one
  // reads "SFX" and keeps the colour of a switch that is on.
  const Row rows[] = {{"MusicRow", 1, "OFF", false},
                      {"SoundRow", 0, "ON", true},
                      {"AudioRow", 1, "SFX", true},
                      {"VibrationRow", 1, "OFF", false}};
  for (const Row& row : rows) {
    GameObject* toggle = child(row.name, "Toggle");
    ASSERT_NE(toggle, nullptr) << row.name;
    for (int i = 0; i < row.taps; ++i) toggle->GetComponent<UI::Button>()->OnPointerClick({});
  }
  // The words beside the switches are read after a frame, to give them time to follow the taps.
  runtime->Tick(FRAME);
  for (const Row& row : rows) {
    GameObject* state = child(row.name, "State");
    ASSERT_NE(state, nullptr) << row.name;
    EXPECT_EQ(TextOf(state->GetComponent<UI::Text>()), row.shown) << row.name;
    const glm::vec4 color = child(row.name, "Toggle")->GetComponent<UI::Image>()->color;
    EXPECT_EQ(color, row.on ? Kit::Colors().violet : Kit::Colors().muted) << row.name;
  }
  Shot("game-settings-toggles-off");
  // DONE sits below the last row with room to spare, and every row sits inside the card.
  const Box done = BoxOf(child("Card", "CloseButton"));
  const Box card = BoxOf(child("SettingsPanel", "Card"));
  for (const Row& row : rows) {
    const Box r = BoxOf(child("Card", row.name));
    // The row's lower edge has to clear the button's upper edge by more than ten pixels.
    EXPECT_GT(r.low.y, done.high.y + 10.0f) << row.name;
    EXPECT_GE(r.low.y, card.low.y) << row.name;
    EXPECT_LE(r.high.y, card.high.y) << row.name;
  }
  EXPECT_GE(done.low.y, card.low.y);
}

TEST_F(GameScene, NewBestShowsOnlyWhenThePlayBeatTheBestStoredBeforeIt) {
  struct Case {
    int storedBest, score;
    bool shown;
  };
  // A tie does not count as a new best, so 5 against 5 shows nothing, and neither does 0 against
  // 0. The badge needs a score strictly above the stored one, as with 1 against 0.
  for (const Case& c : {Case{0, 0, false}, Case{5, 5, false}, Case{20, 4, false}, Case{3, 8, true}, Case{0, 1, true}}) {
    SCOPED_TRACE("best " + std::to_string(c.storedBest) + ", score " + std::to_string(c.score));
    // Each case needs a fresh runtime, so the fixture is taken down and set up again by hand. The
    // store is a member and lives on, which is why the best score is written anew each time.
    TearDown();
    SetUp();
    store->SetInt(GameController::BEST_SCORE_PREFS_NAME, c.storedBest);
    Load();
    Press();
    runtime->Tick(FRAME);
    Release();
    // The score is set after the release, over whatever the short press earned.
    GameController::SetScore(c.score);
    GameController::GameOver();
    // 92 frames are about 1.53 seconds, just past the delay before the result panels appear.
    runtime->Advance(92, FRAME);
    // A high enough score brings the revive offer first. It has to be skipped to reach the
    // ordinary panel, which carries the badge.
    if (ui->reviveGameOverPanel->ActiveSelf()) ui->SkipRevive();
    ASSERT_TRUE(ui->defaultGameOverPanel->ActiveSelf());
    ASSERT_NE(ui->newBestObject, nullptr);
    EXPECT_EQ(ui->newBestObject->ActiveSelf(), c.shown);
    // The layout is the same whenever the badge shows, so it is measured and pictured in one case
    // only.
    if (c.shown && c.storedBest == 3) {
      // Between the best score and the button, touching neither.
      Transform* card = ui->newBestObject->transform().Parent();
      // Looks among the card's direct children only.
      auto named = [card](const std::string& name) -> GameObject* {
        for (int i = 0; i < card->ChildCount(); ++i)
          if (card->GetChild(i)->gameObject().Name() == name) return &card->GetChild(i)->gameObject();
        return nullptr;
      };
      ASSERT_NE(named("BestPill"), nullptr);
      ASSERT_NE(named("ReplayButton"), nullptr);
      const Box badge = BoxOf(ui->newBestObject);
      // With y growing upwards, the badge's top edge must lie under the pill and its bottom edge
      // over the button.
      EXPECT_LT(badge.high.y, BoxOf(named("BestPill")).low.y);
      EXPECT_GT(badge.low.y, BoxOf(named("ReplayButton")).high.y);
      runtime->Advance(70, FRAME);
      Shot("game-over-new-best");
    }
  }
}

TEST_F(GameScene, EveryBrokenRingMovesProgressAndScore) {
  Load();
  const int rings = GameController::instance->CurrentLevel()->RingCount();
  int checked = 0;
  Platforms* last = nullptr;
  // The subscription is kept in a variable so that the handler, which writes to the locals above,
  // stays connected only while they exist.
  auto subscription = EventSubscription(player->onPlayerDestructPlatform, [&](Platforms* ring) {
    last = ring;
    ++checked;
  });
  Press();
  // Holds the press until three rings have broken, the ball has died or ten seconds have passed,
  // whichever comes first.
  for (int frame = 0; frame < 600 && checked < 3 && !player->HasDied(); ++frame) {
    runtime->Tick(FRAME);
    if (last) {
      // The broken ring's index tells how many rings are left below it, so progress is the share
      // already passed. With 10 rings, breaking the one with index 9 gives 1 - 9/10 = 0.1, and
      // index 0 fills the bar.
      EXPECT_NEAR(ui->levelProgressImage->FillAmount(), 1.0f - float(last->platformIndex) / float(rings), 1e-6f);
      EXPECT_EQ(TextOf(ui->scoreText), std::to_string(GameController::Score()));
    }
  }
  // The checks in the loop run only once a ring has broken, so a play that broke none would
  // otherwise pass without testing anything.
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
  // The holder of the result panels is on at once, but the game-over panel itself waits for the
  // delay.
  EXPECT_FALSE(ui->gameOverPanel->ActiveSelf());
  runtime->Advance(92, FRAME);  // 1.5 s
  EXPECT_TRUE(ui->gameOverPanel->ActiveSelf());
  EXPECT_TRUE(ui->reviveGameOverPanel->ActiveSelf());
  EXPECT_FALSE(ui->defaultGameOverPanel->ActiveSelf());
  EXPECT_EQ(TextOf(ui->reviveTimer), "6");
  // The skip button is not offered straight away. It is looked for about 2.2 seconds after the
  // panel check above.
  runtime->Advance(130, FRAME);
  EXPECT_TRUE(ui->skipReviveButton->ActiveSelf());
  Shot("game-over-revive");
  ui->SkipRevive();
  EXPECT_TRUE(ui->defaultGameOverPanel->ActiveSelf());
  runtime->Advance(70, FRAME);  // the count-up ends on the score
  // A drop under way when the play ended still lands and scores.
  EXPECT_GE(GameController::Score(), 12);
  // The panel is compared with the score as it stands now and not with 12, because the score may
  // have grown since it was set.
  EXPECT_EQ(TextOf(ui->resultScoreText), std::to_string(GameController::Score()));
  EXPECT_EQ(TextOf(ui->bestScoreText), std::to_string(GameController::BestScore()));
  Shot("game-over");
}

// A win goes through the same delay as a loss, but it hides the play's own interface and leads
// straight to its panel, with no revive offer between.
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

// ---- how a play looks --------------------------------------------------------------------------

TEST_F(GameScene, WorldEffectsDrawUnderTheHud) {
  // Up to four seconds are played before the search, so that effects created during play are in
  // the scene too. The search includes inactive ones, because an effect that is waiting its turn
  // could be on the wrong layer as well.
  Load();
  Press();
  for (int frame = 0; frame < 240 && !player->HasDied(); ++frame) runtime->Tick(FRAME);
  Release();
  // Effects on the world's sorting layer are drawn in the world pass, which the renderer ends
  // before any canvas draws: none of the scene's effects may sort itself into the overlays.
  const auto effects = runtime->FindObjectsOfType<ParticleSystem>(true);
  // An empty list would let the loop below pass without checking a single effect.
  ASSERT_FALSE(effects.empty());
  for (const ParticleSystem* effect : effects)
    EXPECT_NE(effect->sortingLayerName, SORTING_LAYER_UI) << effect->gameObject().Name();
  for (const UI::Canvas* canvas : runtime->FindObjectsOfType<UI::Canvas>(true))
    EXPECT_TRUE(canvas->drawWithRenderer) << canvas->gameObject().Name();
}

TEST_F(GameScene, ThePoleEndsAtTheBall) {
  Load();
  Transform* pillarRoot = &runtime->Find("PillarRoot")->transform();
  Transform* pillar = &runtime->Find("Pillar")->transform();
  // The pole is 2 * rings * scale tall, where rings is the pillar's own y scale and scale is its
  // root's. Its foot lies one scale below the root, so the top is at root + (2 * rings - 1) *
  // scale. With 10 rings, a scale of 0.5 and the root at 0.25, the foot is at -0.25 and the top at
  // 9.75.
  auto poleTop = [&] {
    const float rings = pillar->LocalScale().y;
    return pillarRoot->Position().y + (2.0f * rings - 1.0f) * pillarRoot->LocalScale().y;
  };
  runtime->Tick(FRAME);
  // Kept to show at the end that the pole is shortened through its root's scale while the pillar's
  // own scale stays the same.
  const float rings = pillar->LocalScale().y;
  EXPECT_LE(poleTop(), player->transform().Position().y + 1e-3f);
  Press();
  int broken = 0;
  auto subscription = EventSubscription(player->onPlayerDestructPlatform, [&](Platforms*) { ++broken; });
  // Runs for at most five seconds, and stops early once the player has died or is no longer
  // enabled.
  for (int frame = 0; frame < 300 && !player->HasDied() && player->isEnabled; ++frame) {
    runtime->Tick(FRAME);
    EXPECT_LE(poleTop(), player->transform().Position().y + 1e-3f) << "frame " << frame;
    // Its foot stays under the bottom ring.
    EXPECT_NEAR(pillarRoot->Position().y - pillarRoot->LocalScale().y, -0.25f, 1e-4f);
  }
  Release();
  // Makes sure the ball really went down. The pole would meet the limit without shrinking if the
  // ball had stayed at the top.
  EXPECT_GT(broken, 0);
  EXPECT_FLOAT_EQ(pillar->LocalScale().y, rings);  // the level controller's sizing is untouched
}

TEST_F(GameScene, TheBallStandsApartFromEveryRingColour) {
  // Rings take colours from the top to the bottom of their level's preset; the ball (and its
  // hot combo core) must stand apart from each, and from the obstacles.
  Load();  // the session prepares the level data (each level finds its preset)
  const LevelContent& content = LevelContentLoader::Shipped();
  ASSERT_TRUE(content.database);
  const Kit::Palette& c = Kit::Colors();
  // The calm and the hot ball share one rim colour. StandOut takes the fill and the rim together,
  // so the ball is judged as a whole.
  const Kit::RimmedLook looks[] = {{c.ball, c.ballRim}, {c.ballFire, c.ballRim}};
  int presets = 0;
  for (const Level& level : content.database->levels) {
    // Levels without a preset have no colours to compare. The count makes sure at least one level
    // was measured.
    if (!level.levelColorPreset) continue;
    ++presets;
    const LevelColorPreset& preset = *level.levelColorPreset;
    for (const Kit::RimmedLook& look : looks)
      for (int step = 0; step <= 20; ++step) {
        // 21 samples, 5% apart, cover the blend from the start colour to the end colour, both ends
        // included.
        const glm::vec3 ring = glm::mix(glm::vec3(preset.startColor), glm::vec3(preset.endColor), step / 20.0f);
        EXPECT_GE(Kit::StandOut(look, ring), Kit::BALL_MIN_CONTRAST) << preset.name << " at " << step * 5 << "%";
      }
  }
  EXPECT_GT(presets, 0);
  for (const Kit::RimmedLook& look : looks)
    EXPECT_GE(Kit::StandOut(look, {0.13f, 0.11f, 0.19f}), Kit::BALL_MIN_CONTRAST);  // obstacles
  // The measure itself.
  EXPECT_NEAR(Kit::ContrastRatio({0, 0, 0}, {1, 1, 1}), 21.0f, 1e-3f);
  EXPECT_NEAR(Kit::ContrastRatio({0.4f, 0.5f, 0.6f}, {0.4f, 0.5f, 0.6f}), 1.0f, 1e-6f);
}

TEST_F(GameScene, AFullComboHeatsTheBallPopsEachStepAndShakesTheCamera) {
  Load();
  auto* ballRenderer = runtime->FindWithTag("PlayerBody")->GetComponent<MeshRenderer>();
  ASSERT_NE(ballRenderer, nullptr);
  // The colour at rest is kept for two later checks: the full combo must change it, and the end of
  // the combo must bring it back exactly.
  const glm::vec4 calm = ballRenderer->GetMaterial()->color;
  EXPECT_EQ(calm, Kit::Colors().ball);
  // The pop-up is inactive until it is needed, so the runtime's ordinary Find would miss it.
  GameObject* pop = FindHidden<Kit::PopUp>("ComboPop");
  ASSERT_NE(pop, nullptr);
  EXPECT_FALSE(pop->ActiveSelf());
  // A step of the meter: a counted ring while the combo runs.
  player->isComboEnabled = true;
  player->destructInARow = 4;
  player->comboTimer = 0.2f;
  runtime->Tick(FRAME);
  GameController::AddScore(1);
  player->comboTimer = 0.25f;
  runtime->Tick(FRAME);
  ASSERT_TRUE(pop->ActiveSelf());
  EXPECT_EQ(pop->GetComponent<UI::Text>()->text, "x4");
  runtime->Advance(60, FRAME);  // a pop-up is short
  EXPECT_FALSE(pop->ActiveSelf());
  // The meter fills: the ball runs hot, and a smash shakes the camera.
  player->isComboReached = true;
  // Another point with the meter full stands for a smash, so the pop-up says so instead of giving
  // the count.
  GameController::AddScore(1);
  runtime->Tick(FRAME);
  EXPECT_EQ(pop->GetComponent<UI::Text>()->text, "SMASH!");
  EXPECT_NE(ballRenderer->GetMaterial()->color, calm);
  auto* shake = runtime->FindWithTag(Camera::MAIN_CAMERA_TAG)->GetComponent<CameraShake>();
  ASSERT_NE(shake, nullptr);
  EXPECT_GT(glm::length(shake->Applied()), 0.0f);
  // After half a second the offset has to be exactly zero. A small remainder would leave the
  // camera out of place.
  runtime->Advance(30, FRAME);
  EXPECT_EQ(shake->Applied(), glm::vec3(0.0f));  // and settles
  player->isComboReached = false;
  player->isComboEnabled = false;
  runtime->Tick(FRAME);
  EXPECT_EQ(ballRenderer->GetMaterial()->color, calm);
}

TEST_F(GameScene, NextLevelBadgeAndFrameRateReadOut) {
  struct Case {
    int lastLevel;
    bool star;
  };
  // The first level shows the number of the one after it. Index 29 has no next level to announce,
  // so the star takes the number's place.
  for (const Case& c : {Case{0, false}, Case{29, true}}) {
    SCOPED_TRACE(c.lastLevel);
    // The first case uses the runtime the fixture has already set up; only the second needs a new
    // one.
    if (c.star) {
      TearDown();
      SetUp();
    }
    store->SetInt(GameController::LAST_LEVEL_PREFS_NAME, c.lastLevel);
    store->SetInt("LivesKey", 5);  // a challenge under way: the level is not reset to the first
    store->SetBool("StartingGiftKey", true);
    Load();
    runtime->Tick(FRAME);
    // Confirms that the stored level was really opened, or the star would be judged on the wrong
    // one.
    ASSERT_EQ(GameController::CurrentLevelIndex(), c.lastLevel);
    GameObject* star = FindHidden<UI::Image>("Finish Star");
    ASSERT_NE(star, nullptr);
    EXPECT_EQ(star->ActiveSelf(), c.star);
    EXPECT_EQ(ui->nextLevelText->gameObject().ActiveSelf(), !c.star);
    // The frame-rate read-out is a developer's: hidden unless asked for.
    GameObject* fps = FindHidden<UI::Text>("FPS");
    ASSERT_NE(fps, nullptr);
    EXPECT_FALSE(fps->ActiveSelf());
    if (c.star) Shot("game-last-level");
  }
}

// ---- the moments' sounds and vibrations -------------------------------------------------------

TEST_F(GameScene, TheMomentsSoundsAndVibrationsFollowThePlayersSwitches) {
  Load();
  auto* audio = Corvane::AudioController::instance.Get();
  ASSERT_NE(audio, nullptr);
  // Sound and vibration are expected to be independent: the muted case and the one at volume 0
  // still vibrate, and the last one is heard but does not. Muting and a zero volume differ too,
  // since muting starts no sound at all, while a zero volume starts a silent one.
  struct Case {
    float soundVolume;
    bool muted, vibration;
    float heardVolume;  // -1: no sound started
    bool vibrates;
  };
  using Moment = MomentSounds::Moment;
  // Muted first: nothing has played these clips yet.
  for (Case c : {Case{1.0f, true, true, -1.0f, true}, Case{1.0f, false, true, 1.0f, true},
                 Case{0.0f, false, true, 0.0f, true}, Case{1.0f, false, false, 1.0f, false}}) {
    Corvane::AudioController::SetSoundVolume(c.soundVolume);
    MySoundController::SetGameSoundStatus(c.muted);
    Corvane::GameSettingsPrefs::Set("vibration", c.vibration);
    for (Moment moment : {Moment::ComboFull, Moment::ComboSmash, Moment::FinishLanding, Moment::CoinLanding}) {
      ASSERT_NE(MomentSounds::Clip(moment), nullptr);
      // Cleared for each moment, so the count further down belongs to a single Play call.
      Engine::Vibration::ResetCount();
      MomentSounds::Play(moment, 1.2f);
      const Engine::Audio::AudioSource* source = nullptr;
      // Sounds of earlier cases may still be active with the same clip. New ones join the end of
      // the list, so letting the last match win picks the one just started.
      for (const Engine::Audio::AudioSource* active : audio->ActiveSounds())
        if (active->Clip() == MomentSounds::Clip(moment)) source = active;
      if (c.heardVolume < 0.0f) {
        EXPECT_EQ(source, nullptr);
      } else {
        ASSERT_NE(source, nullptr);
        // Only silent or not silent is compared, because a moment may play at a share of its own
        // below full volume.
        EXPECT_EQ(source->Volume() > 0.0f, c.heardVolume > 0.0f);
        EXPECT_FLOAT_EQ(source->Pitch(), 1.2f);
      }
      // A moment whose vibration length is 0 must not call the vibrator even when the setting is
      // on.
      EXPECT_EQ(Engine::Vibration::CallCount(), c.vibrates && MomentSounds::VibrationOf(moment) > 0 ? 1 : 0);
    }
  }
  // The mute switch is static and would carry over into the next test, so it is left off.
  MySoundController::SetGameSoundStatus(false);
}

}  // namespace
