/*
 * Checks when coroutines started on a component resume, in what order they run and what ends them.
 * The runtime is ticked by hand, usually in frames of 1/60 s, so the frame of each resumption can
 * be worked out in advance. The last tests keep a shared pointer inside the suspended routines and
 * use its count to see that stopping them frees what they hold.
 */
#include <gtest/gtest.h>

#include "platform/runtime/Runtime.h"

using namespace Engine;

namespace {
constexpr double FRAME = 1.0 / 60.0;

struct Owner : Component {};

class Routines : public ::testing::Test {
 protected:
  Runtime runtime;
  // Declared after the runtime because this initializer creates an object, which needs the runtime
  // to exist.
  Owner* owner = GameObject::Create("owner")->AddComponent<Owner>();
};

Routine WaitGame(double seconds, std::uint64_t* resumedFrame) {
  co_await WaitForSeconds(seconds);
  *resumedFrame = Runtime::Current().FrameCount();
}

Routine WaitReal(double seconds, std::uint64_t* resumedFrame) {
  co_await WaitForSecondsRealtime(seconds);
  *resumedFrame = Runtime::Current().FrameCount();
}

// Never finishes by itself, so the counter tells how many times it has run, and something else has
// to end it.
Routine CountFrames(int* counter) {
  while (true) {
    ++*counter;
    co_await NextFrame();
  }
}
}  // namespace

TEST_F(Routines, GameSecondsResumeOnTheFirstFrameAtOrPastTheTarget) {
  std::uint64_t resumed = 0;
  owner->StartCoroutine(WaitGame(1.5, &resumed));
  runtime.Advance(89, FRAME);  // 89/60 = 1.483 s
  EXPECT_EQ(resumed, 0u);
  runtime.Tick(FRAME);  // 90/60 = 1.5 s
  EXPECT_EQ(resumed, 90u);
}

TEST_F(Routines, TimeScaleZeroFreezesGameWaitsButNotRealWaits) {
  std::uint64_t game = 0, real = 0;
  owner->StartCoroutine(WaitGame(1.5, &game));
  owner->StartCoroutine(WaitReal(1.5, &real));
  runtime.SetTimeScale(0.0f);
  // The real wait ends at frame 90, as 90/60 = 1.5 s. The game wait makes no progress in these 300
  // frames and needs 90 more at normal scale, hence frame 390.
  runtime.Advance(300, FRAME);
  EXPECT_EQ(game, 0u);
  EXPECT_EQ(real, 90u);
  runtime.SetTimeScale(1.0f);
  runtime.Advance(90, FRAME);
  EXPECT_EQ(game, 390u);
}

TEST_F(Routines, RunAtOnceUntilFirstWaitThenOncePerFrame) {
  int frames = 0;
  owner->StartCoroutine(CountFrames(&frames));
  EXPECT_EQ(frames, 1);
  runtime.Advance(3, FRAME);
  EXPECT_EQ(frames, 4);
}

TEST_F(Routines, StopWithOwnerDestroyedDeactivatedOrByHandle) {
  int a = 0, b = 0, c = 0;
  Owner* second = GameObject::Create("second")->AddComponent<Owner>();
  Owner* third = GameObject::Create("third")->AddComponent<Owner>();
  owner->StartCoroutine(CountFrames(&a));
  second->StartCoroutine(CountFrames(&b));
  RoutineHandle handle = third->StartCoroutine(CountFrames(&c));
  // Destroying takes effect at the end of the frame, so that routine gets its starting run plus
  // one frame. Deactivating the owner and stopping by handle act before the next frame, which
  // leaves only the starting run.
  GameObject::Destroy(&owner->gameObject());
  second->gameObject().SetActive(false);
  third->StopCoroutine(handle);
  runtime.Advance(5, FRAME);
  EXPECT_EQ(a, 2);  // the destroyed owner's routine still ran in the frame it was destroyed
  EXPECT_EQ(b, 1);
  EXPECT_EQ(c, 1);
  EXPECT_EQ(runtime.Routines().Count(), 0u);
}

