/*
 * Drives an animator with a fixed frame length and checks its normalized time, state changes,
 * events and poses against frame counts worked out by hand. Tests add states first, then attach
 * transitions, events and sample callbacks to them by name. Time moves either through the runtime,
 * which updates the animator along with the rest of the frame, or by advancing the animator
 * directly. Parameters and triggers act inside the call that sets them, so several checks follow
 * with no frame in between. A small coroutine component observes the animator as game code would,
 * to pin down the order of updates within a frame.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/runtime/Animator.h"
#include "platform/runtime/Runtime.h"

using namespace Engine;

namespace {
// A power-of-two frame so that normalized times add up exactly: a 0.5 s state takes 32 frames.
constexpr double FRAME = 1.0 / 64.0;

class AnimatorTest : public ::testing::Test {
 protected:
  Runtime runtime;
  // Stays below runtime, because its initializer already creates a game object and needs a running
  // runtime.
  Animator* animator = GameObject::Create("animated")->AddComponent<Animator>();
};

// What the scene loader's curtain does: read the layer-0 normalized time at once, then once a
// frame until it reaches 1, then record the frame.
struct CurtainWatcher : Component {
  // Zero means the curtain has not covered yet; the tests compare against it while waiting.
  std::uint64_t coveredFrame = 0;
  // Starts at a value no state reports, so a reading of 0 proves that the coroutine ran.
  float firstReading = -1.0f;
  Routine Watch(Animator* animator) {
    // Runs before the first suspension, so the value is the one seen inside the StartCoroutine
    // call.
    firstReading = animator->GetCurrentAnimatorStateInfo(0).normalizedTime;
    while (animator->GetCurrentAnimatorStateInfo(0).normalizedTime < 1.0f) co_await NextFrame();
    coveredFrame = Runtime::Current().FrameCount();
  }
};
}  // namespace

TEST_F(AnimatorTest, LoopingBounceCallsItsContactEventOncePerCycleOnGameTime) {
  animator->AddState("Idle", 0.5f, true);
  int hits = 0;
  animator->AddEvent("Idle", 0.0f, [&] { ++hits; });
  std::vector<float> poses;
  animator->FindState("Idle")->sample = [&](float t) { poses.push_back(t); };

  // One frame is 1/64 s of a 0.5 s state, so normalized time is 1/32. The event at 0 fires
  // although the playhead starts on it.
  runtime.Advance(1, FRAME);
  EXPECT_EQ(hits, 1) << "the contact at the start of the first bounce";
  // At 31 frames the time is 31/32, just short of the second contact.
  runtime.Advance(30, FRAME);
  EXPECT_EQ(hits, 1);
  runtime.Advance(1, FRAME);  // frame 32: normalized 1, the second contact
  EXPECT_EQ(hits, 2);
  EXPECT_FLOAT_EQ(animator->NormalizedTime(), 1.0f);
  // At the exact end of a cycle the pose is sampled at 1 and not wrapped to 0, which would skip
  // the last pose.
  EXPECT_FLOAT_EQ(poses.back(), 1.0f) << "a finished cycle shows its end pose";
  runtime.Advance(32, FRAME);
  EXPECT_EQ(hits, 3);
  EXPECT_FLOAT_EQ(animator->NormalizedTime(), 2.0f);

  // Time scale 0 holds the bounce; an unscaled animator keeps going.
  runtime.SetTimeScale(0.0f);
  runtime.Advance(40, FRAME);
  EXPECT_EQ(hits, 3);
  animator->updateMode = Animator::UpdateMode::UnscaledTime;
  // 32 unscaled frames bring the time from 2 to 3, one more contact. The 40 frames held before are
  // not caught up.
  runtime.Advance(32, FRAME);
  EXPECT_EQ(hits, 4);

  // One long advance crossing several contacts fires each of them.
  animator->Advance(1.5);
  // 1.5 s is three cycles of 0.5 s, from 3 to 6, so the contacts at 4, 5 and 6 add three hits.
  EXPECT_EQ(hits, 7);
}

TEST_F(AnimatorTest, BooleanParameterSwitchesStatesAtOnceBothWays) {
  animator->AddState("Bounce", 0.5f, true);
  animator->AddState("Down", 0.25f, true);
  animator->AddTransition("Bounce", "Down", AnimatorCondition::IfTrue("Down"));
  animator->AddTransition("Down", "Bounce", AnimatorCondition::IfFalse("Down"));
  const int down = Animator::StringToHash("Down");
  EXPECT_NE(down, 0);
  // The second string is put together at run time, so equal hashes must come from the characters
  // and not from a shared literal.
  EXPECT_EQ(down, Animator::StringToHash(std::string("Do") + "wn"));
  EXPECT_NE(down, Animator::StringToHash("down"));

  runtime.Advance(8, FRAME);
  EXPECT_EQ(animator->CurrentStateName(), "Bounce");
  animator->SetBool(down, true);
  EXPECT_TRUE(animator->GetBool("Down"));
  // No frame has run since SetBool, so the switch happened inside that call.
  EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Down"));
  EXPECT_FLOAT_EQ(animator->NormalizedTime(), 0.0f);
  runtime.Advance(4, FRAME);
  // Four frames are 0.0625 s, a quarter of the 0.25 s state.
  EXPECT_FLOAT_EQ(animator->NormalizedTime(), 0.25f);
  animator->SetBool(down, true);  // no change: the state keeps playing
  EXPECT_FLOAT_EQ(animator->NormalizedTime(), 0.25f);
  animator->SetBool(down, false);
  EXPECT_EQ(animator->CurrentStateName(), "Bounce");
}

TEST_F(AnimatorTest, CurtainTriggerIsSeenTheSameFrameAndCoversAfterOneLength) {
  animator->AddState("Open", 1.0f, false);
  animator->AddState("FadeIn", 0.5f, false);
  animator->AddState("FadeOut", 0.5f, false);
  animator->AddAnyStateTransition("FadeIn", {AnimatorCondition::Trigger("FadeIn")});
  animator->AddAnyStateTransition("FadeOut", {AnimatorCondition::Trigger("FadeOut")});
  std::vector<float> alphas;
  animator->FindState("FadeIn")->sample = [&](float t) { alphas.push_back(t); };
  // The idle state has long played out: its normalized time is past 1.
  runtime.Advance(100, FRAME);
  // This stale value is the hazard: a watcher that still read it in the trigger's frame would end
  // its wait at once and report the curtain as covered before it had moved.
  EXPECT_GT(animator->NormalizedTime(), 1.0f);

  auto* watcher = animator->gameObject().AddComponent<CurtainWatcher>();
  const std::uint64_t triggerFrame = runtime.FrameCount();
  animator->SetTrigger("FadeIn");
  EXPECT_FALSE(animator->IsTriggerSet(Animator::StringToHash("FadeIn"))) << "consumed by the transition";
  watcher->StartCoroutine(watcher->Watch(animator));
  EXPECT_FLOAT_EQ(watcher->firstReading, 0.0f) << "the reading in the trigger's frame is the new state's";

  runtime.Advance(31, FRAME);
  EXPECT_EQ(watcher->coveredFrame, 0u);
  runtime.Advance(1, FRAME);
  // 32 frames of 1/64 s are the full 0.5 s. The exact match also shows that the coroutine sees the
  // animator's new time in the same frame, not one frame late.
  EXPECT_EQ(watcher->coveredFrame, triggerFrame + 32);
  EXPECT_FLOAT_EQ(alphas.back(), 1.0f);
  runtime.Advance(10, FRAME);
  EXPECT_FLOAT_EQ(alphas.back(), 1.0f) << "a finished non-looping state holds its last pose";
  EXPECT_EQ(animator->CurrentStateName(), "FadeIn");

  animator->SetTrigger("FadeOut");
  EXPECT_EQ(animator->CurrentStateName(), "FadeOut");
  // A trigger no transition can take stays set until one can, or until reset.
  animator->SetTrigger("FadeOut");
  // FadeOut is already playing and its any-state transition does not re-enter it, so nothing
  // consumes the second trigger.
  EXPECT_TRUE(animator->IsTriggerSet(Animator::StringToHash("FadeOut")));
  animator->ResetTrigger("FadeOut");
  EXPECT_FALSE(animator->IsTriggerSet(Animator::StringToHash("FadeOut")));
}

TEST_F(AnimatorTest, EventsFireInOrderOnceAndStopWhenAHandlerLeavesTheState) {
  animator->AddState("Smash", 0.5f, false);
  animator->AddState("Done", 1.0f, false);
  animator->AddTransition("Smash", "Done", AnimatorCondition::Trigger("Leave"));
  std::vector<std::string> fired;
  // Events are added out of time order on purpose: late, early, middle. Firing has to follow their
  // times instead.
  animator->AddEvent("Smash", 0.75f, [&] { fired.push_back("late"); });
  animator->AddEvent("Smash", 0.25f, [&] {
    fired.push_back("early");
  });
  animator->AddEvent("Smash", 0.5f, [&] {
    fired.push_back("middle");
    // Setting the trigger changes state while the animator is still working through the crossed
    // events. The rest belong to the state just left and are dropped.
    animator->SetTrigger("Leave");
  });

  animator->Advance(0.5);  // crosses all three at once
  EXPECT_EQ(fired, (std::vector<std::string>{"early", "middle"}));
  EXPECT_EQ(animator->CurrentStateName(), "Done");

  fired.clear();
  // Starting at 0.6 leaves only the event at 0.75 ahead; those at 0.25 and 0.5 are already behind.
  animator->Play("Smash", 0, 0.6f);
  // One second is twice the length of the state, so a non-looping state that wrapped round would
  // show itself through repeated events.
  runtime.Advance(64, FRAME);
  EXPECT_EQ(fired, (std::vector<std::string>{"late"})) << "events before the start time are skipped, none repeat";
}

TEST_F(AnimatorTest, ExitTimeTransitionLeavesWhenTheStateHasPlayedOut) {
  animator->AddState("Hit", 0.25f, false);
  animator->AddState("Rest", 1.0f, true);
  // With no conditions, the exit time of 1 is the only thing holding this transition back.
  animator->AddTransition("Hit", "Rest", {}, true, 1.0f);
  // 15 of the state's 16 frames leave the time at 0.9375, just below the exit time.
  runtime.Advance(15, FRAME);
  EXPECT_EQ(animator->CurrentStateName(), "Hit");
  runtime.Advance(1, FRAME);
  EXPECT_EQ(animator->CurrentStateName(), "Rest");
  EXPECT_FLOAT_EQ(animator->NormalizedTime(), 0.0f);

  // Speed scales playback; an unknown state name leaves playback alone.
  animator->speed = 2.0f;
  runtime.Advance(16, FRAME);
  // 16 frames are 0.25 s, doubled by the speed to 0.5 s of a 1 s state.
  EXPECT_FLOAT_EQ(animator->NormalizedTime(), 0.5f);
  animator->Play("Nope");
  EXPECT_EQ(animator->CurrentStateName(), "Rest");
}

// Parameters can be set and frames can run with no states added. Queries then give an empty name
// and time 0.
TEST(AnimatorEmpty, AnAnimatorWithoutStatesIsHarmless) {
  Runtime runtime;
  auto* animator = GameObject::Create("empty")->AddComponent<Animator>();
  animator->SetTrigger("FadeIn");
  animator->SetBool("Down", true);
  runtime.Advance(3, FRAME);
  EXPECT_EQ(animator->CurrentStateName(), "");
  EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.0f);
}
