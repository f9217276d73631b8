/*
 * Drives a game frame by frame and carries components from waking to destruction. Wake hands a
 * component to UpdateLiveState, which puts it on the tick lists and queues its Start; disabling
 * and destruction take it off through the same function. Callbacks can re-enter this code, so
 * queues are swapped into locals before they are walked, Refs are rechecked, and tick lists get
 * null slots instead of erasures. Scene replacement joins both halves: it tears down the old
 * roots, then runs a registered builder between BeginBuild and EndBuild so the new components wake
 * together.
 */
#include "platform/runtime/Runtime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_set>
#include <cassert>

#include "platform/runtime/Log.h"
#include "platform/runtime/Physics.h"

namespace Engine {
namespace {
// Head of a chain: each runtime remembers in previousCurrent the one it displaced and puts it back
// when destroyed.
Runtime* current = nullptr;
}

// Both scenes must exist before anything can create objects, because CreateObject dereferences
// activeScene when no scene is being built.
Runtime::Runtime() : previousCurrent(current) {
  current = this;
  scenes.push_back(std::make_unique<Scene>("Untitled", nextSceneHandle++));
  activeScene = scenes.back().get();
  scenes.push_back(std::make_unique<Scene>("DontDestroyOnLoad", nextSceneHandle++));
  persistentScene = scenes.back().get();
  AddSystem(FramePhase::BeforeFrame, SystemOrder::INPUT_DISPATCH, [this] { input.Dispatch(); });
  Physics::Install(*this);
}

// Objects go first, so their OnDisable and OnDestroy can still reach services. Services go while
// current still points here, so their destructors can call Current().
Runtime::~Runtime() {
  Shutdown();
  services.clear();
  if (current == this) current = previousCurrent;
}

Runtime& Runtime::Current() {
  assert(current && "no Engine::Runtime exists");
  return *current;
}

bool Runtime::HasCurrent() { return current != nullptr; }

// The first pass takes the roots outside the persistent scene, the second whatever is left.
// Routines are stopped again afterwards because OnDisable and OnDestroy handlers may have started
// new ones.
void Runtime::Shutdown() {
  routines.StopAll();
  // Children go with their roots; destroy roots of every scene, persistent ones last.
  for (int pass = 0; pass < 2 && !objects.empty(); ++pass) {
    std::vector<Ref<GameObject>> roots;
    for (auto& object : objects)
      if (!object->transform().Parent() && (pass == 1 || object->scene != persistentScene))
        roots.emplace_back(object.get());
    DestroyObjectsNow(roots);
  }
  routines.StopAll();
  pendingWake.clear();
  pendingStart.clear();
  destroyObjects.clear();
  destroyComponents.clear();
}

// ---------------------------------------------------------------------------------------
// Frame

void Runtime::Advance(int frames, double deltaSeconds) {
  for (int i = 0; i < frames; ++i) Tick(deltaSeconds);
}

void Runtime::Tick(double realDeltaSeconds) {
  // A negative delta counts as zero, so the clocks cannot run backwards.
  if (realDeltaSeconds < 0) realDeltaSeconds = 0;
  ++frameCount;
  unscaledDeltaTime = realDeltaSeconds;
  realTime += realDeltaSeconds;
  // The cap applies before the scale, and realTime takes the uncapped delta. With a cap of 1/3 and
  // a scale of 2, a 0.5 s frame adds 0.5 to realTime and about 0.667 to gameTime.
  deltaTime = std::min(realDeltaSeconds, maximumDelta) * timeScale;

  RunSystems(FramePhase::BeforeFrame);

  // A tiny epsilon so that 0.02-second frames give exactly one step each despite rounding.
  accumulator += deltaTime;
  int stepsThisFrame = 0;
  // With a step of 0.02, an accumulator of 0.05 runs two steps and carries 0.01 into the next
  // frame.
  while (accumulator + 1e-9 >= fixedDelta) {
    // Dropping the backlog along with the quit request ends physics for this frame; the later
    // phases of the frame still run.
    if (stopFlag && stopFlag->load()) {
      RequestQuit();
      accumulator = 0;
      break;
    }
    // At a step of 0.001, a 0.1 s delta owes 100 steps; with the default cap 64 run and the rest
    // are dropped, so fixedTime then falls behind gameTime.
    if (stepsThisFrame == maximumPhysicsSteps) {
      accumulator = 0;
      break;
    }
    ++stepsThisFrame;
    accumulator -= fixedDelta;
    fixedTime += fixedDelta;
    ++physicsSteps;
    // Runs before inPhysicsStep is set, so Start reads the frame's delta from DeltaTime() while
    // FixedUpdate reads the step's.
    RunPendingStarts();
    inPhysicsStep = true;
    TickList(fixedList, fixedDirty, callbacksMade.fixedUpdate, [](Component& c) { c.FixedUpdate(); });
    RunSystems(FramePhase::PhysicsStep);
    routines.ResumePhysicsStep(physicsSteps);
    RunSystems(FramePhase::AfterPhysicsStep);
    inPhysicsStep = false;
  }
  // The epsilon can admit a step that is up to 1e-9 short, which leaves the accumulator slightly
  // negative.
  if (accumulator < 0) accumulator = 0;

  // Advances after the physics steps, so code in a step still reads the previous frame's
  // GameTime(), though RealTime() has already moved.
  gameTime += deltaTime;
  // Needed again here: a frame may run no physics step, and the last step may have enabled new
  // components.
  RunPendingStarts();
  TickList(updateList, updateDirty, callbacksMade.update, [](Component& c) { c.Update(); });
  routines.ResumeFramePhase(gameTime, realTime, frameCount);
  TickList(lateList, lateDirty, callbacksMade.lateUpdate, [](Component& c) { c.LateUpdate(); });
  RunSystems(FramePhase::AfterUpdate);
  RunSystems(FramePhase::Render);
  routines.ResumeEndOfFrame();

  ProcessDestroyQueue();
  if (!pendingSceneLoad.empty()) {
    std::string name;
    // Emptying the request before acting on it keeps a LoadScene made by a callback during the
    // replacement; it is served next frame.
    name.swap(pendingSceneLoad);
    ReplaceActiveScene(name);
  }
  // Indexing and the copied pointer matter because callbacks inside ReplaceActiveScene may call
  // LoadSceneAsync and reallocate the vector.
  for (std::size_t i = 0; i < asyncLoads.size(); ++i) {
    auto load = asyncLoads[i];
    // With 3 load frames the progress goes 0.3, 0.6, 0.9, and the scene can activate in the same
    // frame that reaches 0.9.
    if (load->progress < 0.9f) load->progress = std::min(0.9f, load->progress + 0.9f / asyncLoadFrames);
    if (load->progress >= 0.9f && load->allowSceneActivation) {
      ReplaceActiveScene(load->sceneName);
      // Set after the replacement, so the new scene's Awake and OnEnable still see the load as
      // unfinished.
      load->progress = 1.0f;
      load->done = true;
    }
  }
  std::erase_if(asyncLoads, [](const auto& load) { return load->done; });
  RunSystems(FramePhase::EndOfFrame);
}

void Runtime::SetFixedDeltaTime(double seconds) {
  // NaN needs its own test because clamp would pass it through. It becomes 0.02, while 0.5 becomes
  // 0.1; since NaN compares unequal to everything, it triggers the warning too.
  const double bounded = std::isnan(seconds) ? DEFAULT_FIXED_DELTA : std::clamp(seconds, MIN_FIXED_DELTA, MAX_FIXED_DELTA);
  if (bounded != seconds) {
    char message[160];
    std::snprintf(message, sizeof message, "[Runtime] A physics step of %g s is out of range (%g..%g s); using %g s",
                  seconds, MIN_FIXED_DELTA, MAX_FIXED_DELTA, bounded);
    Log::Warning(message);
  }
  fixedDelta = bounded;
}

template <typename Fn>
void Runtime::TickList(std::vector<Component*>& list, bool& dirty, std::uint64_t& made, Fn call) {
  // Components added during the pass join it next frame; removed ones leave a null slot.
  const std::size_t count = list.size();
  // Walks by index because a callback may grow the list and reallocate it. If the third of five
  // components enables another, the list has six entries but this pass still ends at the fifth.
  for (std::size_t i = 0; i < count; ++i) {
    Component* component = list[i];
    if (component && component->enabledState) {
      call(*component);
      ++made;
    }
  }
  // Compacting waits until the pass is over; doing it earlier would shift entries and skip a
  // component.
  if (dirty) {
    std::erase(list, nullptr);
    dirty = false;
  }
}

// Leaves a null in the slot instead of erasing, since this may run from a callback inside TickList
// over the same list. The dirty flag asks that pass to compact.
void Runtime::Unregister(std::vector<Component*>& list, bool& dirty, Component* component) {
  auto it = std::find(list.begin(), list.end(), component);
  if (it != list.end()) {
    *it = nullptr;
    dirty = true;
  }
}

SystemId Runtime::AddSystem(FramePhase phase, int order, std::function<void()> run) {
  SystemId id = ++lastSystemId;
  System system{id, phase, order, std::move(run)};
  // upper_bound places a new system after those of equal phase and order, so ties run in the order
  // they were added.
  auto position = std::upper_bound(systems.begin(), systems.end(), system, [](const System& a, const System& b) {
    return a.phase != b.phase ? a.phase < b.phase : a.order < b.order;
  });
  systems.insert(position, std::move(system));
  return id;
}

// Only clears the callable, so a RunSystems loop in progress keeps its indexes; the entry is
// erased when RunSystems finishes its loop. An unknown id does nothing.
void Runtime::RemoveSystem(SystemId id) {
  for (auto& system : systems)
    if (system.id == id) system.run = nullptr;
}

void Runtime::RunSystems(FramePhase phase) {
  for (std::size_t i = 0; i < systems.size(); ++i) {
    if (systems[i].phase != phase || !systems[i].run) continue;
    // The copy also keeps the callable alive while it runs, even if the system removes itself.
    auto run = systems[i].run;  // a system may add or remove systems
    run();
  }
  std::erase_if(systems, [](const System& s) { return !s.run; });
}

// ---------------------------------------------------------------------------------------
// Objects and components

Scene& Runtime::SceneForNewObjects() { return buildingScene ? *buildingScene : *activeScene; }

// The objects vector owns the new object, while the scene's root list holds a plain pointer. The
// returned pointer survives growth of the vector because the object lives on the heap.
GameObject* Runtime::CreateObject(std::string name) {
  Scene& scene = SceneForNewObjects();
  objects.push_back(std::unique_ptr<GameObject>(new GameObject(std::move(name), &scene, this)));
  GameObject* object = objects.back().get();
  scene.roots.push_back(object);
  return object;
}

// During a build, waking is put off so the builder can finish setting objects up before any Awake
// runs. Outside one, a component on an inactive object stays asleep here.
void Runtime::ComponentAdded(Component& component) {
  if (Building()) {
    pendingWake.emplace_back(&component);
    return;
  }
  if (component.owner->ActiveInHierarchy()) Wake(component);
}

// Builds nest, and only the outermost end wakes anything. The conditions are tested again per
// component because an earlier Awake may have woken, destroyed or deactivated a later one.
void Runtime::EndBuild() {
  assert(buildDepth > 0);
  if (--buildDepth > 0) return;
  std::vector<Ref<Component>> wake;
  wake.swap(pendingWake);
  for (auto& ref : wake) {
    Component* component = ref.Get();
    if (component && !component->awoken && !component->destroyQueued && component->owner->ActiveInHierarchy())
      Wake(*component);
  }
}

// awoken is set before the call so that re-entry cannot run Awake twice. The Ref covers a
// component that is gone by the time Awake returns.
void Runtime::Wake(Component& component) {
  component.awoken = true;
  Ref<Component> ref(&component);
  component.Awake();
  if (ref) UpdateLiveState(component);
}

// Compares what the component should be with enabledState, what it was last told, and acts only on
// a difference. Repeated calls are therefore harmless, and OnEnable and OnDisable alternate.
void Runtime::UpdateLiveState(Component& component) {
  GameObject& object = *component.owner;
  bool live = component.awoken && component.enabled && object.ActiveInHierarchy() && !component.destroyQueued &&
              !object.destroyQueued;
  if (live && !component.enabledState) {
    // Recorded before OnEnable, so a component that disables itself there re-enters, takes the
    // other branch and gets its OnDisable.
    component.enabledState = true;
    if (component.ticksUpdate) updateList.push_back(&component);
    if (component.ticksFixedUpdate) fixedList.push_back(&component);
    if (component.ticksLateUpdate) lateList.push_back(&component);
    if (!component.started) QueueStart(component);
    component.OnEnable();
  } else if (!live && component.enabledState) {
    component.enabledState = false;
    if (component.ticksUpdate) Unregister(updateList, updateDirty, &component);
    if (component.ticksFixedUpdate) Unregister(fixedList, fixedDirty, &component);
    if (component.ticksLateUpdate) Unregister(lateList, lateDirty, &component);
    component.OnDisable();
  }
}

// The flag keeps one entry per component, even if it is disabled and enabled again before its
// Start.
void Runtime::QueueStart(Component& component) {
  if (component.startQueued) return;
  component.startQueued = true;
  pendingStart.emplace_back(&component);
}

void Runtime::RunPendingStarts() {
  if (pendingStart.empty()) return;
  std::vector<Ref<Component>> starting;
  // Components queued by a Start running below wait for the next call, which is the next physics
  // step or the one before Update.
  starting.swap(pendingStart);
  for (auto& ref : starting) {
    Component* component = ref.Get();
    if (!component) continue;
    // Cleared even when Start is skipped; otherwise QueueStart would refuse the component when it
    // is enabled again.
    component->startQueued = false;
    // A component disabled before its first frame starts when it is enabled again.
    if (component->started || !component->enabledState) continue;
    component->started = true;
    component->Start();
  }
}

// Marks the whole subtree at once, so queries stop returning it, but queues only the top object.
// Callbacks go on until the queue is processed, unless something else disables the components.
void Runtime::QueueDestroy(GameObject& object) {
  if (object.destroyQueued) return;
  std::vector<GameObject*> stack{&object};
  while (!stack.empty()) {
    GameObject* o = stack.back();
    stack.pop_back();
    o->destroyQueued = true;
    for (Transform* child : o->transform().Children()) stack.push_back(&child->gameObject());
  }
  destroyObjects.emplace_back(&object);
}

void Runtime::QueueDestroy(Component& component) {
  if (component.destroyQueued) return;
  component.destroyQueued = true;
  destroyComponents.emplace_back(&component);
}

// Single components go before whole objects in each round.
void Runtime::ProcessDestroyQueue() {
  // OnDestroy handlers may destroy more; loop until quiet.
  while (!destroyObjects.empty() || !destroyComponents.empty()) {
    std::vector<Ref<Component>> components;
    components.swap(destroyComponents);
    for (auto& ref : components) {
      Component* component = ref.Get();
      if (!component) continue;
      GameObject& owner = *component->owner;
      // destroyQueued is already set, so this takes the component off the tick lists and calls
      // OnDisable ahead of OnDestroy.
      UpdateLiveState(*component);
      if (component->awoken) component->OnDestroy();
      routines.StopOwner(component);
      auto& list = owner.components;
      // Searched only now because the callbacks above may have changed the owner's list. Erasing
      // the entry frees the component.
      auto it = std::find_if(list.begin(), list.end(), [&](auto& c) { return c.get() == component; });
      if (it != list.end()) list.erase(it);
    }
    std::vector<Ref<GameObject>> doomed;
    doomed.swap(destroyObjects);
    DestroyObjectsNow(doomed);
  }
}

void Runtime::DestroyObjectsNow(const std::vector<Ref<GameObject>>& roots) {
  // Every callback of the whole batch runs before anything is freed: a component that
  // unsubscribes in OnDisable from an event on another root of the same scene (the HUD from
  // the ball) must still find that root alive. The subtrees are collected first, so callbacks
  // never see a half-torn tree.
  // A root may also sit inside another root's subtree (a child destroyed with its parent):
  // each object is collected once, and the outermost root is the one detached.
  std::vector<GameObject*> batchRoots;
  std::vector<GameObject*> subtree;
  std::unordered_set<GameObject*> collected;
  for (const auto& ref : roots) {
    GameObject* root = ref.Get();
    if (!root || collected.contains(root)) continue;
    batchRoots.push_back(root);
    std::vector<GameObject*> stack{root};
    while (!stack.empty()) {
      GameObject* object = stack.back();
      stack.pop_back();
      // For roots {child, parent}, the child is collected first; the parent's walk then meets it
      // again and strikes it from batchRoots, leaving only the parent to detach.
      if (!collected.insert(object).second) {
        // Collected earlier as a root of its own: it is now part of this subtree instead.
        std::erase(batchRoots, object);
        // Its descendants were collected along with it, so they are not walked again.
        continue;
      }
      object->destroyQueued = true;
      subtree.push_back(object);
      for (Transform* child : object->transform().Children()) stack.push_back(&child->gameObject());
    }
  }
  std::vector<Ref<Component>> components;
  for (GameObject* object : subtree)
    for (auto& component : object->components) {
      // Makes UpdateLiveState treat the component as no longer live; Shutdown and scene
      // replacement arrive here without going through QueueDestroy.
      component->destroyQueued = true;
      components.emplace_back(component.get());
    }
  // Separate passes: the whole batch gets OnDisable before the first OnDestroy. Routines stop
  // last, which also catches those started by these callbacks.
  for (auto& ref : components)
    if (Component* component = ref.Get()) UpdateLiveState(*component);
  for (auto& ref : components)
    if (Component* component = ref.Get(); component && component->awoken) component->OnDestroy();
  for (auto& ref : components)
    if (Component* component = ref.Get()) routines.StopOwner(component);

  for (GameObject* root : batchRoots) {
    root->transform().DetachFromParent();
    if (root->scene) std::erase(root->scene->roots, root);
  }
  // Free children before parents so no transform points at a freed parent.
  for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) {
    GameObject* object = *it;
    object->life.reset();
    for (auto& component : object->components) component->life.reset();
    auto owned = std::find_if(objects.begin(), objects.end(), [&](auto& o) { return o.get() == object; });
    if (owned != objects.end()) {
      // Ownership leaves the vector before the object dies, so its destructor runs with objects
      // consistent and with its own tree links already cut.
      std::unique_ptr<GameObject> dying = std::move(*owned);
      objects.erase(owned);
      dying->transformNode.children.clear();
      dying->transformNode.parent = nullptr;
    }
  }
}

