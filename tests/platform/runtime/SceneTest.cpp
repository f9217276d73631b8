#include <gtest/gtest.h>

#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/SingleInstance.h"
#include "tests/platform/runtime/RecordingComponent.h"

using namespace Engine;

namespace {
struct Marker : Component {
  int value = 0;
};

class Scenes : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime.RegisterScene("A", [this](Scene&) {
      GameObject::Create("a")->AddComponent<RecordingComponent>(journal, "a");
    });
    runtime.RegisterScene("B", [this](Scene&) {
      GameObject* b = GameObject::Create("b");
      b->SetTag("Player");
      b->AddComponent<Marker>()->value = 2;
      b->AddComponent<RecordingComponent>(journal, "b");
    });
  }
  Journal journal;  // outlives the runtime, whose shutdown still records
  Runtime runtime;
};
}  // namespace

TEST_F(Scenes, LoadReplacesTheSceneAtTheEndOfTheFrame) {
  runtime.LoadSceneImmediately("A");
  std::vector<std::string> changes;
  runtime.activeSceneChanged.Subscribe([&](const SceneInfo& from, const SceneInfo& to) {
    changes.push_back(from.name + ">" + to.name);
  });
  runtime.Tick(0.02);
  journal.Clear();
  runtime.LoadScene("B");
  EXPECT_EQ(runtime.ActiveScene().Name(), "A");
  EXPECT_NE(runtime.Find("a"), nullptr);
  runtime.Tick(0.02);
  EXPECT_EQ(runtime.ActiveScene().Name(), "B");
  EXPECT_EQ(runtime.Find("a"), nullptr);
  EXPECT_EQ(changes, std::vector<std::string>{"A>B"});
  // a's last frame, then it goes, then b wakes; b starts next frame.
  std::vector<std::string> expected{"a.FixedUpdate", "a.Update", "a.LateUpdate", "a.OnDisable",
                                    "a.OnDestroy", "b.Awake", "b.OnEnable"};
  EXPECT_EQ(journal.entries, expected);
}

TEST_F(Scenes, SurvivingObjectLivesAcrossLoads) {
  runtime.LoadSceneImmediately("A");
  GameObject* keeper = GameObject::Create("keeper");
  GameObject* child = GameObject::Create("child");
  child->transform().SetParent(&keeper->transform());
  GameObject::DontDestroyOnLoad(keeper);
  Ref<GameObject> keeperRef(keeper), childRef(child);
  runtime.LoadScene("B");
  runtime.Tick(0.02);
  runtime.LoadScene("A");
  runtime.Tick(0.02);
  EXPECT_TRUE(keeperRef);
  EXPECT_TRUE(childRef);
  EXPECT_EQ(keeper->GetScene(), &runtime.PersistentScene());
}

TEST_F(Scenes, FindSingleComponentAndTagAcrossLoadedScenes) {
  runtime.LoadSceneImmediately("B");
  Marker* marker = runtime.FindObjectOfType<Marker>();
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(marker->value, 2);
  EXPECT_EQ(runtime.FindWithTag("Player"), &marker->gameObject());
  marker->gameObject().SetActive(false);
  EXPECT_EQ(runtime.FindObjectOfType<Marker>(), nullptr);
  EXPECT_EQ(runtime.FindObjectOfType<Marker>(true), marker);
}

TEST_F(Scenes, BackgroundLoadHoldsAtNinetyPercentUntilActivationIsAllowed) {
  runtime.LoadSceneImmediately("A");
  auto load = runtime.LoadSceneAsync("B");
  load->allowSceneActivation = false;
  std::vector<float> progress;
  for (int i = 0; i < 6; ++i) {
    runtime.Tick(0.02);
    progress.push_back(load->Progress());
  }
  EXPECT_LT(progress.front(), 0.9f);
  EXPECT_FLOAT_EQ(progress.back(), 0.9f);
  EXPECT_EQ(runtime.ActiveScene().Name(), "A");
  load->allowSceneActivation = true;
  runtime.Tick(0.02);
  EXPECT_TRUE(load->IsDone());
  EXPECT_FLOAT_EQ(load->Progress(), 1.0f);
  EXPECT_EQ(runtime.ActiveScene().Name(), "B");
}

