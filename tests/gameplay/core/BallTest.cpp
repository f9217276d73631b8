// The ball in the real game scene, step by step: the press routine (instant death, grace time,
// release), the combo meter (fill, drain, warning, end), obstacle feedback and the win.

#include <gtest/gtest.h>

#include "platform/audio/Vibration.h"
#include "platform/runtime/GameObject.h"
#include "tests/gameplay/core/CoreSceneFixture.h"

using namespace CoreTest;

namespace {

using Ball = CoreScene;

TEST_F(Ball, PressOverAnObstacleBeforeAnyBreakKillsAtOnce) {
  std::vector<std::string> rings = Rings(6);
  rings[0] = Wall();
  Load(Database({rings}));
  player->MouseDown();
  EXPECT_TRUE(player->HasDied());
  EXPECT_FALSE(player->isEnabled);
  EXPECT_FALSE(player->mouseDown);
  EXPECT_TRUE(GameController::instance->PlayEnded());
  EXPECT_FALSE(player->playerTransform->ActiveSelf());
  EXPECT_TRUE(player->playerDestructedModel->ActiveSelf());
  EXPECT_EQ(RingsBroken(), 0);
  // A tap on the shattered ball changes nothing.
  player->MouseDown();
  Steps(10);
  EXPECT_EQ(RingsBroken(), 0);
  EXPECT_EQ(player->Deaths(), 1);
}

TEST_F(Ball, HeldDropsBreakOneRingEveryThreeSteps) {
  Load(Database({Rings(10)}));
  player->MouseDown();
  EXPECT_TRUE(player->IsDropping());
  for (int ring = 1; ring <= 3; ++ring) {
    Steps(2);
    EXPECT_EQ(RingsBroken(), ring - 1);
    Steps(1);
    EXPECT_EQ(RingsBroken(), ring);
    EXPECT_EQ(GameController::Score(), ring);
  }
  // The ball stands on the new head ring after each drop.
  EXPECT_NEAR(player->playerTransform->transform().Position().y,
              tower->NextPlatform()->transform().Position().y + player->playerOffset, 1e-4f);
}

// An obstacle met after two breaks in the press: the grace time (0.05 s, three steps) saves a
// finger that lifts by the end of the second step, and only then.
struct GraceCase {
  int releaseAfterSteps;  // after the obstacle check; -1: never
  bool survives;
};
class Grace : public CoreScene, public ::testing::WithParamInterface<GraceCase> {};

TEST_P(Grace, ObstacleAfterABreakGivesGraceTime) {
  std::vector<std::string> rings = Rings(8);
  rings[2] = Wall();
  Load(Database({rings}));
  player->MouseDown();
  Steps(6);  // two breaks; the check on the wall happened in the sixth step
  ASSERT_EQ(RingsBroken(), 2);
  EXPECT_FALSE(player->IsDropping());
  const int release = GetParam().releaseAfterSteps;
  for (int step = 0; step < 6; ++step) {
    if (step == release) player->MouseUp();
    Steps(1);
  }
  if (release < 0) player->MouseUp();
  EXPECT_EQ(player->HasDied(), !GetParam().survives);
  EXPECT_EQ(RingsBroken(), 2);
}

INSTANTIATE_TEST_SUITE_P(Releases, Grace,
                         ::testing::Values(GraceCase{0, true}, GraceCase{2, true}, GraceCase{3, false},
                                           GraceCase{-1, false}));

TEST_F(Ball, HoldingThroughTheGraceKillsAfterThreeSteps) {
  std::vector<std::string> rings = Rings(8);
  rings[1] = Wall();
  Load(Database({rings}));
  player->MouseDown();
  Steps(3);
  ASSERT_EQ(RingsBroken(), 1);
  for (int step = 0; step < 3; ++step) {
    EXPECT_FALSE(player->HasDied());
    Steps(1);
  }
  EXPECT_TRUE(player->HasDied());
}

TEST_F(Ball, ReleasingAfterTwoBreaksOverAnObstacleSquashesAndVibrates) {
  std::vector<std::string> rings = Rings(8);
  rings[2] = Wall();
  Load(Database({rings}));
  player->MouseDown();
  Steps(6);
  Engine::Vibration::ResetCount();
  player->MouseUp();
  EXPECT_TRUE(tower->NextPlatform()->IsSquashing());
  EXPECT_EQ(Engine::Vibration::LastMilliseconds(), player->audioSettings->longVibration);
  Steps(20);
  EXPECT_FALSE(player->HasDied());
}

TEST_F(Ball, ReleasingAfterOneBreakOverAnObstacleDoesNothing) {
  std::vector<std::string> rings = Rings(8);
  rings[1] = Wall();
  Load(Database({rings}));
  player->MouseDown();
  Steps(3);
  ASSERT_EQ(RingsBroken(), 1);
  Engine::Vibration::ResetCount();
  player->MouseUp();
  EXPECT_FALSE(tower->NextPlatform()->IsSquashing());
  EXPECT_EQ(Engine::Vibration::CallCount(), 0);
}

TEST_F(Ball, ComboFillsFromTheThirdBreakAndIsFullAtTheTwentySecond) {
  Load(Database({Rings(60)}));
  const float perRing = 1.0f / 20.0f;
  player->MouseDown();
  Steps(6);
  EXPECT_EQ(RingsBroken(), 2);
  EXPECT_FALSE(player->isComboEnabled);
  EXPECT_FLOAT_EQ(player->comboTimer, 0.0f);
  Steps(3);
  EXPECT_TRUE(player->isComboEnabled);
  EXPECT_TRUE(player->comboObject->ActiveSelf());
  EXPECT_FLOAT_EQ(player->comboTimer, perRing);
  // Held and not full: the meter stands still between breaks.
  Steps(2);
  EXPECT_FLOAT_EQ(player->comboTimer, perRing);
  Steps(52);
  EXPECT_EQ(RingsBroken(), 21);
  EXPECT_FALSE(player->isComboReached);
  Steps(3);
  EXPECT_EQ(RingsBroken(), 22);
  EXPECT_TRUE(player->isComboReached);
  EXPECT_EQ(player->comboFillbarImage->color, glm::vec4(1, 0, 0, 1));
}

TEST_F(Ball, ComboDrainsAfterReleaseAndItsEndClearsTheRow) {
  Load(Database({Rings(30)}));
  player->MouseDown();
  Steps(15);  // five breaks: three of them count
  ASSERT_EQ(RingsBroken(), 5);
  const float filled = player->comboTimer;
  EXPECT_NEAR(filled, 0.15f, 1e-5f);
  player->MouseUp();
  Steps(10);
  // The drop under way still breaks its ring (and counts), then the meter drains 0.008 a step.
  EXPECT_EQ(RingsBroken(), 6);
  EXPECT_NEAR(player->comboTimer, filled + 0.05f - 10 * 0.02f / 2.5f, 1e-4f);
  EXPECT_NEAR(player->comboFillbarImage->FillAmount(), player->comboTimer, 1e-5f);
  EXPECT_TRUE(player->isComboEnabled);
  Steps(20);  // 0.2 / 0.008 = 25 steps from the release: ended by now
  EXPECT_FALSE(player->isComboEnabled);
  EXPECT_FALSE(player->comboObject->ActiveSelf());
  EXPECT_EQ(player->destructInARow, 0);
}

TEST_F(Ball, FullComboSmashesObstaclesWarnsWhenLowAndEnds) {
  std::vector<std::string> rings = Rings(120);
  for (int i = 30; i < 120; i += 4) rings[static_cast<std::size_t>(i)] = Wall();
  Load(Database({rings}));
  player->MouseDown();
  Steps(66);
  ASSERT_TRUE(player->isComboReached);
  const int before = RingsBroken();
  // 0.7 of the meter drains in 87.5 steps while the finger stays down; walls break meanwhile.
  Steps(80);
  EXPECT_FALSE(player->HasDied());
  EXPECT_GT(RingsBroken(), before + 20);
  EXPECT_FALSE(player->comboWarningObject->ActiveSelf());
  Steps(10);
  EXPECT_TRUE(player->comboWarningObject->ActiveSelf());
  // Lifting the finger keeps the warning until the combo ends.
  player->MouseUp();
  Steps(5);
  EXPECT_TRUE(player->comboWarningObject->ActiveSelf());
  Steps(60);
  EXPECT_FALSE(player->isComboEnabled);
  EXPECT_FALSE(player->isComboReached);
  EXPECT_FALSE(player->comboWarningObject->ActiveSelf());
  EXPECT_EQ(player->destructInARow, 0);
}

TEST_F(Ball, BreakingTheLastRingWinsOnceAndStopsTheBall) {
  Load(Database({Rings(8), Rings(8)}));
  player->MouseDown();
  Steps(3 * 8);
  EXPECT_TRUE(player->HasWon());
  EXPECT_FALSE(player->isEnabled);
  EXPECT_FALSE(player->mouseDown);
  EXPECT_EQ(GameController::Score(), 8);
  EXPECT_EQ(store->GetInt(GameController::LAST_LEVEL_PREFS_NAME), 1);
  EXPECT_EQ(store->GetInt(GameController::CURRENT_SCORE_PREFS_NAME), 8);
  const glm::quat body = runtime->FindWithTag("PlayerBody")->transform().LocalRotation();
  // More presses after the win change nothing: no second win, no spin.
  player->MouseDown();
  Steps(30);
  player->MouseUp();
  EXPECT_EQ(GameController::Score(), 8);
  EXPECT_EQ(store->GetInt(GameController::LAST_LEVEL_PREFS_NAME), 1);
  EXPECT_EQ(runtime->FindWithTag("PlayerBody")->transform().LocalRotation(), body);
}

TEST_F(Ball, BreaksCloserThanTheCooldownVibrateOnce) {
  Load(Database({Rings(20)}));
  player->MouseDown();
  Engine::Vibration::ResetCount();
  Steps(9);  // three breaks 0.06 s apart, all within the 0.2 s cooldown of the first
  EXPECT_EQ(RingsBroken(), 3);
  EXPECT_EQ(Engine::Vibration::CallCount(), 1);
  EXPECT_EQ(Engine::Vibration::LastMilliseconds(), player->audioSettings->shortVibration);
  Steps(6);  // the fifth break comes 0.24 s after the first
  EXPECT_EQ(Engine::Vibration::CallCount(), 2);
}

TEST_F(Ball, NoVibrationWhenTheSettingIsOff) {
  Load(Database({Rings(20)}));
  Corvane::GameSettingsPrefs::Set("vibration", false);
  player->MouseDown();
  Engine::Vibration::ResetCount();
  Steps(30);
  EXPECT_EQ(Engine::Vibration::CallCount(), 0);
}

TEST_F(Ball, FirstPressStartsThePlayOnce) {
  Load(Database({Rings(10)}));
  int started = 0;
  player->onGameStarted.Subscribe([&] { ++started; });
  EXPECT_FALSE(player->IsGameStarted());
  player->MouseDown();
  player->MouseUp();
  Steps(5);
  player->MouseDown();
  EXPECT_EQ(started, 1);
  EXPECT_TRUE(player->IsGameStarted());
}

}  // namespace