// ---------------------------------------------------------------------------------------
// Scenes

void Runtime::RegisterScene(std::string name, SceneBuilder builder) { builders[std::move(name)] = std::move(builder); }

// The name is checked here so that the builder lookup at the end of the frame cannot fail. Several
// calls in one frame leave the last name standing.
void Runtime::LoadScene(const std::string& name) {
  if (!HasScene(name)) {
    Log::Error("[Runtime] No scene named '" + name + "' is registered");
    return;
  }
  pendingSceneLoad = name;
}

// Frees the old scene's objects before returning, so a component callback calling this could have
// its own object destroyed while it is still running.
void Runtime::LoadSceneImmediately(const std::string& name) {
  if (!HasScene(name)) {
    Log::Error("[Runtime] No scene named '" + name + "' is registered");
    return;
  }
  ReplaceActiveScene(name);
}

// An unknown name gives an operation that is already done, with progress still 0, so a caller
// waiting on IsDone() does not wait forever.
std::shared_ptr<AsyncOperation> Runtime::LoadSceneAsync(const std::string& name) {
  auto operation = std::make_shared<AsyncOperation>();
  operation->sceneName = name;
  if (!HasScene(name)) {
    Log::Error("[Runtime] No scene named '" + name + "' is registered");
    operation->done = true;
    return operation;
  }
  asyncLoads.push_back(operation);
  return operation;
}