TEST_F(Scenes, UnknownSceneIsLoggedAndIgnored) {
  runtime.LoadSceneImmediately("A");
  LogCapture capture;
  runtime.LoadScene("Nowhere");
  runtime.Tick(0.02);
  EXPECT_TRUE(capture.Contains("Nowhere"));
  EXPECT_EQ(runtime.ActiveScene().Name(), "A");
}

namespace {
// The HUD pattern: a listener on a later root unsubscribes, when disabled, from an event on an
// earlier root of the same scene. Leaving the scene must run that while the earlier root lives.
struct Announcer : Component {
  Event<int> said;
};
struct Listener : Component {
  Announcer* source = nullptr;
  SubscriptionId id = 0;
  int* unsubscribed = nullptr;
  void OnEnable() override { id = source->said.Subscribe([](int) {}); }
  void OnDisable() override {
    source->said.Unsubscribe(id);
    ++*unsubscribed;
  }
};
}  // namespace

TEST(SceneTeardown, ListenersOnLaterRootsUnsubscribeBeforeEarlierRootsAreFreed) {
  int unsubscribed = 0;
  Runtime runtime;
  runtime.RegisterScene("Game", [&](Scene&) {
    Announcer* ball = GameObject::Create("ball")->AddComponent<Announcer>();
    for (int i = 0; i < 3; ++i) {
      GameObject* hud = GameObject::Create("hud");
      GameObject::Create("child")->transform().SetParent(&hud->transform());
      Listener* listener = hud->AddComponent<Listener>();
      listener->source = ball;
      listener->unsubscribed = &unsubscribed;
    }
  });
  runtime.RegisterScene("Empty", [](Scene&) {});
  runtime.LoadSceneImmediately("Game");
  runtime.Tick(1.0 / 60);
  runtime.LoadScene("Game");  // replay
  runtime.Tick(1.0 / 60);
  EXPECT_EQ(unsubscribed, 3);
  // The end-of-frame destroy queue batches the same way, also with a child queued before its parent.
  GameObject* ball = runtime.Find("ball");
  ASSERT_NE(ball, nullptr);
  for (Listener* listener : runtime.FindObjectsOfType<Listener>())
    GameObject::Destroy(&listener->transform().GetChild(0)->gameObject());
  GameObject::Destroy(ball);
  for (Listener* listener : runtime.FindObjectsOfType<Listener>()) GameObject::Destroy(&listener->gameObject());
  runtime.Tick(1.0 / 60);
  EXPECT_EQ(unsubscribed, 6);
  runtime.LoadSceneImmediately("Empty");
  EXPECT_EQ(unsubscribed, 6);
}

// The single instance of a type is kept per runtime: a level checker or benchmark that runs a
// runtime per level, or a test beside it, never sees another runtime's object, and what a
// component looks up while its runtime ticks is its own even when a newer runtime exists.
namespace {
struct Keeper : Component {
  static inline SingleInstance<Keeper> instance;
  int id = 0;
  Keeper* seenOnUpdate = nullptr;
  void Awake() override { instance.Set(this); }
  void Update() override { seenOnUpdate = instance; }
  void OnDestroy() override { instance.Leave(this); }
};
}  // namespace

TEST(SingleInstancePerRuntime, EachRuntimeSeesOnlyItsOwnInstance) {
  EXPECT_EQ(Keeper::instance.Get(), nullptr) << "no runtime: no instance";
  Runtime first;
  Keeper* mine = GameObject::Create("keeper")->AddComponent<Keeper>();
  EXPECT_EQ(Keeper::instance.Get(), mine);
  {
    Runtime second;
    EXPECT_EQ(Keeper::instance.Get(), nullptr) << "a new runtime starts without one";
    Keeper* theirs = GameObject::Create("keeper")->AddComponent<Keeper>();
    EXPECT_EQ(Keeper::instance.Get(), theirs);
    first.Tick(0.02);
    EXPECT_EQ(mine->seenOnUpdate, mine) << "while the older runtime ticks, its own instance is seen";
    EXPECT_EQ(Keeper::instance.Get(), theirs) << "and the newer one is current again afterwards";
    second.Tick(0.02);
    EXPECT_EQ(theirs->seenOnUpdate, theirs);
    GameObject::Destroy(&mine->gameObject());
    first.Tick(0.02);  // the older runtime's object goes: only its entry is cleared
    EXPECT_EQ(Keeper::instance.Get(), theirs);
  }
  EXPECT_EQ(Keeper::instance.Get(), nullptr);
}
