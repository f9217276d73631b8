/*
 * Drives the scene loader on a bare runtime in which each scene holds little more than a marker,
 * one frame of 1/60 s at a time, so that every wait is a number of frames. A fixture world
 * registers the scenes, builds the loader inside "Init" and keeps pointers to its parts. A test
 * starts that world, gives it one frame to leave "Init", asks for a load and then checks frame by
 * frame which scene is active, what covers it and which handlers have run. The current and
 * previous scene are static state of the loader and change at the request, often well before the
 * runtime swaps scenes.
 */
#include "services/SceneLoader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/runtime/Animator.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/tween/Tween.h"
#include "platform/ui/Image.h"
#include "platform/ui/UiFactory.h"
#include "services/AsyncLoadingImage.h"

using Corvane::SceneLoader;
using Corvane::Scenes;
using Transition = Corvane::SceneLoader::SceneTransition;

namespace {

constexpr double FRAME = 1.0 / 60.0;
constexpr int HALF_FADE_FRAMES = 30;  // 0.5 s at 60 frames per second

// A runtime with the three scenes: "Init" holds the loader (fade panel and a curtain animator
// with a 0.5 s covering state), "StartScene" and "Game" hold one marker object each.
// "StartScene" may carry an AsyncLoadingImage, so that it can serve as the loading scene.
class LoaderWorld {
 public:
  // The defaults give the plain start-up, straight from "Init" to "StartScene". Passing StartScene
  // and Game instead sends the start-up through a loading scene and a background load.
  explicit LoaderWorld(Scenes loadingScene = Scenes::Init, Scenes firstScene = Scenes::StartScene) {
    runtime.RegisterScene("Init", [this, loadingScene, firstScene](Engine::Scene&) {
      Engine::GameObject* root = Engine::GameObject::Create("SceneLoader");
      auto* built = root->AddComponent<SceneLoader>();
      built->loadingScene = loadingScene;
      built->firstScene = firstScene;
      Engine::UI::Image* fade = Engine::UI::CreateImage(&root->transform(), "Fade Panel", glm::vec4(0, 0, 0, 0));
      // The panel starts hidden and lets presses through, so when a test later finds it shown and
      // blocking, the loader must have done it.
      fade->raycastTarget = false;
      fade->gameObject().SetActive(false);
      built->fadePanel = fade;
      Engine::GameObject* curtain = Engine::GameObject::Create("Curtain");
      curtain->transform().SetParent(&root->transform());
      auto* animator = curtain->AddComponent<Engine::Animator>();
      animator->AddState("Hidden", 1.0f, true);
      animator->AddState("CurtainIn", 0.5f, false);
      animator->AddState("CurtainOut", 0.5f, false);
      // The covering state can be entered from any state, the opening one only from "CurtainIn".
      // The fade-out trigger therefore has to come after the fade-in one.
      animator->AddAnyStateTransition("CurtainIn",
                                      {Engine::AnimatorCondition::Trigger(SceneLoader::ANIMATION_FADE_IN)});
      animator->AddTransition("CurtainIn", "CurtainOut",
                              Engine::AnimatorCondition::Trigger(SceneLoader::ANIMATION_FADE_OUT));
      // No trigger is needed here: once "CurtainOut" has played to its end (exit time 1.0) the
      // curtain goes back to "Hidden" by itself.
      animator->AddTransition("CurtainOut", "Hidden", {}, true, 1.0f);
      built->transitionAnimator = animator;
      // Reloading a scene leaves the active name as it was, so these counts are how a test sees
      // that a scene was built a second time.
      ++builds["Init"];
    });
    runtime.RegisterScene("StartScene", [this](Engine::Scene&) {
      Engine::GameObject::Create("Start Marker");
      if (withLoadingImage) {
        Engine::UI::Image* bar = Engine::UI::CreateImage(nullptr, "Loading Bar", glm::vec4(1.0f));
        bar->gameObject().AddComponent<Corvane::AsyncLoadingImage>();
        // Set anew at each build of "StartScene"; read it only while that scene is still the
        // active one.
        loadingBar = bar;
      }
      ++builds["StartScene"];
    });
    runtime.RegisterScene("Game", [this](Engine::Scene&) {
      Engine::GameObject::Create("Game Marker");
      ++builds["Game"];
    });
  }

