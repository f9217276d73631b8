/*
 * Keeps lists of instances per named pool and hands out the first inactive one, creating more
 * where the pool may grow. Awake runs Initialize, which indexes the pools by name and then fills
 * them; GetPoolByName does the same for a manager it finds before that one has woken. There is no
 * return call: deactivating an object makes it available again. RandomPools draws among whole
 * pools by weight, and PoolManagerCache merely stores records by level id.
 */
#pragma once
// The template's named pool registry: single-type pools and weighted multiple-type pools,
// looked up by name, plus a weighted random choice between pools and a per-level cache
// record. The game itself uses PoolSimple; this registry is kept for the template's users.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/runtime/Component.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Random.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/SingleInstance.h"

namespace Corvane {

enum class PoolType { Single = 0, Multiple = 1 };

// A Single pool uses objectToPool and pooledObjects. A Multiple pool uses objectsToPoolList,
// weightsList and multiPooledObjects, where one index stands for the same template in all three.
struct Pool {
  std::string name;
  Engine::PrefabRef objectToPool;
  std::vector<Engine::PrefabRef> objectsToPoolList;
  std::vector<int> weightsList;
  // Counts instances per template: a Multiple pool with 3 templates and size 10 starts with 30
  // objects.
  int poolSize = 10;
  bool willGrow = true;
  PoolType poolType = PoolType::Single;
  // When null, instances go under the manager's own container.
  Engine::Transform* objectsContainer = nullptr;
  std::vector<Engine::Ref<Engine::GameObject>> pooledObjects;
  std::vector<std::vector<Engine::Ref<Engine::GameObject>>> multiPooledObjects;
};

class PoolManager : public Engine::Component {
 public:
  static inline Engine::SingleInstance<PoolManager> instance;

  Engine::Transform* objectsContainer = nullptr;
  std::vector<Pool> pools;  // authored
  int createdObjectsAmount = 0;

  void Awake() override {
    instance.Set(this);
    Initialize();
  }
  void OnDestroy() override { instance.Leave(this); }

  void Initialize() {
    // Both Awake and GetPoolByName can get here; the flag keeps the pools from being filled twice.
    if (initialized) return;
    initialized = true;
    if (!objectsContainer) objectsContainer = &Engine::GameObject::Create("[PooledObjects]")->transform();
    byName.clear();
    // The map points into the pools vector, so adding or removing pools afterwards would leave
    // dangling pointers. Of two pools with one name, the later is the one found.
    for (Pool& pool : pools) byName[pool.name] = &pool;
    for (Pool& pool : pools) Fill(pool);
  }

  // Returns null both when no manager exists and when the name is unknown.
  static Pool* GetPoolByName(const std::string& poolName) {
    if (!instance) {
      PoolManager* found = Engine::Runtime::Current().FindObjectOfType<PoolManager>();
      if (!found) return nullptr;
      instance.Set(found);
      found->Initialize();
    }
    auto it = instance->byName.find(poolName);
    return it == instance->byName.end() ? nullptr : it->second;
  }

  Engine::GameObject* GetPooledObject(Pool& pool, bool checkTypeActiveSelf, bool activateObject, bool setPosition,
                                      glm::vec3 position) {
    std::vector<Engine::Ref<Engine::GameObject>>* list = &pool.pooledObjects;
    Engine::PrefabRef prefab = pool.objectToPool;
    bool multiple = pool.poolType == PoolType::Multiple;
    if (multiple) {
      if (pool.multiPooledObjects.empty()) return nullptr;
      // The index comes from weightsList, so that list must not be longer than the template list.
      std::size_t index = PickWeighted(pool);
      list = &pool.multiPooledObjects[index];
      prefab = index < pool.objectsToPoolList.size() ? pool.objectsToPoolList[index] : nullptr;
    }
    Engine::GameObject* chosen = nullptr;
    for (auto& ref : *list) {
      Engine::GameObject* object = ref.Get();
      if (!object) continue;
      // The two tests differ for an object that is active itself under an inactive parent: it is
      // taken by ActiveSelf but free by ActiveInHierarchy.
      if (!(checkTypeActiveSelf ? object->ActiveSelf() : object->ActiveInHierarchy())) {
        chosen = object;
        break;
      }
    }
    if (!chosen) {
      if (!pool.willGrow || !prefab) return nullptr;
      if (multiple) {
        chosen = CreateInstance(pool, *prefab);
      } else {
        // Counts before naming, whereas CreateInstance names first: after ten objects numbered 0
        // to 9, the first one grown here ends in "e11".
        ++createdObjectsAmount;
        chosen = Engine::GameObject::Instantiate(*prefab, Container(pool));
        chosen->SetName(prefab->name + " e" + std::to_string(createdObjectsAmount));
        chosen->SetActive(false);
      }
      // A grown object joins the list and is reused like the others, so the pool never shrinks
      // back to poolSize.
      list->emplace_back(chosen);
    }
    // With activateObject false the object still counts as free, and the next call can hand out
    // the same one until the caller activates it.
    chosen->SetActive(activateObject);
    if (setPosition) chosen->transform().SetPosition(position);
    return chosen;
  }

