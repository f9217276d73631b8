/*
 * Drives a real runtime by hand, one tick at a time, and checks which component callbacks run and
 * in what order. A test builds objects, ticks, and compares the journal that the recording
 * components write to with an exact list. The journal is cleared between phases, so a list covers
 * only what happened since the last clear. The cases go from waking and starting through
 * activation, reparenting and deferred destruction to the runtime's own count of the callbacks it
 * made.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "platform/runtime/Runtime.h"
#include "tests/platform/runtime/RecordingComponent.h"

using namespace Engine;
using ::testing::ElementsAre;

namespace {
// One frame of exactly one physics step.
constexpr double STEP = 0.02;

// Objects are created without naming a runtime, so the fixture's runtime has to exist before a
// test body creates any. Members are destroyed in reverse order of declaration, which is why the
// journal must stay declared first.
class Lifecycle : public ::testing::Test {
 protected:
  Journal journal;  // outlives the runtime, whose shutdown still records
  Runtime runtime;
};
}  // namespace

TEST_F(Lifecycle, WakeEnableStartThenStepAndFrameCallbacks) {
  GameObject* object = GameObject::Create("A");
  object->AddComponent<RecordingComponent>(journal, "A");
  EXPECT_THAT(journal.entries, ElementsAre("A.Awake", "A.OnEnable"));
  journal.Clear();
  runtime.Tick(STEP);
  EXPECT_THAT(journal.entries, ElementsAre("A.Start", "A.FixedUpdate", "A.Update", "A.LateUpdate"));
  journal.Clear();
  // The second tick shows that Start is made once and does not come back with the next frame.
  runtime.Tick(STEP);
  EXPECT_THAT(journal.entries, ElementsAre("A.FixedUpdate", "A.Update", "A.LateUpdate"));
}

TEST_F(Lifecycle, StartRunsBeforeFirstUpdateEvenWithoutPhysicsStep) {
  GameObject::Create("A")->AddComponent<RecordingComponent>(journal, "A");
  journal.Clear();
  runtime.Tick(0.005);  // too short for a physics step
  EXPECT_THAT(journal.entries, ElementsAre("A.Start", "A.Update", "A.LateUpdate"));
}

TEST_F(Lifecycle, BuildDefersWakeUntilEverythingIsWired) {
  struct Reader : Component {
    int* seen = nullptr;
    // Stays -1 if Awake never ran, and is set to -1 if it ran before the pointer was wired, so
    // only a wake after the wiring gives 7.
    int observed = -1;
    void Awake() override { observed = seen ? *seen : -1; }
  };
  int value = 7;
  Reader* reader = nullptr;
  // Outside a build, AddComponent on an active object wakes the component before it returns, when
  // the pointer below would still be null.
  runtime.BeginBuild();
  reader = GameObject::Create("R")->AddComponent<Reader>();
  reader->seen = &value;  // wired after AddComponent, as a scene builder does
  runtime.EndBuild();
  EXPECT_EQ(reader->observed, 7);
}

TEST_F(Lifecycle, DeactivatingParentDisablesChildrenAndReactivatingEnablesThem) {
  GameObject* parent = GameObject::Create("P");
  GameObject* child = GameObject::Create("C");
  child->transform().SetParent(&parent->transform());
  child->AddComponent<RecordingComponent>(journal, "C");
  runtime.Tick(STEP);
  journal.Clear();

  parent->SetActive(false);
  // The child's own flag stays true while its parent is off; being active in the hierarchy needs
  // both.
  EXPECT_FALSE(child->ActiveInHierarchy());
  EXPECT_TRUE(child->ActiveSelf());
  // A whole frame passes while the parent is off. The list below has no frame callback from it,
  // and no second Awake after reactivation.
  runtime.Tick(STEP);
  parent->SetActive(true);
  EXPECT_THAT(journal.entries, ElementsAre("C.OnDisable", "C.OnEnable"));
}

TEST_F(Lifecycle, InactiveObjectWakesOnFirstActivation) {
  GameObject* object = GameObject::Create("A");
  // Must come before AddComponent, which would otherwise wake the component at once.
  object->SetActive(false);
  object->AddComponent<RecordingComponent>(journal, "A");
  runtime.Tick(STEP);
  EXPECT_TRUE(journal.entries.empty());
  object->SetActive(true);
  runtime.Tick(STEP);
  EXPECT_THAT(journal.entries, ElementsAre("A.Awake", "A.OnEnable", "A.Start", "A.FixedUpdate", "A.Update", "A.LateUpdate"));
}


// A new parent decides whether an object (and what hangs under it) is active in the hierarchy:
// made under a hidden page it stays hidden and asleep until the page shows; moved out from under
// one it comes alive.
TEST_F(Lifecycle, ReparentingTakesOnTheNewParentsActivation) {
  struct Case {
    const char* name;
    bool built;        // made inside a build, as a scene builder makes it
    bool awakeBefore;  // its component already ran before the move
    bool toHidden;     // moved under a hidden parent (else out from under one, to a shown one)
    std::vector<std::string> atMove;
    std::vector<std::string> atToggle;  // the hidden parent shown (or, moved out: hidden)
  };
  const Case cases[] = {
      {"made under a hidden page", false, false, true, {}, {"C.Awake", "C.OnEnable", "G.Awake", "G.OnEnable"}},
      {"built under a hidden page", true, false, true, {}, {"C.Awake", "C.OnEnable", "G.Awake", "G.OnEnable"}},
      {"live, moved under a hidden page", false, true, true, {"C.OnDisable", "G.OnDisable"},
       {"C.OnEnable", "G.OnEnable"}},
      {"asleep under a hidden page, moved to a shown one", false, false, false,
       {"C.Awake", "C.OnEnable", "G.Awake", "G.OnEnable"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    journal.Clear();
    GameObject* hidden = GameObject::Create("Hidden");
    hidden->SetActive(false);
    GameObject* shown = GameObject::Create("Shown");
    if (c.built) runtime.BeginBuild();
    GameObject* child = GameObject::Create("C");
    GameObject* grandchild = GameObject::Create("G");
    grandchild->transform().SetParent(&child->transform());
    if (!c.toHidden) child->transform().SetParent(&hidden->transform());
    // Components added here either wake at once, as the pair is still at the root, or stay asleep
    // because it already hangs under the hidden parent. The clear below drops those first wake
    // records, so atMove holds only what the move caused.
    if (c.awakeBefore || !c.toHidden) {
      child->AddComponent<RecordingComponent>(journal, "C");
      grandchild->AddComponent<RecordingComponent>(journal, "G");
    }
    journal.Clear();
    child->transform().SetParent(c.toHidden ? &hidden->transform() : &shown->transform());
    // For the pair made under a hidden page, the components come after the move, so an empty
    // atMove also shows that adding them there wakes nothing.
    if (!c.awakeBefore && c.toHidden) {
      child->AddComponent<RecordingComponent>(journal, "C");
      grandchild->AddComponent<RecordingComponent>(journal, "G");
    }
    if (c.built) runtime.EndBuild();
    EXPECT_EQ(child->ActiveInHierarchy(), !c.toHidden);
    EXPECT_EQ(grandchild->ActiveInHierarchy(), !c.toHidden);
    EXPECT_TRUE(child->ActiveSelf());
    EXPECT_EQ(journal.entries, c.atMove);
    journal.Clear();
    // In the moved-out case the pair now hangs under the other parent, so showing this one must
    // record nothing.
    hidden->SetActive(true);
    EXPECT_TRUE(grandchild->ActiveInHierarchy());
    EXPECT_EQ(journal.entries, c.atToggle);
    // Destroying the parents takes the pair along, and the tick carries out the deferred
    // destruction before the next case reuses the same runtime.
    GameObject::Destroy(hidden);
    GameObject::Destroy(shown);
    runtime.Tick(STEP);
  }
}
TEST_F(Lifecycle, DestroyIsDeferredToEndOfFrameAndRefReadsEmpty) {
  struct Killer : Component {
    GameObject* victim = nullptr;
    void Update() override {
      // The exchange empties the pointer as it is passed on, so a later Update cannot request the
      // destruction of an object that is gone.
      if (victim) GameObject::Destroy(std::exchange(victim, nullptr));
    }
  };
  GameObject* victim = GameObject::Create("V");
  victim->AddComponent<RecordingComponent>(journal, "V");
  GameObject* child = GameObject::Create("VC");
  child->transform().SetParent(&victim->transform());
  Ref<GameObject> victimRef(victim), childRef(child);
  Ref<RecordingComponent> componentRef(victim->GetComponent<RecordingComponent>());
  GameObject::Create("K")->AddComponent<Killer>()->victim = victim;
  runtime.Tick(STEP);
  // Killer runs after V's Update this frame; V still got its LateUpdate before going.
  EXPECT_THAT(journal.entries, ::testing::Contains("V.LateUpdate"));
  EXPECT_THAT(std::vector(journal.entries.end() - 2, journal.entries.end()), ElementsAre("V.OnDisable", "V.OnDestroy"));
  EXPECT_FALSE(victimRef);
  EXPECT_FALSE(childRef);
  EXPECT_FALSE(componentRef);
  // Only the killer's object is left: the victim took its child with it.
  EXPECT_EQ(runtime.ObjectCount(), 1u);
}

TEST_F(Lifecycle, DisabledComponentIsNotTickedAndStartsWhenEnabled) {
  GameObject* object = GameObject::Create("A");
  auto* component = object->AddComponent<RecordingComponent>(journal, "A");
  component->SetEnabled(false);
  // Drops the wake and disable records. The component has already had its Awake, so enabling it
  // later gives OnEnable and then its delayed Start, without another Awake.
  journal.Clear();
  runtime.Tick(STEP);
  EXPECT_TRUE(journal.entries.empty());
  component->SetEnabled(true);
  runtime.Tick(STEP);
  EXPECT_THAT(journal.entries, ElementsAre("A.OnEnable", "A.Start", "A.FixedUpdate", "A.Update", "A.LateUpdate"));
}

TEST_F(Lifecycle, AppPauseReachesLiveComponentsOnly) {
  GameObject::Create("A")->AddComponent<RecordingComponent>(journal, "A");
  GameObject* off = GameObject::Create("B");
  off->AddComponent<RecordingComponent>(journal, "B");
  off->SetActive(false);
  journal.Clear();
  runtime.SendApplicationPause(true);
  runtime.SendApplicationPause(false);
  EXPECT_THAT(journal.entries, ElementsAre("A.Pause", "A.Resume"));
}

TEST_F(Lifecycle, ComponentWithoutFrameCallbacksIsNotTicked) {
  // Only the callbacks a type overrides are made; the runtime's own count of the calls it
  // made is what tells, since a callback that is not overridden has nothing to record with.
  struct Quiet : Component {};
  struct StepOnly : Component {
    void FixedUpdate() override {}
  };
  struct FrameOnly : Component {
    void Update() override {}
  };
  struct LateOnly : Component {
    void LateUpdate() override {}
  };
  // The group sizes 10, 2, 3 and 4 differ, so a callback made to the wrong group changes a total.
  for (int i = 0; i < 10; ++i) GameObject::Create("Q")->AddComponent<Quiet>();
  for (int i = 0; i < 2; ++i) GameObject::Create("S")->AddComponent<StepOnly>();
  for (int i = 0; i < 3; ++i) GameObject::Create("F")->AddComponent<FrameOnly>();
  for (int i = 0; i < 4; ++i) GameObject::Create("L")->AddComponent<LateOnly>();
  GameObject::Create("A")->AddComponent<RecordingComponent>(journal, "A");
  // Uses up the recorder's Start, so the measured tick holds frame callbacks only.
  runtime.Tick(STEP);
  journal.Clear();
  const Runtime::CallbackCounts before = runtime.FrameCallbacksMade();
  runtime.Tick(STEP);
  const Runtime::CallbackCounts after = runtime.FrameCallbacksMade();
  EXPECT_THAT(journal.entries, ElementsAre("A.FixedUpdate", "A.Update", "A.LateUpdate"));
  // The added 1 is the recorder, which gets all three callbacks: 3 fixed updates, 4 updates and 5
  // late updates in one tick, with nothing from the ten quiet components.
  EXPECT_EQ(after.fixedUpdate - before.fixedUpdate, 2u + 1u);
  EXPECT_EQ(after.update - before.update, 3u + 1u);
  EXPECT_EQ(after.lateUpdate - before.lateUpdate, 4u + 1u);
}
