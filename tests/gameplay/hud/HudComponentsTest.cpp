// The camera, background and effect components, the settings window and the interface
// controller's panels and countdowns, all on the manual clock.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gameplay/CameraFollow.h"
#include "gameplay/GradientBackground.h"
#include "gameplay/ParticleDisabler.h"
#include "gameplay/RotateObject.h"
#include "gameplay/SettingsWindow.h"
#include "gameplay/UIController.h"
#include "platform/render/BackgroundImage.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/Renderer.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/PreferenceStore.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "services/GameSettingsPrefs.h"
#include "tests/support/ScopedPreferenceStore.h"

using namespace Engine;

namespace {

constexpr double STEP = 0.02;  // one frame = one physics step
constexpr double QUARTER = 0.25;  // exact in binary: countdown seconds land on whole frames

// SetUp runs after the members are constructed, so the preferences are reloaded while this test's
// own in-memory store is already current. Shutting the runtime down in TearDown ends the scene
// while both members still exist.
class Hud : public ::testing::Test {
 protected:
  void SetUp() override {
    Corvane::GameSettingsPrefs::Reload();
  }
  void TearDown() override {
    runtime.Shutdown();
  }
  // Declared before the runtime on purpose of order: members are destroyed in reverse, so the
  // store outlives the runtime and anything the runtime still does while going away.
  TestSupport::ScopedPreferenceStore store;  // in memory, current while the fixture lives
  Runtime runtime;
};

// ---- CameraFollow ------------------------------------------------------------------------------

struct CameraCase {
  const char* name;
  // Start height of the camera. The cases treat 5.0 as the floor: at or below it the camera no
  // longer moves.
  float cameraY;
  // Height of the ball, not of the goal. The goal lies 2 above it, so a ball at 7.5 asks for a
  // camera at 9.5.
  float targetY;
  float speed;
  float expectedY;  // after one physics step of 0.02 s
};

// Each case builds its own ball and camera, runs a single step and compares the height with a
// hand-computed blend from the current height to the goal. The fraction covered is step time times
// speed, limited to 1. In the rising case the goal is 6 + 2 = 8, so the camera goes to 6 + 0.1 x
// (8 - 6) = 6.2.
TEST_F(Hud, CameraStepsTowardsItsGoalAndRestsAtItsFloor) {
  const std::vector<CameraCase> cases = {
      // goal 0.5 below: t = 0.02 x 5 = 0.1 of it.
      {"one step eases a tenth of the way", 10.0f, 7.5f, 5.0f, 9.95f},
      // step x speed above 1 clamps to the goal.
      {"a huge speed jumps to the goal", 10.0f, 3.5f, 500.0f, 5.5f},
      // exactly at the floor: no more following, however far the ball falls.
      {"at the floor it stays", 5.0f, 0.0f, 5.0f, 5.0f},
      {"below the floor it stays", 4.0f, -3.0f, 5.0f, 4.0f},
      // above the floor it also follows a ball that rises.
      {"it follows upwards too", 6.0f, 6.0f, 5.0f, 6.2f},
  };
  for (const CameraCase& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* ball = GameObject::Create("Ball");
    ball->transform().SetPosition({1.0f, c.targetY, 1.2f});
    GameObject* cameraObject = GameObject::Create("Camera");
    cameraObject->transform().SetPosition({0.0f, c.cameraY, 6.0f});
    cameraObject->transform().SetLocalEulerAngles({-30.0f, 0.0f, 0.0f});
    // Taken before the component is added, so a turn made while it wakes would show up as well as
    // one made during the step.
    const glm::quat rotation = cameraObject->transform().Rotation();
    auto* follow = cameraObject->AddComponent<CameraFollow>();
    follow->target = &ball->transform();
    follow->speed = c.speed;
    // The component finds its own transform when it is added; nothing here assigns it and no frame
    // has run yet.
    EXPECT_EQ(follow->refTransform, &cameraObject->transform());
    // Exactly one physics step. A longer tick could run several, and the expected heights hold for
    // one blend only.
    runtime.Tick(STEP);
    const glm::vec3 p = cameraObject->transform().Position();
    EXPECT_NEAR(p.y, c.expectedY, 1e-4f);
    EXPECT_FLOAT_EQ(p.x, 0.0f);  // never sideways
    EXPECT_FLOAT_EQ(p.z, 6.0f);
    EXPECT_EQ(cameraObject->transform().Rotation(), rotation);  // never turns
    GameObject::Destroy(ball);
    GameObject::Destroy(cameraObject);
    // Runs a frame without letting time pass, between destroying this pair and building the next
    // one.
    runtime.Tick(0.0);
  }
}

// Init places the camera at once, with no tick: 14.95 + 2 = 16.95 in height, while x and z stay at
// the camera's own 0.3 and 6.5 and do not take the ball's values.
TEST_F(Hud, CameraInitPutsItOffsetAboveTheTargetKeepingXAndZ) {
  GameObject* ball = GameObject::Create("Ball");
  ball->transform().SetPosition({0.0f, 14.95f, 1.2f});
  GameObject* cameraObject = GameObject::Create("Camera");
  cameraObject->transform().SetPosition({0.3f, 1.0f, 6.5f});
  auto* follow = cameraObject->AddComponent<CameraFollow>();
  follow->target = &ball->transform();
  follow->Init();
  EXPECT_EQ(cameraObject->transform().Position(), glm::vec3(0.3f, 16.95f, 6.5f));
  // The ball drops half a ring; after 3 s of steps the camera has caught up (5/s).
  ball->transform().SetPosition({0.0f, 14.45f, 1.2f});
  runtime.Advance(150, STEP);
  // Each step closes a tenth of the remaining gap, so after 150 steps about 0.5 x 0.9^150 is left,
  // far below the tolerance. The blend only approaches 14.45 + 2 = 16.45, hence a near comparison.
  EXPECT_NEAR(cameraObject->transform().Position().y, 16.45f, 1e-3f);
}

// ---- GradientBackground ------------------------------------------------------------------------

TEST_F(Hud, GradientRowsBlendBottomToTopInEighths) {
  // This first object is created outside a build, so its gradient wakes inside AddComponent,
  // before the image is assigned to it. The checks below therefore use the second object.
  GameObject* object = GameObject::Create("Background");
  auto* image = object->AddComponent<BackgroundImage>();
  image->SetColor({0.2f, 0.2f, 0.2f, 1.0f});
  auto* gradient = object->AddComponent<GradientBackground>();
  gradient->backgroundImage = image;
  // Wakes after being wired (as a scene builder does): here it already woke, so wake again the
  // way the runtime does for a fresh object.
  GameObject* built = nullptr;
  // Between BeginBuild and EndBuild the new components do not wake yet. That leaves time to assign
  // the image, which the gradient needs when it wakes at EndBuild.
  runtime.BeginBuild();
  built = GameObject::Create("Built");
  auto* builtImage = built->AddComponent<BackgroundImage>();
  builtImage->SetColor({0.2f, 0.2f, 0.2f, 1.0f});
  auto* builtGradient = built->AddComponent<GradientBackground>();
  builtGradient->backgroundImage = builtImage;
  runtime.EndBuild();
  EXPECT_EQ(builtImage->Color(), glm::vec4(1.0f));  // tinted white on wake
  ASSERT_TRUE(builtGradient->backgroundTexture);
  EXPECT_EQ(builtGradient->backgroundTexture->Width(), 1);
  // Nine rows make eight intervals, so row / 8 runs from exactly 0 at the bottom to exactly 1 at
  // the top.
  EXPECT_EQ(builtGradient->backgroundTexture->Height(), 9);
  EXPECT_EQ(builtGradient->backgroundTexture->Filter(), TextureFilter::Bilinear);
  EXPECT_EQ(builtGradient->backgroundTexture->Wrap(), TextureWrap::Clamp);

  const glm::vec4 red(1, 0, 0, 1), blue(0, 0, 1, 1);
  // Paints the rows and hands the texture to the image. The first colour goes to row 0 and the
  // second to row 8.
  builtGradient->SetColor(red, blue);
  const auto& texture = builtGradient->backgroundTexture;
  EXPECT_EQ(builtImage->GetTexture(), texture);
  // Rounding to 8 bits can be off by half of 1/255; the small extra term covers float error. Row 1
  // should hold red 0.875, which is 223.125 of 255 and is stored as 223, or about 0.8745.
  const float tolerance = 0.5f / 255.0f + 1e-6f;  // stored as 8-bit channels
  for (int row = 0; row < 9; ++row) {
    SCOPED_TRACE(row);
    const glm::vec4 expected = glm::mix(red, blue, float(row) / 8.0f);
    const glm::vec4 got = texture->GetPixel(0, row);
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[c], expected[c], tolerance);
  }
  // The end rows hold only channels of 0 and 1, which 8 bits store without loss, so exact equality
  // is right here.
  EXPECT_EQ(texture->GetPixel(0, 0), red);
  EXPECT_EQ(texture->GetPixel(0, 8), blue);
  // The worst case for rounding: 0.5 is 127.5 of 255, so the stored value is half a step off
  // whichever way it goes.
  EXPECT_NEAR(texture->GetPixel(0, 4).r, 0.5f, tolerance);
  EXPECT_NEAR(texture->GetPixel(0, 4).b, 0.5f, tolerance);
  (void)gradient;
}

