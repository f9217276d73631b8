/*
 * Moves the app between scenes by handing the real load, as a final step, to a fade or a curtain,
 * or by running it at once. The static calls forward to the live loader, whose Do... methods first
 * run the leave callbacks of the current scene. Open callbacks take another path: they fire when
 * the runtime reports a new active scene, whoever asked for it. The current scene is static and
 * can be read without a loader, while the previous scene and both callback lists belong to the
 * loader and go with it.
 */
#include "services/SceneLoader.h"

#include <algorithm>
#include <memory>

#include "platform/runtime/Animator.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/tween/Tween.h"
#include "platform/ui/Image.h"

namespace Corvane {

Scenes SceneLoader::currentScene = Scenes::StartScene;
Engine::Event<float> SceneLoader::onAsyncLoadProgressChanged;

namespace {
constexpr const char* LOG_LOADING = "[SceneLoader] Loading scene: ";

// The scene-changing notification outlives any one loader, so that a service may subscribe
// before the loader of the first scene has woken.
SceneLoader::SceneLoaderCallback& SceneChangedEvent() {
  // Built on the first call, so a subscriber that runs during static initialisation of another
  // source file still finds a live event.
  static SceneLoader::SceneLoaderCallback event;
  return event;
}

void PlainLoad(Scenes scene) { Engine::Runtime::Current().LoadScene(SceneName(scene)); }

// Fires the entries of `events` registered for `sceneName`, last first, dropping one-shot
// entries as they fire. Walking backwards keeps the removals safe; entries added by a
// callback land behind the walk and wait for the next time.
void FireEvents(std::vector<SceneEvent>& events, const std::string& sceneName) {
  for (std::size_t i = events.size(); i-- > 0;) {
    // A callback may have shortened the list, hence the fresh size test on every step.
    if (i >= events.size() || events[i].scene != sceneName) continue;
    // Copied out because the erase below, or a callback that adds entries and makes the vector
    // reallocate, would destroy the function while it runs.
    SceneCallback callback = events[i].callback;
    // Removed before the call, so a one-shot callback that sets off the same event again does not
    // meet itself.
    if (events[i].callOnce) events.erase(events.begin() + static_cast<std::ptrdiff_t>(i));
    if (callback) callback();
  }
}
}  // namespace

// ---------------------------------------------------------------------------------------
// Static operations

Scenes SceneLoader::CurrentScene() { return currentScene; }

Scenes SceneLoader::PrevScene() { return instance ? instance->prevScene : Scenes::StartScene; }

SceneLoader::SceneLoaderCallback& SceneLoader::OnSceneChanged() { return SceneChangedEvent(); }

void SceneLoader::FireSceneChanged() { SceneChangedEvent().Invoke(); }

void SceneLoader::LoadScene(Scenes scene, SceneTransition transition) {
  if (instance) {
    instance->DoLoadScene(scene, transition);
    return;
  }
  // The leave and open callbacks are kept in the loader, so this path has none to run.
  Engine::Log::Warning("[SceneLoader] No scene loader is running; loading without a transition");
  Engine::Log::Info(LOG_LOADING + SceneName(scene));
  FireSceneChanged();
  PlainLoad(scene);
  currentScene = scene;
}

void SceneLoader::ReloadScene(SceneTransition transition) {
  if (instance) {
    instance->DoReloadScene(transition);
    return;
  }
  Engine::Log::Warning("[SceneLoader] No scene loader is running; reloading without a transition");
  Engine::Log::Info(LOG_LOADING + SceneName(currentScene));
  FireSceneChanged();
  PlainLoad(currentScene);
}

void SceneLoader::LoadSceneWithLoadingScene(Scenes scene, Scenes loadingScene, SceneTransition /*transition*/) {
  if (instance) {
    instance->DoLoadSceneWithLoadingScene(scene, loadingScene);
    return;
  }
  Engine::Log::Warning("[SceneLoader] No scene loader is running; loading without the loading scene");
  Engine::Log::Info(LOG_LOADING + SceneName(scene));
  PlainLoad(scene);
  currentScene = scene;
}

void SceneLoader::OnSceneOpened(Scenes scene, SceneCallback callback, bool callOnce) {
  if (!instance) {
    Engine::Log::Warning("[SceneLoader] No scene loader is running; scene-open callback ignored");
    return;
  }
  // Kept by name because the runtime reports the active scene by name, and FireEvents compares the
  // two texts.
  instance->sceneOpenEvents.push_back({SceneName(scene), std::move(callback), callOnce});
}

void SceneLoader::OnSceneLeave(Scenes scene, SceneCallback callback, bool callOnce) {
  if (!instance) {
    Engine::Log::Warning("[SceneLoader] No scene loader is running; scene-leave callback ignored");
    return;
  }
  instance->sceneLeaveEvents.push_back({SceneName(scene), std::move(callback), callOnce});
}

void SceneLoader::HideFadePanel() {
  if (!instance || !instance->fadePanel) return;
  instance->fadePanel->SetAlpha(0.0f);
  instance->SetPanelShown(false, false);
}

ValidationResult SceneLoader::ValidateFirstScene(Scenes value) {
  if (value == Scenes::Init) return {ValidationResult::ResultType::Error, "First scene can't be Init!"};
  return {ValidationResult::ResultType::Success, "Scene Loader is ready!"};
}

// ---------------------------------------------------------------------------------------
// Lifecycle

void SceneLoader::Awake() {
  // A duplicate returns before it registers or subscribes to anything; its OnDestroy then stops at
  // the instance test and leaves the first loader's state alone.
  if (instance && instance != this) {
    Engine::GameObject::Destroy(&gameObject());
    return;
  }
  // Has to come before the load at the end of Awake, which goes through the static call and would
  // find no loader otherwise.
  instance.Set(this);
  currentScene = Scenes::StartScene;  // a run starts here, whatever a previous run left behind
  Engine::GameObject::DontDestroyOnLoad(&gameObject());
  // Subscribed before the first load below, so that load's scene change is heard too.
  activeSceneSubscription = Engine::EventSubscription(
      Engine::Runtime::Current().activeSceneChanged,
      [this](const Engine::SceneInfo&, const Engine::SceneInfo& fresh) { OnActiveSceneChanged(fresh.name); });
  // Init stands for "no loading scene" here: firstScene is then ignored, and currentScene already
  // holds StartScene from above.
  if (loadingScene == Scenes::Init) {
    Engine::Runtime::Current().LoadScene(SceneName(Scenes::StartScene));
    return;
  }
  LoadSceneWithLoadingScene(firstScene, loadingScene, SceneTransition::Fade);
}

void SceneLoader::OnDestroy() {
  activeSceneSubscription.Reset();
  if (!instance.Is(this)) return;
  // Only at the end of a run (or of a test): the next run starts from scratch.
  instance.Leave(this);
  currentScene = Scenes::StartScene;
}

// Goes by currentScene, so it must run before a load overwrites that with the target.
void SceneLoader::RunLeaveEvents() { FireEvents(sceneLeaveEvents, SceneName(currentScene)); }

void SceneLoader::OnActiveSceneChanged(const std::string& newSceneName) { FireEvents(sceneOpenEvents, newSceneName); }

// ---------------------------------------------------------------------------------------
// Loads

void SceneLoader::DoLoadScene(Scenes scene, SceneTransition transition) {
  RunLeaveEvents();
  Engine::Log::Info(LOG_LOADING + SceneName(scene));
  switch (transition) {
    case SceneTransition::Animation:
      FireSceneChanged();
      Curtain([scene] { PlainLoad(scene); });
      break;
    case SceneTransition::Fade:
      // The panel is opaque when this step runs. KillAll cannot hit the second half of the fade,
      // because Fade creates that tween only after the step returns.
      Fade([scene] {
        Engine::Tweens::KillAll();
        FireSceneChanged();
        PlainLoad(scene);
      });
      break;
    case SceneTransition::None:
    default:
      FireSceneChanged();
      PlainLoad(scene);
      break;
  }
  // The order matters: going from StartScene to Game leaves prevScene at StartScene and
  // currentScene at Game. With a running fade this happens before its final step, so
  // OnSceneChanged handlers already read the target from CurrentScene(); without a transition they
  // still read the old scene.
  prevScene = currentScene;
  currentScene = scene;
}

void SceneLoader::DoReloadScene(SceneTransition transition) {
  RunLeaveEvents();
  // Copied so that the delayed step reloads this scene even if another request changes
  // currentScene during the transition.
  const Scenes scene = currentScene;
  Engine::Log::Info(LOG_LOADING + SceneName(scene));
  FireSceneChanged();
  switch (transition) {
    case SceneTransition::Animation:
      Curtain([scene] { PlainLoad(scene); });
      break;
    case SceneTransition::Fade:
      Fade([scene] { PlainLoad(scene); });
      break;
    case SceneTransition::None:
    default:
      PlainLoad(scene);
      break;
  }
}

void SceneLoader::DoLoadSceneWithLoadingScene(Scenes scene, Scenes loadingScene) {
  RunLeaveEvents();
  Engine::Log::Info(LOG_LOADING + SceneName(scene));
  StartCoroutine(LoadingSceneRoutine(scene, loadingScene));
}

Engine::Routine SceneLoader::LoadingSceneRoutine(Scenes scene, Scenes loadingScene) {
  PlainLoad(loadingScene);
  co_await Engine::WaitForSeconds(LOADING_SCENE_SECONDS);
  Engine::Log::Info(LOG_LOADING + SceneName(scene));
  std::shared_ptr<Engine::AsyncOperation> load = Engine::Runtime::Current().LoadSceneAsync(SceneName(scene));
  // Holds the loaded scene back until the fade below has covered the screen.
  load->allowSceneActivation = false;
  while (load->Progress() < ASYNC_ACTIVATION_PROGRESS && !load->IsDone()) {
    // Rescaled so that the waiting point counts as full: a raw 0.45 is sent as 0.5. The loop ends
    // at 0.9, before a 1 could be sent.
    onAsyncLoadProgressChanged.Invoke(std::clamp(load->Progress() / ASYNC_ACTIVATION_PROGRESS, 0.0f, 1.0f));
    co_await Engine::NextFrame();
  }
  // The step shares ownership of the operation, which has to stay alive after this routine has
  // ended.
  Fade([load] { load->allowSceneActivation = true; });
  prevScene = currentScene;
  currentScene = scene;
}

// ---------------------------------------------------------------------------------------
// Transitions

void SceneLoader::SetPanelShown(bool shown, bool blocksInput) {
  if (!fadePanel) return;
  fadePanel->raycastTarget = blocksInput;
  fadePanel->gameObject().SetActive(shown);
}

bool SceneLoader::FadePanelShown() const { return fadePanel && fadePanel->gameObject().ActiveSelf(); }

void SceneLoader::Fade(std::function<void()> finalStep) {
  if (!fadePanel) {
    // Nothing to fade: the load still has to happen.
    Engine::Log::Warning("[SceneLoader] No fade panel; loading without the fade");
    if (finalStep) finalStep();
    return;
  }
  SetPanelShown(true, true);
  fadePanel->SetAlpha(0.0f);
  // The tween can finish after the loader is gone, so its callbacks go through this reference and
  // test it instead of using `this`.
  Engine::Ref<SceneLoader> self(this);
  // Unscaled time lets the fade finish even while the game's time scale is zero.
  Engine::Tweens::Alpha(*fadePanel, 1.0f, FADE_DURATION)
      .SetUnscaled(true)
      .SetUpdate(Engine::TweenUpdate::Frame)
      .OnComplete([self, finalStep = std::move(finalStep)] {
        if (finalStep) finalStep();
        // Looked up only after the final step, since that step may load a scene or run handlers
        // that remove the loader.
        SceneLoader* loader = self.Get();
        if (!loader || !loader->fadePanel) return;
        Engine::Tweens::Alpha(*loader->fadePanel, 0.0f, FADE_DURATION)
            .SetUnscaled(true)
            .SetUpdate(Engine::TweenUpdate::Frame)
            .OnComplete([self] {
              SceneLoader* done = self.Get();
              if (!done) return;
              if (!done->fadePanel) return;
              done->fadePanel->SetAlpha(0.0f);
              done->SetPanelShown(false, false);
            });
      });
}

void SceneLoader::Curtain(std::function<void()> finalStep) {
  if (!transitionAnimator) {
    Engine::Log::Warning("[SceneLoader] No transition animator; loading without the curtain");
    if (finalStep) finalStep();
    return;
  }
  transitionAnimator->SetTrigger(ANIMATION_FADE_IN);
  StartCoroutine(CurtainRoutine(std::move(finalStep)));
}

// Takes the step by value because the routine is suspended across frames, long after the caller's
// argument is gone.
Engine::Routine SceneLoader::CurtainRoutine(std::function<void()> finalStep) {
  // A normalizedTime of 1 means the state has played through once. If the animator pointer becomes
  // null the wait ends and the load still happens.
  while (transitionAnimator && transitionAnimator->GetCurrentAnimatorStateInfo(0).normalizedTime < 1.0f)
    co_await Engine::NextFrame();
  if (finalStep) finalStep();
  if (transitionAnimator) transitionAnimator->SetTrigger(ANIMATION_FADE_OUT);
}

}  // namespace Corvane