  // Call this before reading loader or panel. The immediate load builds "Init" and sets the
  // loader's instance within the call, but the first scene only opens on the next frame.
  void Start() {
    runtime.LoadSceneImmediately("Init");
    loader = SceneLoader::instance;
    panel = loader ? loader->fadePanel : nullptr;
  }
  void Frames(int count) { runtime.Advance(count, FRAME); }
  std::string Active() { return runtime.ActiveScene().Name(); }

  Engine::Runtime runtime;
  SceneLoader* loader = nullptr;
  Engine::UI::Image* panel = nullptr;
  Engine::UI::Image* loadingBar = nullptr;
  bool withLoadingImage = false;
  std::map<std::string, int> builds;
};

}  // namespace

TEST(SceneLoader, PlainStartUpOpensTheStartSceneWithoutMovingCurrentScene) {
  Engine::LogCapture log;
  LoaderWorld world;
  world.Start();
  ASSERT_NE(world.loader, nullptr);
  world.Frames(1);
  EXPECT_EQ(world.Active(), "StartScene");
  // Both values are StartScene: "Init" is not recorded as the previous scene, so nothing can later
  // go back to it through PrevScene.
  EXPECT_EQ(SceneLoader::CurrentScene(), Scenes::StartScene);
  EXPECT_EQ(SceneLoader::PrevScene(), Scenes::StartScene);
  // The loader kept itself; the start-up load is silent.
  EXPECT_EQ(world.loader->gameObject().GetScene(), &world.runtime.PersistentScene());
  EXPECT_EQ(log.Count("[SceneLoader] Loading scene: "), 0);
  EXPECT_FALSE(world.loader->FadePanelShown());
}

// The fade runs on real (unscaled) time, so it plays the same while the game is paused.
class SceneLoaderFade : public ::testing::TestWithParam<float> {};

TEST_P(SceneLoaderFade, GameFromTheStartSceneFollowsTheFadeTimeline) {
  Engine::LogCapture log;
  LoaderWorld world;
  world.Start();
  world.Frames(1);
  // Set only after the start scene is open, so the scale under test applies to the fade and not to
  // the start-up.
  world.runtime.SetTimeScale(GetParam());

  int sceneChanged = 0;
  Engine::EventSubscription changed(SceneLoader::OnSceneChanged(), [&] { ++sceneChanged; });
  // A tween of the start scene that would run for a long time: the fade's end stops it.
  Engine::GameObject* marker = world.runtime.Find("Start Marker");
  ASSERT_NE(marker, nullptr);
  float slowValue = 0.0f;
  // Unscaled, so it also advances in the run with time scale 0. The fade reaches opaque after 0.5
  // s of its 100 s, so if it is inactive by then it was stopped and did not simply finish.
  Engine::TweenHandle slow =
      Engine::Tweens::Value(0.0f, 1.0f, 100.0f, [&](float v) { slowValue = v; }).SetUnscaled(true);

  SceneLoader::LoadScene(Scenes::Game, Transition::Fade);
  EXPECT_TRUE(log.Contains("[SceneLoader] Loading scene: Game"));
  // Current and previous scene already name the new state while the start scene is still active;
  // the scene-changed handlers wait until the panel is opaque.
  EXPECT_EQ(SceneLoader::CurrentScene(), Scenes::Game);
  EXPECT_EQ(SceneLoader::PrevScene(), Scenes::StartScene);
  ASSERT_TRUE(world.loader->FadePanelShown());
  EXPECT_TRUE(world.panel->raycastTarget);
  EXPECT_FLOAT_EQ(world.panel->Alpha(), 0.0f);
  EXPECT_EQ(sceneChanged, 0);

  // Fade in: transparent to opaque over 0.5 s, the start scene still under it.
  for (int frame = 1; frame < HALF_FADE_FRAMES; ++frame) {
    world.Frames(1);
    // Alpha is linear in time: frame 15 gives 0.5 and frame 29 about 0.967. Frame 30 is left out
    // of the loop because the scene changes in it.
    ASSERT_NEAR(world.panel->Alpha(), frame / 30.0f, 1e-4) << "frame " << frame;
    ASSERT_EQ(world.Active(), "StartScene") << "frame " << frame;
  }
  EXPECT_TRUE(slow.IsActive());
  EXPECT_EQ(sceneChanged, 0);

  // Opaque: the tweens stop, the handlers run and the game scene replaces the start scene.
  world.Frames(1);
  EXPECT_FLOAT_EQ(world.panel->Alpha(), 1.0f);
  EXPECT_FALSE(slow.IsActive());
  // Compared again after the fade out, to show that the stopped tween wrote no further value.
  const float stoppedAt = slowValue;
  EXPECT_EQ(sceneChanged, 1);
  EXPECT_EQ(world.Active(), "Game");
  EXPECT_EQ(world.builds["Game"], 1);

  // Fade out over the game scene, then the panel hides and lets presses through.
  for (int frame = 1; frame < HALF_FADE_FRAMES; ++frame) {
    world.Frames(1);
    // The mirror of the fade in, counted from the frame of the swap: frame 15 gives 0.5 again, and
    // the panel stays shown until frame 30.
    ASSERT_NEAR(world.panel->Alpha(), 1.0f - frame / 30.0f, 1e-4) << "frame " << frame;
    ASSERT_TRUE(world.loader->FadePanelShown());
  }
  world.Frames(1);
  EXPECT_FLOAT_EQ(world.panel->Alpha(), 0.0f);
  EXPECT_FALSE(world.loader->FadePanelShown());
  EXPECT_FALSE(world.panel->raycastTarget);
  EXPECT_FLOAT_EQ(slowValue, stoppedAt);
  EXPECT_EQ(sceneChanged, 1);
  EXPECT_EQ(SceneLoader::CurrentScene(), Scenes::Game);
  EXPECT_EQ(SceneLoader::PrevScene(), Scenes::StartScene);
}

