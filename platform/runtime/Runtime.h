#pragma once
// The game runtime: owns every object and scene, runs the frame, keeps both clocks.
//
// One frame, Tick(realDelta):
//   1. clocks advance (game delta = min(real delta, MaximumDeltaTime) * TimeScale)
//   2. BeforeFrame systems (input dispatch first, then e.g. the HTTP pump)
//   3. physics: the accumulator takes the game delta; for every whole FixedDeltaTime in it, at
//      most MaximumPhysicsSteps() times (the rest of a longer backlog is dropped) and only while
//      no stop is signalled: pending Starts, FixedUpdate callbacks, PhysicsStep systems (physics,
//      tweens on steps), routines waiting for the step, AfterPhysicsStep systems (the step's end,
//      where a real press arrives between two frames)
//   4. pending Starts, Update callbacks
//   5. routines (game/real seconds, next frame, conditions)
//   6. LateUpdate callbacks, AfterUpdate systems (tweens on frames)
//   7. Render systems
//   8. routines waiting for the end of the frame
//   9. end of frame: destroyed objects go (OnDisable, OnDestroy), a requested scene load
//      replaces the active scene, background loads progress, EndOfFrame systems
//
// The runtime never changes the object tree while walking it: callbacks that create,
// destroy or (de)activate objects act on snapshots, and destruction waits for step 9.
//
// Tests and headless runs drive Tick with fixed deltas (the manual clock); the app drives it
// with the measured frame time.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/runtime/Event.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Input.h"
#include "platform/runtime/RoutineScheduler.h"
#include "platform/runtime/Scene.h"
#include "platform/runtime/SystemOrder.h"

namespace Engine {

enum class FramePhase { BeforeFrame, PhysicsStep, AfterPhysicsStep, AfterUpdate, Render, EndOfFrame };

using SystemId = std::uint64_t;
using SceneBuilder = std::function<void(Scene&)>;

// A background scene load. Progress climbs to 0.9 while loading and stays there while
// activation is held back; it reaches 1 when the scene has replaced the active one.
class AsyncOperation {
 public:
  float Progress() const { return progress; }
  bool IsDone() const { return done; }
  bool allowSceneActivation = true;
  const std::string& SceneName() const { return sceneName; }

 private:
  friend class Runtime;
  std::string sceneName;
  float progress = 0.0f;
  bool done = false;
};

class Runtime {
 public:
  static constexpr double DEFAULT_FIXED_DELTA = 0.02;
  // The physics step's sane range: a shorter step makes a frame run thousands of steps, a longer
  // one lets the ball pass through a ring in one step.
  static constexpr double MIN_FIXED_DELTA = 0.001;
  static constexpr double MAX_FIXED_DELTA = 0.1;
  // Physics steps one frame may run: a stall of MaximumDeltaTime at the default step needs 17;
  // beyond the cap the backlog is dropped rather than run (no spiral of steps).
  static constexpr int DEFAULT_MAXIMUM_PHYSICS_STEPS = 64;

  Runtime();
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The live runtime (the most recently constructed one that still exists).
  static Runtime& Current();
  static bool HasCurrent();

  // ---- frame ----
  void Tick(double realDeltaSeconds);
  // Runs `frames` frames of `deltaSeconds` each (the manual clock's usual use).
  void Advance(int frames, double deltaSeconds = 1.0 / 60.0);

  // ---- clocks ----
  double GameTime() const { return gameTime; }            // scaled seconds since start
  double RealTime() const { return realTime; }            // unscaled seconds since start
  double DeltaTime() const { return inPhysicsStep ? fixedDelta : deltaTime; }
  double UnscaledDeltaTime() const { return unscaledDeltaTime; }
  double FixedDeltaTime() const { return fixedDelta; }
  // Clamped into [MIN_FIXED_DELTA, MAX_FIXED_DELTA] (with a warning when it had to be).
  void SetFixedDeltaTime(double seconds);
  double FixedTime() const { return fixedTime; }
  float TimeScale() const { return timeScale; }
  void SetTimeScale(float scale) { timeScale = scale < 0.0f ? 0.0f : scale; }
  // Longest game delta a single frame may take; longer frames are clamped (no spiral of
  // physics steps after a stall).
  double MaximumDeltaTime() const { return maximumDelta; }
  void SetMaximumDeltaTime(double seconds) { maximumDelta = seconds; }
  int MaximumPhysicsSteps() const { return maximumPhysicsSteps; }
  void SetMaximumPhysicsSteps(int steps) { maximumPhysicsSteps = steps < 1 ? 1 : steps; }
  std::uint64_t FrameCount() const { return frameCount; }
  std::uint64_t PhysicsStepCount() const { return physicsSteps; }
  bool InPhysicsStep() const { return inPhysicsStep; }
  // Frame callbacks made since the runtime was created, by kind: what was actually ticked.
  struct CallbackCounts {
    std::uint64_t fixedUpdate = 0, update = 0, lateUpdate = 0;
  };
  const CallbackCounts& FrameCallbacksMade() const { return callbacksMade; }

