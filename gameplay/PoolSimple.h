#pragma once
// Pools of pre-created instances of an object template. An instance is free while it is
// inactive; there is no release call: whoever is done with an instance deactivates it.
// Free-instance search scans from the front, so the earliest created free instance is
// reused first; growth appends at the end; a pool never destroys an instance.

#include <string>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "platform/runtime/GameObject.h"
#include "platform/runtime/Prefab.h"
#include "platform/runtime/Ref.h"

namespace Corvane {

class PoolSimple {
 public:
  std::string name;
  Engine::PrefabRef objectToPool;
  int poolSize = 10;
  bool willGrow = true;
  Engine::Transform* objectsContainer = nullptr;
  // Every instance this pool created, in creation order; never shrinks.
  std::vector<Engine::Ref<Engine::GameObject>> pooledObjects;

  PoolSimple() = default;
  PoolSimple(std::string name, Engine::PrefabRef objectToPool, int poolSize, bool willGrow,
             Engine::Transform* objectsContainer)
      : PoolSimple(DeferInitialization{}, std::move(name), std::move(objectToPool), poolSize, willGrow,
                   objectsContainer) {
    InitializePool();
  }
  virtual ~PoolSimple() = default;
  PoolSimple(const PoolSimple&) = delete;
  PoolSimple& operator=(const PoolSimple&) = delete;

  void InitializePool() {
    pooledObjects.clear();
    OnPoolCleared();
    if (!objectToPool) return;
    for (int i = 0; i < poolSize; ++i) {
      Engine::GameObject* instance = Engine::GameObject::Instantiate(*objectToPool);
      instance->SetActive(false);
      pooledObjects.emplace_back(instance);
      if (objectsContainer) instance->transform().SetParent(objectsContainer);
      InitGameObject(instance);
    }
  }

  // Runs once for every instance the pool creates, up front or by growth.
  virtual void InitGameObject(Engine::GameObject* /*instance*/) {}

  int GetPooledObjectIndex(bool checkTypeActiveSelf) {
    for (std::size_t i = 0; i < pooledObjects.size(); ++i) {
      Engine::GameObject* instance = pooledObjects[i].Get();
      if (!instance) continue;  // destroyed by someone else: never handed out again
      bool busy = checkTypeActiveSelf ? instance->ActiveSelf() : instance->ActiveInHierarchy();
      if (!busy) return static_cast<int>(i);
    }
    if (!willGrow) return -1;
    AddObjectToPool();
    return static_cast<int>(pooledObjects.size()) - 1;
  }

  Engine::GameObject* AddObjectToPool() {
    // Callers must give a template; a growing pool without one has nothing to create from.
    if (!objectToPool) {
      pooledObjects.emplace_back(nullptr);
      InitGameObject(nullptr);
      return nullptr;
    }
    Engine::GameObject* instance = Engine::GameObject::Instantiate(*objectToPool, objectsContainer);
    instance->SetActive(false);
    pooledObjects.emplace_back(instance);
    InitGameObject(instance);
    return instance;
  }

  Engine::GameObject* GetPooledObject(bool checkTypeActiveSelf, bool activateObject, bool setPosition,
                                      glm::vec3 position) {
    int index = GetPooledObjectIndex(checkTypeActiveSelf);
    if (index < 0) return nullptr;
    Engine::GameObject* instance = pooledObjects[static_cast<std::size_t>(index)].Get();
    if (!instance) return nullptr;
    instance->SetActive(activateObject);
    if (setPosition) instance->transform().SetPosition(position);
    return instance;
  }
  Engine::GameObject* GetPooledObject(bool activateObject) { return GetPooledObject(true, activateObject, false, {}); }
  Engine::GameObject* GetPooledObject(glm::vec3 position, bool activateObject) {
    return GetPooledObject(true, activateObject, true, position);
  }
  Engine::GameObject* GetHierarchyPooledObject(bool activateObject) {
    return GetPooledObject(false, activateObject, false, {});
  }
  Engine::GameObject* GetHierarchyPooledObject(glm::vec3 position, bool activateObject) {
    return GetPooledObject(false, activateObject, true, position);
  }

  void ReturnToPoolEverything() {
    for (auto& instance : pooledObjects)
      if (instance) instance->SetActive(false);
  }

 protected:
  struct DeferInitialization {};
  // Stores the settings without creating instances, so a derived pool can run
  // InitializePool itself once its own hook is in place.
  PoolSimple(DeferInitialization, std::string name, Engine::PrefabRef objectToPool, int poolSize, bool willGrow,
             Engine::Transform* objectsContainer)
      : name(std::move(name)),
        objectToPool(std::move(objectToPool)),
        poolSize(poolSize),
        willGrow(willGrow),
        objectsContainer(objectsContainer) {}
  virtual void OnPoolCleared() {}
};

// A pool that also caches one component of type T per instance, index for index.
template <typename T>
class PoolSimpleComponent : public PoolSimple {
 public:
  std::vector<T*> pooledComponents;

  PoolSimpleComponent() = default;
  PoolSimpleComponent(std::string name, Engine::PrefabRef objectToPool, int poolSize, bool willGrow,
                      Engine::Transform* objectsContainer)
      : PoolSimple(DeferInitialization{}, std::move(name), std::move(objectToPool), poolSize, willGrow,
                   objectsContainer) {
    // Run here, not in the base constructor, so the up-front instances reach our hook too.
    InitializePool();
  }

  void InitGameObject(Engine::GameObject* instance) override {
    pooledComponents.push_back(instance ? instance->GetComponent<T>() : nullptr);
  }

  // The component of the first free instance (growing the pool if allowed); the instance's
  // active flag is left as it is.
  T* GetPooledComponent(bool checkTypeActiveSelf) {
    int index = GetPooledObjectIndex(checkTypeActiveSelf);
    if (index < 0) return nullptr;
    if (!pooledObjects[static_cast<std::size_t>(index)]) return nullptr;
    return pooledComponents[static_cast<std::size_t>(index)];
  }

 protected:
  void OnPoolCleared() override { pooledComponents.clear(); }
};

}  // namespace Corvane