  // Index of the template of a multiple-type pool: r in 0..100 inclusive, the first running
  // weight sum reaching r wins.
  static std::size_t PickWeighted(const Pool& pool) { return PickWeighted(pool, Engine::Random::Range(0, 101)); }
  // With weights 30 and 70, r from 0 to 30 picks the first template and 31 to 100 the second. If
  // the weights sum to 50 and r is 60, nothing matches: an error is logged and index 0 is
  // returned.
  static std::size_t PickWeighted(const Pool& pool, int r) {
    int sum = 0;
    std::size_t chosen = 0;
    bool found = false;
    for (std::size_t i = 0; i < pool.weightsList.size(); ++i) {
      sum += pool.weightsList[i];
      if (sum >= r) {
        chosen = i;
        found = true;
        break;
      }
    }
    if (!found)
      Engine::Log::Error("[Pool Manager] Random value(" + std::to_string(r) + ") is out of weights sum range at pool: \"" +
                         pool.name + "\"");
    Engine::Log::Info("Random index: " + std::to_string(chosen));
    return chosen;
  }

 private:
  Engine::Transform* Container(const Pool& pool) const { return pool.objectsContainer ? pool.objectsContainer : objectsContainer; }

  Engine::GameObject* CreateInstance(Pool& pool, const Engine::Prefab& prefab) {
    Engine::GameObject* object = Engine::GameObject::Instantiate(prefab, Container(pool));
    object->SetName(prefab.name + " " + std::to_string(createdObjectsAmount));
    ++createdObjectsAmount;
    object->SetActive(false);
    return object;
  }

  void Fill(Pool& pool) {
    if (pool.poolType == PoolType::Single) {
      if (!pool.objectToPool) {
        Engine::Log::Error("[PoolManager] There's no attached prefab at pool: \"" + pool.name + "\"");
        return;
      }
      for (int i = 0; i < pool.poolSize; ++i) pool.pooledObjects.emplace_back(CreateInstance(pool, *pool.objectToPool));
      return;
    }
    // One list per template, even for a null one, whose list stays empty so that the later indexes
    // still line up.
    pool.multiPooledObjects.assign(pool.objectsToPoolList.size(), {});
    for (std::size_t t = 0; t < pool.objectsToPoolList.size(); ++t) {
      const Engine::PrefabRef& prefab = pool.objectsToPoolList[t];
      if (!prefab) {
        Engine::Log::Error("[PoolManager] There's not attached prefab at pool: \"" + pool.name + "\"");
        continue;
      }
      for (int i = 0; i < pool.poolSize; ++i) pool.multiPooledObjects[t].emplace_back(CreateInstance(pool, *prefab));
    }
  }

  std::map<std::string, Pool*> byName;
  bool initialized = false;
};

struct RandomPoolSettings {
  std::string name;
  int weight = 0;
  RandomPoolSettings(std::string poolName, int poolWeight) : name(std::move(poolName)), weight(poolWeight) {
    // An empty name is only logged; the entry is built all the same.
    if (name.empty()) Engine::Log::Error("Pool name is empty. Please enter valid pool name.");
  }
};

class RandomPools {
 public:
  std::vector<Pool*> poolsList;
  std::vector<int> weightsList;
  int weightsSum = 0;

  void AddPools(const std::vector<RandomPoolSettings>& settings) {
    for (const RandomPoolSettings& entry : settings) {
      // Calls append to earlier ones. An unknown name is stored as a null pool that keeps its
      // weight, so callers of GetRandomPool must expect null.
      poolsList.push_back(PoolManager::GetPoolByName(entry.name));
      weightsList.push_back(entry.weight);
      weightsSum += entry.weight;
    }
  }

  Pool* GetRandomPool() {
    if (poolsList.empty()) {
      Engine::Log::Error("Random pools is not initialized.");
      return nullptr;
    }
    // Starting at 1 makes the shares exact: weights 1 and 3 give r from 1 to 4, where 1 picks the
    // first pool and 2 to 4 the second. A pool of weight 0 is never picked.
    int r = Engine::Random::Range(1, weightsSum + 1);
    int sum = 0;
    for (std::size_t i = 0; i < poolsList.size(); ++i) {
      sum += weightsList[i];
      if (sum >= r) return poolsList[i];
    }
    Engine::Log::Error("Random value(" + std::to_string(r) + ") is out of weights sum range.");
    return poolsList.front();
  }
};

struct PoolCache {
  std::string poolName;
  bool ignoreCache = false;
  int poolSize = 0;
  int updatesCount = 1;
};

// Per-level pool cache records (kept for the template's users; nothing at run time reads it).
class PoolManagerCache {
 public:
  // The pointer refers to the stored list: Replace changes what it shows, and Delete for that
  // level invalidates it.
  const std::vector<PoolCache>* Get(const std::string& levelId) const {
    auto it = entries.find(levelId);
    return it == entries.end() ? nullptr : &it->second;
  }
  bool IsEmpty() const { return entries.empty(); }
  bool Contains(const std::string& levelId) const { return entries.contains(levelId); }
  void Replace(const std::string& levelId, std::vector<PoolCache> caches) { entries[levelId] = std::move(caches); }
  void Delete(const std::string& levelId) { entries.erase(levelId); }

 private:
  std::map<std::string, std::vector<PoolCache>> entries;
};

}  // namespace Corvane