// 1 is normal play, 0 a paused game; both must give the same alpha on the same frame.
INSTANTIATE_TEST_SUITE_P(TimeScales, SceneLoaderFade, ::testing::Values(1.0f, 0.0f));

TEST(SceneLoader, NoneLoadsAtTheEndOfTheFrameAndTellsTheHandlersFirst) {
  LoaderWorld world;
  world.Start();
  world.Frames(1);
  std::vector<std::string> seen;
  // Recording the active scene's name instead of counting shows when the handler ran as well as
  // how often: inside the LoadScene call, with the old scene still active.
  Engine::EventSubscription changed(SceneLoader::OnSceneChanged(), [&] { seen.push_back(world.Active()); });
  SceneLoader::LoadScene(Scenes::Game, Transition::None);
  ASSERT_EQ(seen, std::vector<std::string>{"StartScene"});
  EXPECT_EQ(world.Active(), "StartScene");
  world.Frames(1);
  EXPECT_EQ(world.Active(), "Game");
  EXPECT_FALSE(world.loader->FadePanelShown());
}

// The last argument of each registration marks a handler that is dropped after its first call.
// Handlers of one scene run in reverse order of registration, so "always", registered second,
// comes before "once".
TEST(SceneLoader, LeaveAndOpenEventsFireOnceOrEveryTimeLastRegisteredFirst) {
  LoaderWorld world;
  world.Start();
  world.Frames(1);
  std::vector<std::string> fired;
  SceneLoader::OnSceneLeave(
      Scenes::StartScene, [&] { fired.push_back("leave start once"); }, true);
  SceneLoader::OnSceneLeave(
      Scenes::StartScene, [&] { fired.push_back("leave start always"); }, false);
  SceneLoader::OnSceneLeave(
      Scenes::Game, [&] { fired.push_back("leave game always"); }, false);
  SceneLoader::OnSceneOpened(
      Scenes::Game, [&] { fired.push_back("open game once"); }, true);
  SceneLoader::OnSceneOpened(
      Scenes::Game, [&] { fired.push_back("open game always"); }, false);

  SceneLoader::LoadScene(Scenes::Game, Transition::None);
  // The leave handlers have run before any frame is advanced; the open handlers wait for the frame
  // that brings the new scene in.
  EXPECT_EQ(fired, (std::vector<std::string>{"leave start always", "leave start once"}));
  fired.clear();
  world.Frames(1);
  EXPECT_EQ(fired, (std::vector<std::string>{"open game always", "open game once"}));
  fired.clear();

  SceneLoader::LoadScene(Scenes::StartScene, Transition::None);
  world.Frames(1);
  // Nothing is registered for the opening of StartScene, so only the leave handler of Game is
  // heard.
  EXPECT_EQ(fired, (std::vector<std::string>{"leave game always"}));
  fired.clear();

  SceneLoader::LoadScene(Scenes::Game, Transition::None);
  world.Frames(1);
  EXPECT_EQ(fired, (std::vector<std::string>{"leave start always", "open game always"}));
  fired.clear();

  // A reload leaves and opens the same scene.
  SceneLoader::ReloadScene(Transition::None);
  world.Frames(1);
  EXPECT_EQ(fired, (std::vector<std::string>{"leave game always", "open game always"}));
  // Of three leave handlers and two open handlers, the one-time handler in each list is gone,
  // which leaves 2 and 1.
  EXPECT_EQ(world.loader->sceneLeaveEvents.size(), 2u);
  EXPECT_EQ(world.loader->sceneOpenEvents.size(), 1u);
}