// The colours and the flag have to be set before EndBuild, because the gradient reads them as it
// wakes. With the flag off the image is left with no texture, so it is SetColor and not waking
// alone that attaches one.
TEST_F(Hud, GradientPaintsItsOwnColoursOnAwakeOnlyWhenAsked) {
  for (bool initOnAwake : {false, true}) {
    SCOPED_TRACE(initOnAwake);
    runtime.BeginBuild();
    GameObject* object = GameObject::Create("Background");
    auto* image = object->AddComponent<BackgroundImage>();
    auto* gradient = object->AddComponent<GradientBackground>();
    gradient->backgroundImage = image;
    gradient->startColor = {0, 1, 0, 1};
    gradient->endColor = {1, 1, 0, 1};
    gradient->initOnAwake = initOnAwake;
    runtime.EndBuild();
    if (initOnAwake) {
      EXPECT_EQ(image->GetTexture(), gradient->backgroundTexture);
      EXPECT_EQ(gradient->backgroundTexture->GetPixel(0, 0), glm::vec4(0, 1, 0, 1));
      EXPECT_EQ(gradient->backgroundTexture->GetPixel(0, 8), glm::vec4(1, 1, 0, 1));
    } else {
      EXPECT_EQ(image->GetTexture(), nullptr);
    }
  }
}

