/*
 * Checks how pools of prefab instances are filled, handed out, grown and emptied, from a single
 * pool up to the named registry. A pool creates its instances inactive, and being inactive is what
 * marks one as free, so tests take instances by activating them and give them back by deactivating
 * them. When none is free, a pool either adds an instance or reports failure with a null pointer
 * or -1. The registry builds its pools when it wakes, so its list must be filled before that, and
 * its mistakes are checked through captured log messages.
 */
#include <gtest/gtest.h>

#include "gameplay/PoolManager.h"
#include "gameplay/PoolSimple.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"

using namespace Engine;
using Corvane::PoolSimple;
using Corvane::PoolSimpleComponent;

namespace {
// Gives the component pool something to cache and counts wakes, so a second wake on reuse would
// show.
struct Splash : Component {
  int awakeCount = 0;
  void Awake() override { ++awakeCount; }
};

class Pools : public ::testing::Test {
 protected:
  // Declared before the prefab, so the runtime exists first and is destroyed last.
  Runtime runtime;
  PrefabRef prefab = MakePrefab("Splash", [](GameObject& root) { root.AddComponent<Splash>(); });
};
}  // namespace

// Both pools are drained with two calls. The third request adds an instance at index 2 in the
// growing pool and fails in the fixed one.
TEST_F(Pools, FullPoolGrowsOrRefuses) {
  PoolSimple growing("Platform", prefab, 2, true, nullptr);
  PoolSimple fixed("Fixed", prefab, 2, false, nullptr);
  for (PoolSimple* pool : {&growing, &fixed}) {
    ASSERT_EQ(pool->pooledObjects.size(), 2u);
    EXPECT_FALSE(pool->pooledObjects[0]->ActiveSelf());
    pool->GetPooledObject(true);
    pool->GetPooledObject(true);
  }
  EXPECT_EQ(growing.GetPooledObjectIndex(true), 2);
  EXPECT_EQ(growing.pooledObjects.size(), 3u);
  EXPECT_EQ(fixed.GetPooledObjectIndex(true), -1);
  EXPECT_EQ(fixed.GetPooledObject(true), nullptr);
}

TEST_F(Pools, EarliestFreeInstanceIsReusedFirst) {
  PoolSimple pool("Platform", prefab, 3, true, nullptr);
  GameObject* first = pool.GetPooledObject(true);
  GameObject* second = pool.GetPooledObject(true);
  // Takes the last instance, so the two freed next are the only candidates and the lower index
  // must win.
  pool.GetPooledObject(true);
  first->SetActive(false);
  second->SetActive(false);
  EXPECT_EQ(pool.GetPooledObject(true), first);
}

// The instance is active itself but sits under an inactive container. The plain request looks at
// its own flag and finds it busy; the hierarchy request counts it as free and also moves it.
TEST_F(Pools, HierarchyVariantCountsInstancesUnderInactiveParentsAsFree) {
  GameObject* container = GameObject::Create("container");
  PoolSimple pool("Platform", prefab, 1, false, &container->transform());
  GameObject* instance = pool.pooledObjects[0].Get();
  EXPECT_EQ(instance->transform().Parent(), &container->transform());
  instance->SetActive(true);
  container->SetActive(false);
  EXPECT_EQ(pool.GetPooledObject(true), nullptr);
  EXPECT_EQ(pool.GetHierarchyPooledObject(glm::vec3(1, 2, 3), true), instance);
  EXPECT_EQ(instance->transform().Position(), glm::vec3(1, 2, 3));
}

// Nothing marks an instance as taken except being active, so a caller that does not activate it
// may get it again.
TEST_F(Pools, HandingOutWithoutActivatingGivesTheSameInstanceAgain) {
  PoolSimple pool("Platform", prefab, 2, true, nullptr);
  GameObject* a = pool.GetPooledObject(false);
  EXPECT_FALSE(a->ActiveSelf());
  EXPECT_EQ(pool.GetPooledObject(false), a);
}

