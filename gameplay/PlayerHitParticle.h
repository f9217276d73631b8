#pragma once
// The splash where the bouncing ball meets its ring: a small pool of particle effects, one
// taken at every contact (the ball's bounce animation calls OnHit), parented to the head ring so
// it turns with the tower; every ring break clears them.

#include <memory>

#include <glm/glm.hpp>

#include "gameplay/AudioSettings.h"
#include "gameplay/PoolSimple.h"
#include "platform/render/ParticleSystem.h"
#include "platform/runtime/Component.h"
#include "platform/runtime/Event.h"
#include "platform/runtime/Prefab.h"

class PlayerController;
class LevelController;

class PlayerHitParticle : public Engine::Component {
 public:
  static constexpr int POOL_SIZE = 5;

  // Authored.
  PlayerController* playerController = nullptr;
  LevelController* levelController = nullptr;
  Engine::GameObject* playerPosition = nullptr;
  std::shared_ptr<AudioSettings> audioSettings;
  Engine::PrefabRef hitParticlePrefab;
  glm::vec3 particleOffset{0.0f};

  std::unique_ptr<Corvane::PoolSimpleComponent<Engine::ParticleSystem>> hitParticlePool;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnHit();

 private:
  Engine::EventSubscription destructSubscription;
};