// ---- ParticleDisabler --------------------------------------------------------------------------

TEST_F(Hud, EffectSwitchesOffAtTheFirstCheckAfterItsParticlesDied) {
  // The numbers are picked so that the particles die between two checks. They are born at 0 and
  // live 0.35 s, so the check at 0.3 still sees them and the one at 0.4 is the first to find none.
  // Frame 7 ends at 0.35 with the effect still on, which shows that the object goes off at a check
  // and not at the moment of the last death.
  runtime.BeginBuild();
  GameObject* effect = GameObject::Create("Splash");
  auto* system = effect->AddComponent<ParticleSystem>();
  ParticleSettings& s = system->Settings();
  s.duration = 0.1f;
  s.looping = false;
  // A single burst of five at time 0 gives all particles the same birth time, and so the same end.
  s.bursts = {{0.0f, 5}};
  s.startLifetime = 0.35f;
  auto* disabler = effect->AddComponent<ParticleDisabler>();
  runtime.EndBuild();
  // The disabler finds the particle system on its own object when it wakes; nothing assigns it.
  EXPECT_EQ(disabler->ps, system);
  // Frames of 0.05 s: checks at 0.1, 0.2, 0.3 find live particles, the fourth at 0.4 does not.
  for (int frame = 1; frame <= 7; ++frame) {
    runtime.Tick(0.05);
    EXPECT_TRUE(effect->ActiveSelf()) << "frame " << frame;
  }
  runtime.Tick(0.05);
  EXPECT_FALSE(effect->ActiveSelf());

  // Enabled again (a pooled splash handed out anew): the checks start over.
  effect->SetActive(true);
  // Activating the object and playing the system restarts both sides: new particles are born and
  // the checks run again.
  system->Play();
  // The same timing as the first round: still on after seven frames, off on the eighth. A disabler
  // that checked only once in its life would leave the effect on.
  runtime.Advance(7, 0.05);
  EXPECT_TRUE(effect->ActiveSelf());
  runtime.Tick(0.05);
  EXPECT_FALSE(effect->ActiveSelf());
}