  // ---- screen ----
  int ScreenWidth() const { return screenWidth; }
  int ScreenHeight() const { return screenHeight; }
  void SetScreenSize(int width, int height) {
    screenWidth = width;
    screenHeight = height;
  }

  // ---- systems: platform services ticked in a frame phase, lower order first ----
  // (the orders: platform/runtime/SystemOrder.h)
  SystemId AddSystem(FramePhase phase, int order, std::function<void()> run);
  void RemoveSystem(SystemId id);

  // ---- scenes ----
  void RegisterScene(std::string name, SceneBuilder builder);
  bool HasScene(const std::string& name) const { return builders.contains(name); }
  // Replaces the active scene at the end of this frame. An unknown name logs and does nothing.
  void LoadScene(const std::string& name);
  // Replaces the active scene now (for start-up and tests; never call from a callback).
  void LoadSceneImmediately(const std::string& name);
  std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name);
  // Frames a background load takes to reach 0.9 (loading is instant here; the wait lets
  // progress readers see it climb).
  void SetAsyncLoadFrames(int frames) { asyncLoadFrames = frames < 1 ? 1 : frames; }
  Scene& ActiveScene() { return *activeScene; }
  Scene& PersistentScene() { return *persistentScene; }
  // (previous scene, new scene), after the new scene's objects woke.
  Event<const SceneInfo&, const SceneInfo&> activeSceneChanged;

  // ---- queries over the loaded scenes (active objects only unless includeInactive) ----
  template <typename T>
  T* FindObjectOfType(bool includeInactive = false) const;
  template <typename T>
  std::vector<T*> FindObjectsOfType(bool includeInactive = false) const;
  GameObject* FindWithTag(std::string_view tag) const;
  std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
  GameObject* Find(std::string_view name) const;
  std::size_t ObjectCount() const { return objects.size(); }

  // ---- platform events ----
  void SendApplicationPause(bool paused);
  void SendApplicationFocus(bool focused);
  InputQueue& Input() { return input; }
  void RequestQuit() { quitRequested = true; }
  bool QuitRequested() const { return quitRequested; }
  // A flag another context raises to stop the run (a signal handler's): checked before every
  // physics step, so a frame stops short of its remaining steps and the runtime requests quit.
  // Null: none. The flag must outlive the runtime or be unset first.
  void SetStopFlag(const std::atomic<bool>* flag) { stopFlag = flag; }

  RoutineScheduler& Routines() { return routines; }

  // Per-runtime services (the tween manager, the UI event system, ...), created on first use
  // and destroyed with the runtime, after its objects.
  template <typename T>
  T& Service() {
    const std::size_t slot = ServiceSlot<T>();
    if (slot < services.size() && services[slot]) return *static_cast<T*>(services[slot].get());
    auto made = std::make_shared<T>(*this);  // its constructor may make other services first
    if (slot >= services.size()) services.resize(slot + 1);
    services[slot] = made;
    return *made;
  }
  template <typename T>
  bool HasService() const {
    const std::size_t slot = ServiceSlot<T>();
    return slot < services.size() && services[slot] != nullptr;
  }

  // The single instance of a type in this runtime's scenes, by the type's slot (SingleInstance.h).
  void* InstanceSlot(std::size_t slot) const { return slot < instanceSlots.size() ? instanceSlots[slot] : nullptr; }
  void SetInstanceSlot(std::size_t slot, void* component) {
    if (slot >= instanceSlots.size()) instanceSlots.resize(slot + 1, nullptr);
    instanceSlots[slot] = component;
  }
  static std::size_t NewInstanceSlot();