TEST_F(Routines, NestedRoutineRunsToCompletionFirst) {
  std::vector<int> order;
  // The coroutine reaches its captures through the lambda object, so both lambdas must outlive the
  // routines they start.
  auto inner = [&]() -> Routine {
    order.push_back(1);
    co_await NextFrame();
    order.push_back(2);
  };
  auto outer = [&]() -> Routine {
    order.push_back(0);
    // The inner routine starts at once and runs to its first wait, giving 0, 1. When it ends, the
    // outer one goes on in the same frame, so a single tick adds both 2 and 3.
    co_await inner();
    order.push_back(3);
  };
  owner->StartCoroutine(outer());
  EXPECT_EQ(order, (std::vector<int>{0, 1}));
  runtime.Tick(FRAME);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(Routines, PhysicsStepEndOfFrameAndConditionWaits) {
  std::vector<std::string> log;
  bool flag = false;
  auto steps = [&]() -> Routine {
    co_await WaitForFixedUpdate();
    log.push_back("step");
    co_await WaitForEndOfFrame();
    log.push_back("end");
    co_await WaitUntil([&] { return flag; });
    log.push_back("flag");
  };
  owner->StartCoroutine(steps());
  // A tick of 0.02 s contains one physics step, so the first two waits both end within this frame.
  runtime.Tick(0.02);
  EXPECT_EQ(log, (std::vector<std::string>{"step", "end"}));
  runtime.Advance(3, FRAME);
  EXPECT_EQ(log.size(), 2u);
  flag = true;
  runtime.Tick(FRAME);
  EXPECT_EQ(log.back(), "flag");
}

TEST_F(Routines, StoppedRoutineReleasesItsLocals) {
  auto token = std::make_shared<int>(1);
  std::weak_ptr<int> watch = token;
  auto holder = [](std::shared_ptr<int> held) -> Routine {
    while (held) co_await NextFrame();
  };
  // The token is moved into the routine's parameter, leaving the routine as sole owner; the weak
  // pointer expires only once that parameter is destroyed.
  RoutineHandle handle = owner->StartCoroutine(holder(std::move(token)));
  EXPECT_FALSE(watch.expired());
  owner->StopCoroutine(handle);
  runtime.Tick(FRAME);
  EXPECT_TRUE(watch.expired());
}

namespace {
// The safe forms of Routine.h: owning values are made in statements of their own.
Routine WaitOnNamedCondition(std::shared_ptr<int> token) {
  WaitUntil ready([token] { return *token > 1; });
  co_await ready;
}
Routine Inner(std::shared_ptr<int> token) {
  WaitUntil ready([token] { return *token > 1; });
  co_await ready;
}
Routine WaitOnNamedRoutine(std::shared_ptr<int> token) {
  Routine inner = Inner(token);
  co_await inner;
}
}  // namespace

// Stopping a routine suspended on a condition or on a nested routine releases what they hold
// exactly once (under the asan preset a double destruction is reported here).
TEST_F(Routines, StoppingWhileAwaitingReleasesWhatTheWaitsHoldOnce) {
  auto token = std::make_shared<int>(1);
  RoutineHandle a = owner->StartCoroutine(WaitOnNamedCondition(token));
  RoutineHandle b = owner->StartCoroutine(WaitOnNamedRoutine(token));
  runtime.Advance(2, FRAME);
  // The token's value stays 1, so neither condition comes true and both routines are still
  // suspended, holding copies. After the stops, a count of 1 means only the test's own pointer is
  // left.
  EXPECT_GT(token.use_count(), 1);
  owner->StopCoroutine(a);
  owner->StopCoroutine(b);
  runtime.Advance(1, FRAME);
  EXPECT_EQ(token.use_count(), 1);
}
