/*
 * Drives tweens by hand with fixed time steps and checks when they finish and what values they
 * leave. The fixture gives each test its own runtime and target; nothing moves until a test calls
 * Tick or Advance, so callbacks run inside those calls and may capture locals by reference. The
 * easing test needs no runtime and evaluates the curves directly.
 */
#include <gtest/gtest.h>

#include "platform/runtime/Runtime.h"
#include "platform/tween/Tween.h"

using namespace Engine;

namespace {
class Tweening : public ::testing::Test {
 protected:
  // Must stay above target, since members are initialised in declaration order and the object is
  // created once the runtime exists.
  Runtime runtime;
  Transform& target = GameObject::Create("target")->transform();
};
}  // namespace

TEST_F(Tweening, StepTweenCompletesOnTheEighthStepForPointFifteenSeconds) {
  int completedOnStep = 0;
  Tweens::Scale(target, {1.4f, 1, 1.4f}, 0.15f)
      .SetEase(Ease::InBack)
      .SetUpdate(TweenUpdate::PhysicsStep)
      .OnComplete([&] { completedOnStep = static_cast<int>(runtime.PhysicsStepCount()); });
  // Seven steps reach 0.14 s, just short of 0.15 s; the eighth reaches 0.16 s and completes the
  // tween.
  for (int i = 0; i < 7; ++i) runtime.Tick(0.02);
  EXPECT_EQ(completedOnStep, 0);
  EXPECT_NE(target.LocalScale().x, 1.4f);
  runtime.Tick(0.02);
  EXPECT_EQ(completedOnStep, 8);
  // Compared exactly: the final step passes the duration, yet the scale must land on the end
  // value.
  EXPECT_EQ(target.LocalScale(), glm::vec3(1.4f, 1, 1.4f));
}

TEST_F(Tweening, ChainedTweenStartsOnTheStepAfterTheFirstCompletes) {
  std::vector<std::uint64_t> steps;
  Tweens::Scale(target, glm::vec3(2), 0.04f).SetUpdate(TweenUpdate::PhysicsStep).OnComplete([&] {
    steps.push_back(runtime.PhysicsStepCount());
    Tweens::Scale(target, glm::vec3(1), 0.04f).SetUpdate(TweenUpdate::PhysicsStep).OnComplete([&] {
      steps.push_back(runtime.PhysicsStepCount());
    });
  });
  runtime.Advance(6, 0.02);
  // Each tween takes two steps of 0.02 s. Had the second also advanced on step 2, it would have
  // finished on step 3.
  EXPECT_EQ(steps, (std::vector<std::uint64_t>{2, 4}));
}

TEST_F(Tweening, FrameTweensFollowGameOrRealTime) {
  float scaled = 0, unscaled = 0;
  Tweens::Value(0, 1, 1.0f, [&](float v) { scaled = v; });
  Tweens::Value(0, 1, 1.0f, [&](float v) { unscaled = v; }).SetUnscaled(true);
  runtime.SetTimeScale(0.0f);
  runtime.Advance(30, 1.0 / 60);
  EXPECT_FLOAT_EQ(scaled, 0.0f);
  // Thirty frames of 1/60 s make 0.5 s of real time, half the duration, while game time stands
  // still.
  EXPECT_NEAR(unscaled, 0.5f, 1e-4f);
}

TEST_F(Tweening, WorldAxisMoveLeavesOtherAxesAlone) {
  target.SetPosition({1, 2, 3});
  Tweens::MoveY(target, 12, 1.0f).SetUpdate(TweenUpdate::PhysicsStep);
  runtime.Advance(25, 0.02);
  // After 25 steps, or 0.5 s, y is halfway from 2 to 12.
  EXPECT_NEAR(target.Position().y, 7.0f, 1e-4f);
  target.SetPosition({5, target.Position().y, 3});  // someone else moves x meanwhile
  runtime.Advance(25, 0.02);
  EXPECT_EQ(target.Position(), glm::vec3(5, 12, 3));
}

TEST_F(Tweening, KillAllInsideACallbackKeepsTweensStartedAfterIt) {
  float kept = 0;
  bool otherCompleted = false;
  Tweens::Value(0, 1, 0.5f, [](float) {}).OnComplete([&] { otherCompleted = true; });
  Tweens::Value(0, 1, 0.1f, [](float) {}).OnComplete([&] {
    Tweens::KillAll();
    Tweens::Value(0, 1, 0.1f, [&](float v) { kept = v; });
  });
  // One second outlasts the 0.5 s tween, so its silence proves that it was killed.
  runtime.Advance(60, 1.0 / 60);
  EXPECT_FALSE(otherCompleted);
  EXPECT_FLOAT_EQ(kept, 1.0f);
  EXPECT_EQ(Tweens::Count(), 0u);
}

TEST_F(Tweening, DestroyedTargetEndsTheTweenSilently) {
  bool completed = false;
  Tweens::Move(target, {0, 10, 0}, 0.5f).OnComplete([&] { completed = true; });
  // The tween still holds this target, and the test must not use the reference from here on.
  GameObject::Destroy(&target.gameObject());
  runtime.Advance(60, 1.0 / 60);
  EXPECT_FALSE(completed);
  EXPECT_EQ(Tweens::Count(), 0u);
}

TEST(Easing, CurvesHitTheirLandmarks) {
  // Expected values follow from the formulas: OutQuad at 0.5 is 1 - 0.5 * 0.5 = 0.75, and
  // InOutSine at 0.25 is (1 - cos 45°) / 2 = 0.1464466.
  struct Case { Ease ease; float t, expected; };
  for (Case c : {Case{Ease::Linear, 0.25f, 0.25f}, Case{Ease::OutQuad, 0.5f, 0.75f}, Case{Ease::InOutSine, 0.5f, 0.5f},
                 Case{Ease::InOutSine, 0.25f, 0.1464466f}, Case{Ease::InBack, 0.5f, -0.0876975f},
                 Case{Ease::InBack, 1.0f, 1.0f}, Case{Ease::OutBack, 0.0f, 0.0f}}) {
    EXPECT_NEAR(Evaluate(c.ease, c.t), c.expected, 1e-5f) << static_cast<int>(c.ease) << " at " << c.t;
  }
}
