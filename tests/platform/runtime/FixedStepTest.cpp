// The fixed physics step on the manual clock: the step's range, the cap on steps per frame, and
// a stop flag honoured between two steps of one frame.

#include <gtest/gtest.h>

#include <atomic>
#include <limits>

#include "platform/runtime/Component.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"

namespace {

// Counts its physics steps and raises a stop flag at a chosen one (as a signal would).
class StepCounter : public Engine::Component {
 public:
  int steps = 0;
  int raiseAtStep = 0;
  std::atomic<bool>* flag = nullptr;
  void FixedUpdate() override {
    if (++steps == raiseAtStep && flag) flag->store(true);
  }
};

TEST(FixedStep, StepLengthIsKeptInItsRange) {
  struct Case {
    double asked, used;
    bool warns;
  };
  for (const Case c : {Case{0.02, 0.02, false}, Case{0.001, 0.001, false}, Case{0.1, 0.1, false},
                       Case{1e-300, Engine::Runtime::MIN_FIXED_DELTA, true}, Case{1e-7, Engine::Runtime::MIN_FIXED_DELTA, true},
                       Case{0.0, Engine::Runtime::MIN_FIXED_DELTA, true}, Case{-1.0, Engine::Runtime::MIN_FIXED_DELTA, true},
                       Case{5.0, Engine::Runtime::MAX_FIXED_DELTA, true},
                       Case{std::numeric_limits<double>::infinity(), Engine::Runtime::MAX_FIXED_DELTA, true},
                       Case{std::numeric_limits<double>::quiet_NaN(), Engine::Runtime::DEFAULT_FIXED_DELTA, true}}) {
    Engine::Runtime runtime;
    Engine::LogCapture log(Engine::LogLevel::Warning);
    runtime.SetFixedDeltaTime(c.asked);
    EXPECT_DOUBLE_EQ(runtime.FixedDeltaTime(), c.used) << c.asked;
    EXPECT_EQ(log.Contains("out of range"), c.warns) << c.asked;
  }
}

TEST(FixedStep, AFrameRunsAtMostTheCapOfStepsAndDropsTheBacklog) {
  Engine::Runtime runtime;
  auto* counter = Engine::GameObject::Create("Counter")->AddComponent<StepCounter>();
  runtime.SetFixedDeltaTime(Engine::Runtime::MIN_FIXED_DELTA);
  runtime.SetMaximumDeltaTime(1.0);
  runtime.Tick(1.0);  // a stalled second: 1,000 steps are due
  EXPECT_EQ(counter->steps, Engine::Runtime::DEFAULT_MAXIMUM_PHYSICS_STEPS);
  // The backlog is gone: the next ordinary frame runs only its own steps.
  runtime.Tick(0.005);
  EXPECT_EQ(counter->steps, Engine::Runtime::DEFAULT_MAXIMUM_PHYSICS_STEPS + 5);

  // At the default step a stall of the longest frame still runs all of its steps.
  Engine::Runtime plain;
  auto* other = Engine::GameObject::Create("Counter")->AddComponent<StepCounter>();
  plain.Tick(plain.MaximumDeltaTime());
  EXPECT_EQ(other->steps, 16);
}

TEST(FixedStep, AStopFlagEndsTheFrameBetweenTwoSteps) {
  std::atomic<bool> stop{false};
  Engine::Runtime runtime;
  runtime.SetStopFlag(&stop);
  auto* counter = Engine::GameObject::Create("Counter")->AddComponent<StepCounter>();
  counter->flag = &stop;
  counter->raiseAtStep = 3;
  runtime.SetFixedDeltaTime(Engine::Runtime::MIN_FIXED_DELTA);
  runtime.Tick(1.0 / 60.0);  // 16 steps due; the flag goes up in the third
  EXPECT_EQ(counter->steps, 3);
  EXPECT_TRUE(runtime.QuitRequested());
  runtime.SetStopFlag(nullptr);
}

}  // namespace