// Three seconds are long enough for many checks. Finding no particle system has to count as
// nothing to do, not as all particles dead, or plain objects would vanish.
TEST_F(Hud, ObjectWithoutParticlesIsNeverSwitchedOff) {
  GameObject* object = GameObject::Create("Plain");
  auto* disabler = object->AddComponent<ParticleDisabler>();
  runtime.Advance(60, 0.05);
  EXPECT_TRUE(object->ActiveSelf());
  EXPECT_EQ(disabler->ps, nullptr);
}

// ---- RotateObject ------------------------------------------------------------------------------

TEST_F(Hud, RotateObjectTurnsAboutItsOwnUpAxisEveryStep) {
  // The coin is tilted first so that its own up axis differs from the world's. Upright, a turn
  // about either axis would look the same and the test could not tell them apart.
  GameObject* object = GameObject::Create("Coin");
  object->transform().SetLocalEulerAngles({90.0f, 0.0f, 0.0f});  // its own up now points along world z
  const glm::vec3 upBefore = object->transform().Up();
  auto* rotate = object->AddComponent<RotateObject>();
  EXPECT_FLOAT_EQ(rotate->rotationSpeed, 50.0f);
  // 50 degrees a second over 10 x 0.02 s is 10 degrees, and the turn goes in the negative
  // direction.
  runtime.Advance(10, STEP);  // 0.2 s: -10 degrees
  const glm::vec3 upAfter = object->transform().Up();
  EXPECT_NEAR(glm::distance(upBefore, upAfter), 0.0f, 1e-5f);  // about its own vertical axis
  // The turn stands on the right of the product, so it is applied in the object's own space before
  // the tilt. Swapping the factors would describe a turn about world up.
  const glm::quat expected =
      glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0)) * glm::angleAxis(glm::radians(-10.0f), glm::vec3(0, 1, 0));
  // A quaternion and its negative describe the same rotation, so the dot product may be near 1 or
  // -1; the absolute value accepts both.
  EXPECT_NEAR(glm::abs(glm::dot(object->transform().LocalRotation(), expected)), 1.0f, 1e-5f);
}

// ---- SettingsWindow ----------------------------------------------------------------------------

TEST_F(Hud, SettingsWindowShowsAndHidesItsPanel) {
  // The panel is a separate object from the one holding the window component, so hiding it does
  // not switch the component off. It starts hidden to match the closed state checked first.
  GameObject* panel = GameObject::Create("Panel");
  panel->SetActive(false);
  auto* window = GameObject::Create("Settings")->AddComponent<SettingsWindow>();
  window->panel = panel;
  EXPECT_FALSE(window->IsOpened());
  window->SetState(true);
  EXPECT_TRUE(window->IsOpened());
  EXPECT_TRUE(panel->ActiveSelf());
  window->SetState(false);
  EXPECT_FALSE(window->IsOpened());
  EXPECT_FALSE(panel->ActiveSelf());
}

// ---- UIController panels -----------------------------------------------------------------------

struct Panels {
  // Raw pointers to objects that live in the runtime, so a Panels is only good while that runtime
  // and its objects exist. The other pointers have no initial value: take one from MakePanels,
  // which sets them all.
  UIController* ui = nullptr;
  GameObject *gameUI, *afterPlay, *gameOver, *defaultGameOver, *revive, *win, *skip, *tap;
  UI::Text *currentLevel, *nextLevel, *score, *resultScore, *bestScore, *reviveTimer, *level;
  UI::Image* progress;
};

