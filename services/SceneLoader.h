#pragma once
// The one app-lifetime service that moves the app from scene to scene: plain loads, a fade of
// a full-screen panel, an animated curtain, reloads, the path through a loading scene with
// progress, and callbacks when a scene is opened or left.
//
//   Corvane::SceneLoader::LoadScene(Corvane::Scenes::Game, Corvane::SceneLoader::SceneTransition::Fade);
//   Corvane::SceneLoader::OnSceneLeave(Corvane::Scenes::Game, [] { ... }, true);
//   subscription = Engine::EventSubscription(Corvane::SceneLoader::OnSceneChanged(), [] { ... });
//
// The loader lives on a root object of the first scene; that object survives every load, so
// the fade panel and curtain (its children) play over the scene that replaces the old one.
// A second loader (a scene that is built again) removes its own object; the first one stays.
//
// CurrentScene/PrevScene change when a load is requested, not when it completes. Loads
// requested while a transition is still running are not refused: each runs its own.
// Without a live loader the static operations still move the app (a plain load) and say so
// in the log, so a scene under test does not need the whole start-up.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/Component.h"
#include "platform/runtime/Event.h"
#include "platform/runtime/SingleInstance.h"
#include "services/Scenes.h"

namespace Engine {
class Animator;
class AsyncOperation;
namespace UI {
class Image;
}
}  // namespace Engine

namespace Corvane {

using SceneCallback = std::function<void()>;

struct SceneEvent {
  std::string scene;  // the name of the Scenes member given at creation
  SceneCallback callback;
  bool callOnce = false;
};

// The outcome of an authoring-time check.
struct ValidationResult {
  enum class ResultType { Success = 1, Error = 4 };
  ResultType type = ResultType::Success;
  std::string message;
};

class SceneLoader : public Engine::Component {
 public:
  enum class SceneTransition { None = 0, Fade = 1, Animation = 2 };
  // The scene-changing notification (handlers take no arguments).
  using SceneLoaderCallback = Engine::Event<>;

  static constexpr const char* ANIMATION_FADE_IN = "FadeIn";
  static constexpr const char* ANIMATION_FADE_OUT = "FadeOut";
  static constexpr float FADE_DURATION = 0.5f;              // each half of the panel fade
  static constexpr double LOADING_SCENE_SECONDS = 2.0;      // time shown in the loading scene
  static constexpr float ASYNC_ACTIVATION_PROGRESS = 0.9f;  // where a held-back load waits

  static inline Engine::SingleInstance<SceneLoader> instance;

  // ---- authored ----
  Scenes firstScene = Scenes::StartScene;
  Scenes loadingScene = Scenes::Init;              // Init: plain start-up straight into "StartScene"
  Engine::UI::Image* fadePanel = nullptr;          // full-screen, on this loader's object tree
  Engine::Animator* transitionAnimator = nullptr;  // triggers "FadeIn" / "FadeOut"

  std::vector<SceneEvent> sceneOpenEvents;
  std::vector<SceneEvent> sceneLeaveEvents;

  // Progress (0..1) of a load through the loading scene; never receives 1.
  static Engine::Event<float> onAsyncLoadProgressChanged;

  // ---- static operations ----
  static Scenes CurrentScene();
  static Scenes PrevScene();
  // Read and extend: subscribe a handler to be told when a load is about to replace the scene.
  static SceneLoaderCallback& OnSceneChanged();

  static void LoadScene(Scenes scene, SceneTransition transition);
  static void ReloadScene(SceneTransition transition);
  // `transition` is accepted and not used: this path always ends with the fade.
  static void LoadSceneWithLoadingScene(Scenes scene, Scenes loadingScene, SceneTransition transition);
  static void OnSceneOpened(Scenes scene, SceneCallback callback, bool callOnce);
  static void OnSceneLeave(Scenes scene, SceneCallback callback, bool callOnce);
  static void HideFadePanel();
  static ValidationResult ValidateFirstScene(Scenes value);

  // ---- lifecycle ----
  void Awake() override;
  void OnDestroy() override;

  // Whether the fade panel is showing (a fade is running).
  bool FadePanelShown() const;

 private:
  void RunLeaveEvents();
  void OnActiveSceneChanged(const std::string& newSceneName);
  void DoLoadScene(Scenes scene, SceneTransition transition);
  void DoReloadScene(SceneTransition transition);
  void DoLoadSceneWithLoadingScene(Scenes scene, Scenes loadingScene);
  void Fade(std::function<void()> finalStep);
  void Curtain(std::function<void()> finalStep);
  Engine::Routine CurtainRoutine(std::function<void()> finalStep);
  Engine::Routine LoadingSceneRoutine(Scenes scene, Scenes loadingScene);
  void SetPanelShown(bool shown, bool blocksInput);

  static void FireSceneChanged();

  static Scenes currentScene;
  Scenes prevScene = Scenes::StartScene;
  Engine::EventSubscription activeSceneSubscription;
};

}  // namespace Corvane