void Runtime::ReplaceActiveScene(const std::string& name) {
  // Copied by value because the old scene is freed before the event is sent.
  SceneInfo previous = activeScene->Info();
  Scene* old = activeScene;
  // A copy is needed because DestroyObjectsNow erases from old->roots as it works.
  std::vector<Ref<GameObject>> roots(old->roots.begin(), old->roots.end());
  DestroyObjectsNow(roots);
  // Flushes what the teardown callbacks queued before the old scene goes away.
  ProcessDestroyQueue();

  scenes.push_back(std::make_unique<Scene>(name, nextSceneHandle++));
  Scene* fresh = scenes.back().get();
  activeScene = fresh;
  // The old scene is freed only once activeScene points at the new one.
  std::erase_if(scenes, [&](auto& scene) { return scene.get() == old; });

  BeginBuild();
  Scene* outer = buildingScene;
  buildingScene = fresh;
  builders.at(name)(*fresh);
  // Restored before EndBuild, so with no outer build, objects created in Awake go to activeScene,
  // which is already the new scene.
  buildingScene = outer;
  EndBuild();
  // The new components have had Awake and OnEnable, so they can already be subscribed, but their
  // Starts wait for the next Tick.
  activeSceneChanged.Invoke(previous, fresh->Info());
}

// ---------------------------------------------------------------------------------------
// Queries and platform events