  // ---- building: between BeginBuild and EndBuild, new components do not wake yet ----
  void BeginBuild() { ++buildDepth; }
  void EndBuild();
  bool Building() const { return buildDepth > 0; }

  // Destroys every object and scene now (end of a test or of the app).
  void Shutdown();

 private:
  friend class GameObject;
  friend class Component;

  GameObject* CreateObject(std::string name);
  Scene& SceneForNewObjects();
  void ComponentAdded(Component& component);
  void UpdateLiveState(Component& component);
  void Wake(Component& component);
  void QueueStart(Component& component);
  void RunPendingStarts();
  void QueueDestroy(GameObject& object);
  void QueueDestroy(Component& component);
  void ProcessDestroyQueue();
  void DestroyObjectsNow(const std::vector<Ref<GameObject>>& roots);
  void ReplaceActiveScene(const std::string& name);
  void RunSystems(FramePhase phase);
  template <typename Fn>
  void TickList(std::vector<Component*>& list, bool& dirty, std::uint64_t& made, Fn call);
  void Unregister(std::vector<Component*>& list, bool& dirty, Component* component);
  void ForEachLoadedObject(const std::function<void(GameObject&)>& visit, bool includeInactive) const;

  std::vector<std::unique_ptr<GameObject>> objects;
  std::vector<std::unique_ptr<Scene>> scenes;
  Scene* activeScene = nullptr;
  Scene* persistentScene = nullptr;
  Scene* buildingScene = nullptr;
  int nextSceneHandle = 1;
  std::unordered_map<std::string, SceneBuilder> builders;
  std::string pendingSceneLoad;
  std::vector<std::shared_ptr<AsyncOperation>> asyncLoads;
  int asyncLoadFrames = 3;

  std::vector<Component*> updateList, fixedList, lateList;
  bool updateDirty = false, fixedDirty = false, lateDirty = false;
  std::vector<Ref<Component>> pendingWake;
  std::vector<Ref<Component>> pendingStart;
  std::vector<Ref<GameObject>> destroyObjects;
  std::vector<Ref<Component>> destroyComponents;
  int buildDepth = 0;

  struct System {
    SystemId id;
    FramePhase phase;
    int order;
    std::function<void()> run;
  };
  std::vector<System> systems;
  SystemId lastSystemId = 0;

  RoutineScheduler routines;
  // A service's slot: one number per type for the process (looked up on every use, so an index
  // rather than a hash of the type); the services themselves are this runtime's.
  template <typename T>
  static std::size_t ServiceSlot() {
    static const std::size_t slot = NewServiceSlot();
    return slot;
  }
  static std::size_t NewServiceSlot();
  std::vector<std::shared_ptr<void>> services;
  std::vector<void*> instanceSlots;
  InputQueue input;

  double gameTime = 0, realTime = 0, deltaTime = 0, unscaledDeltaTime = 0, fixedTime = 0;
  double fixedDelta = DEFAULT_FIXED_DELTA, maximumDelta = 1.0 / 3.0, accumulator = 0;
  float timeScale = 1.0f;
  int maximumPhysicsSteps = DEFAULT_MAXIMUM_PHYSICS_STEPS;
  const std::atomic<bool>* stopFlag = nullptr;
  std::uint64_t frameCount = 0, physicsSteps = 0;
  CallbackCounts callbacksMade;
  bool inPhysicsStep = false;
  bool quitRequested = false;
  int screenWidth = 540, screenHeight = 960;
  Runtime* previousCurrent = nullptr;
};

template <typename T>
T* Runtime::FindObjectOfType(bool includeInactive) const {
  T* found = nullptr;
  ForEachLoadedObject([&](GameObject& object) {
    if (!found) found = object.GetComponent<T>();
  }, includeInactive);
  return found;
}

template <typename T>
std::vector<T*> Runtime::FindObjectsOfType(bool includeInactive) const {
  std::vector<T*> found;
  ForEachLoadedObject([&](GameObject& object) {
    for (T* match : object.GetComponents<T>()) found.push_back(match);
  }, includeInactive);
  return found;
}

}  // namespace Engine
