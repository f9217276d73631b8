#pragma once
// Behaviour attached to a game object. The runtime calls the lifecycle callbacks below, and
// only the runtime does: components never call each other's callbacks.
//
// Order (see Runtime.h for the frame): Awake once, when the object is first active in the
// hierarchy (after the whole scene or prefab it belongs to has been built, so authored
// references are already set); OnEnable right after Awake and whenever the component becomes
// enabled and active in the hierarchy again; Start once, before the first physics step or
// frame callback that would reach it; Update / FixedUpdate / LateUpdate while enabled and
// active; OnDisable when disabled, when the object or a parent is deactivated, and before
// OnDestroy; OnDestroy at the end of the frame in which the component or its object was
// destroyed (only for components that woke).
//
// Only overridden frame callbacks are ticked: AddComponent<T> notes at compile time whether T
// overrides Update, FixedUpdate or LateUpdate.

#include <memory>
#include <string>

#include "platform/runtime/Ref.h"
#include "platform/runtime/Routine.h"

namespace Engine {

class GameObject;
class Runtime;
class Transform;

class Component {
 public:
  Component() = default;
  virtual ~Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  GameObject& gameObject() const { return *owner; }
  Transform& transform() const;
  // The runtime that owns this component's object: where its services live.
  Runtime& runtime() const;

  bool Enabled() const { return enabled; }
  void SetEnabled(bool value);
  // Enabled, and its object active in the hierarchy, and not destroyed.
  bool IsActiveAndEnabled() const { return enabledState; }
  bool HasStarted() const { return started; }

  template <typename T>
  T* GetComponent() const;
  template <typename T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <typename T>
  T* GetComponentInParent() const;

  // Timed routines owned by this component (see Routine.h).
  RoutineHandle StartCoroutine(Routine routine);
  void StopCoroutine(RoutineHandle handle);
  void StopAllCoroutines();

  const std::shared_ptr<LifeToken>& Life() const { return life; }

  // Lifecycle callbacks (public so AddComponent can tell which ones a type overrides).
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationPause(bool /*paused*/) {}
  virtual void OnApplicationFocus(bool /*focused*/) {}

 private:
  friend class GameObject;
  friend class Runtime;

  GameObject* owner = nullptr;
  std::shared_ptr<LifeToken> life = std::make_shared<LifeToken>();
  bool enabled = true;        // the component's own switch
  bool enabledState = false;  // OnEnable ran and OnDisable has not run since
  bool awoken = false;
  bool started = false;
  bool startQueued = false;
  bool destroyQueued = false;
  bool ticksUpdate = false;
  bool ticksFixedUpdate = false;
  bool ticksLateUpdate = false;
};

}  // namespace Engine