TEST(SceneLoader, ReloadKeepsCurrentAndPreviousSceneAndTellsTheHandlersAtOnce) {
  LoaderWorld world;
  world.Start();
  world.Frames(1);
  SceneLoader::LoadScene(Scenes::Game, Transition::None);
  world.Frames(1);
  ASSERT_EQ(world.builds["Game"], 1);

  int sceneChanged = 0;
  Engine::EventSubscription changed(SceneLoader::OnSceneChanged(), [&] { ++sceneChanged; });
  float other = 0.0f;
  Engine::TweenHandle running = Engine::Tweens::Value(0.0f, 1.0f, 100.0f, [&](float v) { other = v; });
  SceneLoader::ReloadScene(Transition::Fade);
  // A reload tells the handlers inside the call, whereas a faded LoadScene tells them only once
  // the panel is opaque.
  EXPECT_EQ(sceneChanged, 1);
  EXPECT_EQ(SceneLoader::CurrentScene(), Scenes::Game);
  EXPECT_EQ(SceneLoader::PrevScene(), Scenes::StartScene);
  world.Frames(HALF_FADE_FRAMES - 1);
  // After 29 frames the panel is not yet opaque, so the first build still stands; the 30th frame
  // makes the second.
  EXPECT_EQ(world.builds["Game"], 1);
  world.Frames(1);
  EXPECT_EQ(world.builds["Game"], 2);
  // The reload's fade only loads: other tweens go on.
  EXPECT_TRUE(running.IsActive());
  world.Frames(HALF_FADE_FRAMES);
  EXPECT_FALSE(world.loader->FadePanelShown());
  EXPECT_EQ(sceneChanged, 1);
  EXPECT_EQ(SceneLoader::CurrentScene(), Scenes::Game);
  EXPECT_EQ(SceneLoader::PrevScene(), Scenes::StartScene);
  EXPECT_GT(other, 0.0f);
}

