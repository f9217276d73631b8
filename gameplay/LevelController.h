#pragma once
// Builds and runs the tower of one play: sizes the pillar, spawns the rings top-down from the
// ring pool, keeps the live rings in a queue whose head is the ring under the ball, replaces
// each broken ring by spawning the next one further down, and spins the whole tower.

#include <memory>
#include <vector>

#include "gameplay/Level.h"
#include "gameplay/PoolSimple.h"
#include "gameplay/ProjectData.h"
#include "platform/runtime/Component.h"

namespace Engine {
class GameObject;
}
class Platforms;

class LevelController : public Engine::Component {
 public:
  static constexpr float PLATFORM_POSITION_VALUE = 0.5f;  // height between rings
  static constexpr float PLATFORM_ROTATE_VALUE = 5.0f;    // degrees between rings

  // Authored.
  std::shared_ptr<ProjectData> projectData;
  Engine::GameObject* platformsContainer = nullptr;  // parent of every ring; spins
  Engine::GameObject* pillarTransform = nullptr;     // the central pillar

  // Given by Init. The pool is owned by the session controller and outlives the play.
  Corvane::PoolSimple* platformPool = nullptr;
  Level* level = nullptr;
  int lastSpawnedPlatformIndex = -1;
  // Live rings, top first (head = the ring under the ball).
  std::vector<Platforms*> platformsQueue;

  void Awake() override;
  void Init(Corvane::PoolSimple* platformPool, Level* level);
  void SpawnPlatforms(int count);
  void SpawnAndInitializePlatform(int index);
  // Breaks `platform` (always the head) and spawns the next ring below, if one is left.
  void DestructPlatform(Platforms* platform);

  Platforms* NextPlatform() const { return platformsQueue.empty() ? nullptr : platformsQueue.front(); }
  int PlatformsQueueCount() const { return static_cast<int>(platformsQueue.size()); }
  int RingCount() const { return level ? level->RingCount() : 0; }
  // Rings of the level broken so far: neither waiting to spawn nor standing in the queue.
  int RingsBroken() const { return RingCount() - (lastSpawnedPlatformIndex + 1) - PlatformsQueueCount(); }
  // The ring right below the head, `depth` rings down (0 = head), or null.
  Platforms* QueuedPlatform(int depth) const {
    return depth >= 0 && depth < PlatformsQueueCount() ? platformsQueue[static_cast<std::size_t>(depth)] : nullptr;
  }
  // Degrees per physics step the tower turns.
  float SpinPerStep() const;

  void FixedUpdate() override;
};