// Builds a full set of panels and labels and wires them to a new controller. Everything happens
// inside one build, so the controller wakes only when all its references are in place. It uses the
// current runtime, so one must exist. A test may call it twice: the sets share names but are
// reached through their own pointers.
Panels MakePanels() {
  Panels p;
  Runtime::Current().BeginBuild();
  auto object = [](const char* name, bool active) {
    GameObject* o = GameObject::Create(name);
    o->SetActive(active);
    return o;
  };
  auto text = [](const char* name) { return GameObject::Create(name)->AddComponent<UI::Text>(); };
  // The play interface starts hidden and the after-play one shown, the reverse of what the first
  // frame must leave, so a controller that did nothing would fail the check.
  p.gameUI = object("Game UI", false);
  p.afterPlay = object("After Play", true);
  p.gameOver = object("Game Over", false);
  p.defaultGameOver = object("Default Game Over", false);
  p.revive = object("Revive", false);
  p.win = object("Win", false);
  p.skip = object("Skip", false);
  p.tap = object("Tap To Play", true);
  p.currentLevel = text("Current Level");
  p.nextLevel = text("Next Level");
  p.score = text("Score");
  p.resultScore = text("Result Score");
  p.bestScore = text("Best Score");
  p.reviveTimer = text("Revive Timer");
  p.level = text("Level");
  p.progress = GameObject::Create("Progress")->AddComponent<UI::Image>();
  p.ui = GameObject::Create("UI")->AddComponent<UIController>();
  p.ui->gameUIPanel = p.gameUI;
  p.ui->AfterPlayUIPanel = p.afterPlay;
  p.ui->gameOverPanel = p.gameOver;
  p.ui->defaultGameOverPanel = p.defaultGameOver;
  p.ui->reviveGameOverPanel = p.revive;
  p.ui->winPanel = p.win;
  p.ui->skipReviveButton = p.skip;
  p.ui->tapToPlayObject = p.tap;
  p.ui->currentLevelText = p.currentLevel;
  p.ui->nextLevelText = p.nextLevel;
  p.ui->scoreText = p.score;
  p.ui->resultScoreText = p.resultScore;
  p.ui->bestScoreText = p.bestScore;
  p.ui->reviveTimer = p.reviveTimer;
  p.ui->levelText = p.level;
  p.ui->levelProgressImage = p.progress;
  Runtime::Current().EndBuild();
  return p;
}

TEST_F(Hud, FirstFrameShowsThePlayInterfaceAndInitFillsIt) {
  Panels p = MakePanels();
  // A fill other than zero, so that the reset done by Init can be seen.
  p.progress->SetFillAmount(0.7f);
  // Init fills the labels before any frame has run. The next-level label is derived from the first
  // argument, 12 + 1 = 13, and the second is kept as the platform count.
  p.ui->Init(12, 25, 340);
  EXPECT_EQ(p.currentLevel->text, "12");
  EXPECT_EQ(p.nextLevel->text, "13");
  EXPECT_EQ(p.score->text, "340");
  EXPECT_FLOAT_EQ(p.progress->FillAmount(), 0.0f);
  EXPECT_EQ(p.ui->TotalPlatformsCount(), 25);
  // Swapping the panels is the work of the first frame, not of Init. The tap hint stays visible.
  runtime.Tick(QUARTER);
  EXPECT_TRUE(p.gameUI->ActiveSelf());
  EXPECT_FALSE(p.afterPlay->ActiveSelf());
  EXPECT_TRUE(p.tap->ActiveSelf());
}