TEST(SceneLoader, AnimationCurtainLoadsOnceTheScreenIsCoveredThenOpens) {
  LoaderWorld world;
  world.Start();
  world.Frames(1);
  int sceneChanged = 0;
  Engine::EventSubscription changed(SceneLoader::OnSceneChanged(), [&] { ++sceneChanged; });
  Engine::Animator* curtain = world.loader->transitionAnimator;

  SceneLoader::LoadScene(Scenes::Game, Transition::Animation);
  EXPECT_EQ(sceneChanged, 1);  // before the curtain moves
  // The trigger takes effect within the LoadScene call, without waiting for a frame.
  EXPECT_EQ(curtain->CurrentStateName(), "CurtainIn");
  EXPECT_EQ(SceneLoader::CurrentScene(), Scenes::Game);

  int frames = 0;
  // The limit of 120 frames turns a curtain that never finishes into a failed check instead of an
  // endless loop.
  while (world.Active() == "StartScene" && frames < 120) {
    world.Frames(1);
    ++frames;
    if (world.Active() == "StartScene") {
      ASSERT_EQ(curtain->CurrentStateName(), "CurtainIn");
    }
  }
  // 0.5 s of curtain at 60 frames per second, give or take the frame it was read in.
  EXPECT_GE(frames, HALF_FADE_FRAMES);
  // The start scene may go only after the 30 frames of "CurtainIn"; one frame more is allowed for
  // the animator's state to be noticed.
  EXPECT_LE(frames, HALF_FADE_FRAMES + 1);
  EXPECT_EQ(world.Active(), "Game");
  EXPECT_EQ(curtain->CurrentStateName(), "CurtainOut");
  world.Frames(HALF_FADE_FRAMES + 2);
  EXPECT_EQ(curtain->CurrentStateName(), "Hidden");
  EXPECT_EQ(sceneChanged, 1);
  EXPECT_FALSE(world.loader->FadePanelShown());
}

TEST(SceneLoader, LoadingScenePathReportsRisingProgressBelowOneThenFades) {
  Engine::LogCapture log;
  LoaderWorld world(Scenes::StartScene, Scenes::Game);
  world.withLoadingImage = true;
  // Spreading the background load over several frames makes it report several progress values,
  // which the checks on their order below need.
  world.runtime.SetAsyncLoadFrames(5);
  std::vector<float> progress;
  Engine::SubscriptionId listening =
      SceneLoader::onAsyncLoadProgressChanged.Subscribe([&](float value) { progress.push_back(value); });
  int sceneChanged = 0;
  Engine::EventSubscription changed(SceneLoader::OnSceneChanged(), [&] { ++sceneChanged; });

  world.Start();
  world.Frames(1);
  ASSERT_EQ(world.Active(), "StartScene");  // the loading scene
  ASSERT_NE(world.loadingBar, nullptr);
  EXPECT_FLOAT_EQ(world.loadingBar->FillAmount(), 0.0f);

  // Two seconds in the loading scene before the background load begins.
  world.Frames(118);
  // With the frame above this makes 119 frames, or 1.98 s, just short of the two-second wait.
  EXPECT_TRUE(progress.empty());
  EXPECT_EQ(log.Count("[SceneLoader] Loading scene: Game"), 1);
  int frames = 0;
  while (!world.loader->FadePanelShown() && frames < 60) {
    world.Frames(1);
    ++frames;
  }
  ASSERT_TRUE(world.loader->FadePanelShown());
  // The target is logged twice on this path: once by the time the loading scene is waiting, and
  // again when the fade to the game begins.
  EXPECT_EQ(log.Count("[SceneLoader] Loading scene: Game"), 2);
  EXPECT_EQ(SceneLoader::CurrentScene(), Scenes::Game);
  EXPECT_EQ(SceneLoader::PrevScene(), Scenes::StartScene);
  ASSERT_GE(progress.size(), 3u);
  // Strictly greater, so a progress value that has not changed must not be reported again.
  for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_GT(progress[i], progress[i - 1]);
  for (float value : progress) EXPECT_LT(value, 1.0f);
  const std::size_t reported = progress.size();
  const float last = progress.back();

  // The fade covers the loading scene; its bar keeps its last value until the game replaces it.
  world.Frames(HALF_FADE_FRAMES - 1);
  ASSERT_EQ(world.Active(), "StartScene");
  EXPECT_FLOAT_EQ(world.loadingBar->FillAmount(), last);
  world.Frames(1);
  EXPECT_EQ(world.Active(), "Game");
  world.Frames(HALF_FADE_FRAMES + 2);
  EXPECT_FALSE(world.loader->FadePanelShown());
  EXPECT_EQ(progress.size(), reported);
  // Unlike LoadScene and ReloadScene, this start-up path does not raise the scene-changed event.
  EXPECT_EQ(sceneChanged, 0);
  // The event is static and outlives this world, while the handler refers to the local vector, so
  // it has to be removed before the test returns.
  SceneLoader::onAsyncLoadProgressChanged.Unsubscribe(listening);
}