void Runtime::ForEachLoadedObject(const std::function<void(GameObject&)>& visit, bool includeInactive) const {
  // Walks the live vector, so visit must not create or destroy objects.
  for (auto& object : objects) {
    if (object->destroyQueued) continue;
    if (!includeInactive && !object->ActiveInHierarchy()) continue;
    visit(*object);
  }
}

// Returns the earliest created match, since new objects are appended and erasing keeps the order;
// null when there is none.
GameObject* Runtime::FindWithTag(std::string_view tag) const {
  for (auto& object : objects)
    if (!object->destroyQueued && object->ActiveInHierarchy() && object->CompareTag(tag)) return object.get();
  return nullptr;
}

std::vector<GameObject*> Runtime::FindGameObjectsWithTag(std::string_view tag) const {
  std::vector<GameObject*> found;
  for (auto& object : objects)
    if (!object->destroyQueued && object->ActiveInHierarchy() && object->CompareTag(tag)) found.push_back(object.get());
  return found;
}

GameObject* Runtime::Find(std::string_view name) const {
  for (auto& object : objects)
    if (!object->destroyQueued && object->ActiveInHierarchy() && object->Name() == name) return object.get();
  return nullptr;
}

// Takes a snapshot first, so handlers may create or destroy objects. A component disabled by an
// earlier handler in the same pass still gets the call.
void Runtime::SendApplicationPause(bool paused) {
  std::vector<Ref<Component>> live;
  for (auto& object : objects)
    for (auto& component : object->components)
      if (component->enabledState) live.emplace_back(component.get());
  for (auto& ref : live)
    if (Component* component = ref.Get()) component->OnApplicationPause(paused);
}

void Runtime::SendApplicationFocus(bool focused) {
  std::vector<Ref<Component>> live;
  for (auto& object : objects)
    for (auto& component : object->components)
      if (component->enabledState) live.emplace_back(component.get());
  for (auto& ref : live)
    if (Component* component = ref.Get()) component->OnApplicationFocus(focused);
}

}  // namespace Engine