TEST_F(Pools, ComponentPoolCachesComponentsIndexForIndexAndLeavesThemInactive) {
  PoolSimpleComponent<Splash> pool("HitParticle", prefab, 5, true, nullptr);
  ASSERT_EQ(pool.pooledComponents.size(), 5u);
  pool.GetPooledObject(true);
  // Index 0 is already active, so this returns the component at index 1, whose object stays
  // inactive.
  Splash* splash = pool.GetPooledComponent(true);
  EXPECT_EQ(splash, pool.pooledComponents[1]);
  EXPECT_EQ(&splash->gameObject(), pool.pooledObjects[1].Get());
  EXPECT_FALSE(splash->gameObject().ActiveSelf());
  EXPECT_EQ(splash->awakeCount, 1);  // instances wake once, when created
  // Index 1 is still free, so four calls use up 1 to 4 and the fifth grows the pool to six; both
  // lists must grow together.
  for (int i = 0; i < 5; ++i) pool.GetPooledObject(true);
  EXPECT_EQ(pool.pooledComponents.size(), pool.pooledObjects.size());
}

TEST_F(Pools, EmptyTemplateGivesAnEmptyPool) {
  PoolSimple pool("Empty", nullptr, 4, false, nullptr);
  EXPECT_TRUE(pool.pooledObjects.empty());
  EXPECT_EQ(pool.GetPooledObject(true), nullptr);
  // Must also cope with a pool that holds nothing.
  pool.ReturnToPoolEverything();
}

TEST_F(Pools, ReturnToPoolEverythingDeactivatesAll) {
  PoolSimple pool("Platform", prefab, 3, true, nullptr);
  for (int i = 0; i < 3; ++i) pool.GetPooledObject(true);
  pool.ReturnToPoolEverything();
  for (auto& instance : pool.pooledObjects) EXPECT_FALSE(instance->ActiveSelf());
}

TEST_F(Pools, RegistryWeightsAndErrors) {
  Corvane::Pool pool;
  pool.weightsList = {0, 0};
  EXPECT_EQ(Corvane::PoolManager::PickWeighted(pool, 0), 0u);
  pool.weightsList = {30, 70};
  // 50 is past the first weight of 30 and within the total of 100, so the second entry is picked.
  EXPECT_EQ(Corvane::PoolManager::PickWeighted(pool, 50), 1u);
  LogCapture capture;
  pool.name = "Gems";
  pool.weightsList = {10, 10};
  // The weights add up to 20, so 60 matches no entry; the pick falls back to index 0 and logs it.
  EXPECT_EQ(Corvane::PoolManager::PickWeighted(pool, 60), 0u);
  EXPECT_TRUE(capture.Contains("[Pool Manager] Random value(60) is out of weights sum range at pool: \"Gems\""));
  EXPECT_TRUE(capture.Contains("Random index: 0"));

  GameObject* host = GameObject::Create("pools");
  // Keeps the manager from waking until both pools are in its list. The one without a prefab is
  // logged and does not stop the other from being set up.
  runtime.BeginBuild();
  auto* manager = host->AddComponent<Corvane::PoolManager>();
  Corvane::Pool missing;
  missing.name = "Coins";
  manager->pools.push_back(missing);
  Corvane::Pool single;
  single.name = "Splash";
  single.objectToPool = prefab;
  single.poolSize = 2;
  manager->pools.push_back(single);
  runtime.EndBuild();
  EXPECT_TRUE(capture.Contains("[PoolManager] There's no attached prefab at pool: \"Coins\""));
  Corvane::Pool* splash = Corvane::PoolManager::GetPoolByName("Splash");
  ASSERT_NE(splash, nullptr);
  EXPECT_EQ(splash->pooledObjects.size(), 2u);
  EXPECT_EQ(splash->pooledObjects[1]->Name(), "Splash 1");
  manager->GetPooledObject(*splash, true, true, false, {});
  manager->GetPooledObject(*splash, true, true, false, {});
  // Both starting instances are taken, so this one is added; its name carries the new size, 3,
  // whereas starting ones count from 0.
  GameObject* grown = manager->GetPooledObject(*splash, true, true, false, {});
  EXPECT_EQ(grown->Name(), "Splash e3");

  Corvane::RandomPools none;
  EXPECT_EQ(none.GetRandomPool(), nullptr);
  EXPECT_TRUE(capture.Contains("Random pools is not initialized."));
  // Constructing it is enough to log the message.
  Corvane::RandomPoolSettings unnamed("", 5);
  EXPECT_TRUE(capture.Contains("Pool name is empty. Please enter valid pool name."));
}