TEST(SceneLoader, SecondLoaderRemovesItselfAndTheFirstKeepsItsEvents) {
  LoaderWorld world;
  world.Start();
  world.Frames(1);
  SceneLoader* first = SceneLoader::instance;
  int opened = 0;
  SceneLoader::OnSceneOpened(
      Scenes::StartScene, [&] { ++opened; }, false);
  // "Init" is built again: its loader removes itself and does nothing more.
  world.runtime.LoadScene("Init");
  world.Frames(2);
  EXPECT_EQ(world.builds["Init"], 2);
  // "Init" stays active because the second loader does not begin a start-up load of its own;
  // otherwise the first scene would have replaced it by now.
  EXPECT_EQ(world.Active(), "Init");
  EXPECT_EQ(SceneLoader::instance, first);
  EXPECT_EQ(world.runtime.FindObjectsOfType<SceneLoader>().size(), 1u);
  EXPECT_EQ(first->gameObject().GetScene(), &world.runtime.PersistentScene());
  // The first one still listens, with its events.
  world.runtime.LoadScene("StartScene");
  world.Frames(1);
  // This load went through the runtime and not through SceneLoader::LoadScene, and the open
  // handler still ran: the loader reacts to the scene opening, whoever asked for it.
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(first->sceneOpenEvents.size(), 1u);
}

TEST(SceneLoader, WithoutALoaderLoadsStillHappen) {
  Engine::Runtime runtime;
  int gameBuilds = 0;
  runtime.RegisterScene("StartScene", [](Engine::Scene&) {});
  runtime.RegisterScene("Game", [&](Engine::Scene&) { ++gameBuilds; });
  runtime.LoadSceneImmediately("StartScene");
  ASSERT_EQ(SceneLoader::instance, nullptr);
  // With no loader there is no panel to fade, so the request becomes a plain load and the game is
  // there after a single frame instead of 30.
  SceneLoader::LoadScene(Scenes::Game, Transition::Fade);
  runtime.Advance(1, FRAME);
  EXPECT_EQ(runtime.ActiveScene().Name(), "Game");
  EXPECT_EQ(SceneLoader::CurrentScene(), Scenes::Game);
  SceneLoader::ReloadScene(Transition::Fade);
  runtime.Advance(1, FRAME);
  EXPECT_EQ(gameBuilds, 2);
  runtime.Shutdown();
}

TEST(SceneLoader, FirstSceneMayNotBeInit) {
  struct Case {
    Scenes value;
    Corvane::ValidationResult::ResultType type;
    const char* message;
  };
  const Case cases[] = {
      {Scenes::Init, Corvane::ValidationResult::ResultType::Error, "First scene can't be Init!"},
      {Scenes::StartScene, Corvane::ValidationResult::ResultType::Success, "Scene Loader is ready!"},
      {Scenes::Game, Corvane::ValidationResult::ResultType::Success, "Scene Loader is ready!"},
  };
  for (const Case& test : cases) {
    Corvane::ValidationResult result = SceneLoader::ValidateFirstScene(test.value);
    EXPECT_EQ(result.type, test.type);
    EXPECT_EQ(result.message, test.message);
  }
  // The numeric values of the result types are pinned too, so reordering the enum fails here.
  EXPECT_EQ(static_cast<int>(Corvane::ValidationResult::ResultType::Error), 4);
  EXPECT_EQ(static_cast<int>(Corvane::ValidationResult::ResultType::Success), 1);
  // These must match the names the scenes are registered under, since the runtime finds a scene by
  // its name.
  EXPECT_EQ(Corvane::SceneName(Scenes::StartScene), "StartScene");
  EXPECT_EQ(Corvane::SceneName(Scenes::Init), "Init");
  EXPECT_EQ(Corvane::SceneName(Scenes::Game), "Game");
}
