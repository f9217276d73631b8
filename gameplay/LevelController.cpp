/*
 * Indices count from the bottom ring, so the tower grows from n - 1 at the top down to 0. Init has
 * to run first, because every spawn reads the pool and level it stores. lastSpawnedPlatformIndex
 * holds the next index to spawn: SpawnPlatforms sets it, each completed spawn lowers it by one,
 * and DestructPlatform carries on from there until it drops below zero.
 */
#include "gameplay/LevelController.h"

#include <string>

#include "gameplay/GameController.h"
#include "gameplay/Platforms.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"

void LevelController::Awake() {
  // The busiest moment holds 19 rings; a ring is never queued twice.
  platformsQueue.reserve(GameController::PLATFORMS_ON_START);
}

void LevelController::Init(Corvane::PoolSimple* pool, Level* playedLevel) {
  platformPool = pool;
  level = playedLevel;
  const int n = RingCount();
  if (pillarTransform) {
    pillarTransform->transform().SetLocalScale(glm::vec3(1.0f, static_cast<float>(n), 1.0f));
    pillarTransform->transform().SetLocalPosition(glm::vec3(0.0f, static_cast<float>(n - 1), 0.0f));
  }
}

void LevelController::SpawnPlatforms(int count) {
  const int n = RingCount();
  lastSpawnedPlatformIndex = n - 1;
  // Fewer rings than asked: all of them. Otherwise count - 1 rings from the top, so the bound
  // is fixed here from n and count.
  const int lowest = n < count ? 0 : n - count + 1;
  // With n = 100 and count = 20 this runs from 99 down to 81, which is 19 rings.
  for (int index = n - 1; index >= lowest; --index) SpawnAndInitializePlatform(index);
}

void LevelController::SpawnAndInitializePlatform(int index) {
  if (!platformPool || !level) {
    Engine::Log::Error("[LevelController] Spawn before Init: no ring pool or level.");
    return;
  }
  Engine::GameObject* object = platformPool->GetPooledObject(true);
  Platforms* ring = object ? object->GetComponent<Platforms>() : nullptr;
  if (!ring) {
    Engine::Log::Error("[LevelController] The ring template has no Platforms component.");
    return;
  }
  Engine::Transform& placement = object->transform();
  if (platformsContainer) placement.SetParent(&platformsContainer->transform(), true);
  placement.SetPosition(glm::vec3(0.0f, static_cast<float>(index) * PLATFORM_POSITION_VALUE, 0.0f));
  // The height is set in world space but the angle relative to the container, so neighbouring
  // rings stay 5 degrees apart however far the tower has already spun.
  placement.SetLocalEulerAngles(glm::vec3(0.0f, static_cast<float>(index) * PLATFORM_ROTATE_VALUE, 0.0f));
  object->SetActive(true);
  object->SetName(std::to_string(index));

  const int n = RingCount();
  // Runs from 0 at the bottom ring to just under 1 at the top: with 4 rings it is 0, 0.25, 0.5 and
  // 0.75. It blends the colour and also serves as the ring's pitch.
  const float t = static_cast<float>(index) / static_cast<float>(n);
  const LevelColorPreset* preset = level->levelColorPreset.get();
  const glm::vec4 endColor = preset ? preset->endColor : glm::vec4(1.0f);
  const glm::vec4 startColor = preset ? preset->startColor : glm::vec4(1.0f);
  const glm::vec4 color = endColor + (startColor - endColor) * t;

  const auto& bytes = level->levelPlatformsData[static_cast<std::size_t>(index)].data;
  ring->Init(index, bytes, color, t, GameController::DefaultPlatformMaterial(), GameController::ObstaclePlatformMaterial());
  platformsQueue.push_back(ring);
  // Lowered together with the push above, so that RingsBroken does not change when a ring spawns.
  lastSpawnedPlatformIndex -= 1;
}

void LevelController::DestructPlatform(Platforms* platform) {
  if (platform) platform->DestructObject();
  // The head leaves before the next ring joins, so the queue does not outgrow its starting length.
  if (!platformsQueue.empty()) platformsQueue.erase(platformsQueue.begin());
  if (lastSpawnedPlatformIndex >= 0) SpawnAndInitializePlatform(lastSpawnedPlatformIndex);
}

float LevelController::SpinPerStep() const {
  const float speed = projectData ? projectData->platformsRotationSpeed : 60.0f;
  return speed * static_cast<float>(Engine::Runtime::Current().FixedDeltaTime());
}

void LevelController::FixedUpdate() {
  if (!platformsContainer) return;
  platformsContainer->transform().Rotate(glm::vec3(0.0f, SpinPerStep(), 0.0f), Engine::Space::Self);
}