TEST_F(Hud, ReviveCountdownShowsSixToZeroWithSkipFromFourThenTheOrdinaryPanel) {
  Panels p = MakePanels();
  runtime.Tick(QUARTER);
  p.ui->ShowAfterPlayUIPanel();
  // Opening the panel with an offer already writes the first number and marks the countdown as
  // running, as the checks below read both before another tick.
  p.ui->ShowGameOverPanel(true);
  EXPECT_FALSE(p.gameUI->ActiveSelf());
  EXPECT_TRUE(p.gameOver->ActiveSelf());
  EXPECT_TRUE(p.revive->ActiveSelf());
  EXPECT_FALSE(p.defaultGameOver->ActiveSelf());
  EXPECT_TRUE(p.ui->IsReviveCountdownRunning());

  // Record the number shown at every whole second after the offer.
  std::vector<std::string> shown{p.reviveTimer->text};
  // Entry 0 stands for the moment of the offer, so the index in both lists equals the seconds
  // passed. The skip button first appears at index 2, when the number is 4.
  std::vector<bool> skipShown{p.skip->ActiveSelf()};
  for (int second = 1; second <= 6; ++second) {
    // Four frames of a quarter second make one whole second.
    runtime.Advance(4, QUARTER);
    shown.push_back(p.reviveTimer->text);
    skipShown.push_back(p.skip->ActiveSelf());
    EXPECT_TRUE(p.revive->ActiveSelf()) << second;
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"6", "5", "4", "3", "2", "1", "0"}));
  EXPECT_EQ(skipShown, (std::vector<bool>{false, false, true, true, true, true, true}));
  // 7 s after the offer: the ordinary panel with the counted-up score.
  runtime.Advance(3, QUARTER);
  EXPECT_TRUE(p.revive->ActiveSelf());
  // Three quarters took the clock to 6.75 s with the offer still up; this fourth one reaches 7 s.
  // The 0 is therefore shown for a full second too.
  runtime.Tick(QUARTER);
  EXPECT_FALSE(p.revive->ActiveSelf());
  EXPECT_TRUE(p.defaultGameOver->ActiveSelf());
  EXPECT_TRUE(p.gameOver->ActiveSelf());
  EXPECT_EQ(p.resultScore->text, "0");
  EXPECT_EQ(p.bestScore->text, "0");
  EXPECT_FALSE(p.ui->IsReviveCountdownRunning());
}

// Two ways to end the offer early, each with its own set of panels. Skipping leads to the ordinary
// panel at once, while a granted revive goes back to play and must never show it.
TEST_F(Hud, SkipAndGrantedReviveStopTheCountdown) {
  {
    Panels p = MakePanels();
    runtime.Tick(QUARTER);
    p.ui->ShowGameOverPanel(true);
    // 2.5 s in: the number went to 5 after one second and to 4 after two, and the next change is
    // half a second away.
    runtime.Advance(10, QUARTER);
    ASSERT_EQ(p.reviveTimer->text, "4");
    p.ui->SkipRevive();
    EXPECT_FALSE(p.revive->ActiveSelf());
    EXPECT_TRUE(p.defaultGameOver->ActiveSelf());
    EXPECT_FALSE(p.ui->IsReviveCountdownRunning());
    // Ten more seconds are longer than the whole countdown, so one still running would have
    // changed the number.
    runtime.Advance(40, QUARTER);
    EXPECT_EQ(p.reviveTimer->text, "4");  // the countdown is gone for good
  }
  {
    Panels p = MakePanels();
    runtime.Tick(QUARTER);
    p.ui->ShowAfterPlayUIPanel();
    p.ui->ShowGameOverPanel(true);
    // 1.5 s in, so the number is 5.
    runtime.Advance(6, QUARTER);
    // The countdown is stopped before the panel is closed. Left running, it would open the
    // ordinary panel over the resumed game when its time ran out.
    p.ui->DisableReviveCoroutine();
    p.ui->DisableGameOverPanel();  // what a granted revive does next
    EXPECT_FALSE(p.gameOver->ActiveSelf());
    EXPECT_TRUE(p.gameUI->ActiveSelf());
    EXPECT_FALSE(p.afterPlay->ActiveSelf());
    runtime.Advance(40, QUARTER);
    EXPECT_FALSE(p.defaultGameOver->ActiveSelf());  // the ordinary panel never follows
    EXPECT_EQ(p.reviveTimer->text, "5");
  }
}

TEST_F(Hud, WinPanelNamesTheLevelAndHideWinPanelClearsTheAfterPlayInterface) {
  Panels p = MakePanels();
  runtime.Tick(QUARTER);
  p.ui->ShowAfterPlayUIPanel();
  p.ui->ShowWinPanel();
  EXPECT_FALSE(p.gameUI->ActiveSelf());
  EXPECT_TRUE(p.win->ActiveSelf());
  EXPECT_EQ(p.level->text, "Level 1");  // no session: level index 0
  // Closes the win panel; after it the after-play interface is hidden as well, so neither covers
  // the next level.
  p.ui->HideWinPanel();
  EXPECT_FALSE(p.win->ActiveSelf());
  EXPECT_FALSE(p.afterPlay->ActiveSelf());
}

}  // namespace
