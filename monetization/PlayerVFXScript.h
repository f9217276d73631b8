#pragma once
// The game scene's effect player: the burst where the ball smashes a ring (the smash effect the
// shop's selected slot assigned, else the authored one) and the burst of the ball's own
// destruction. Each burst is a copy of its template placed at the carrying object (the ring
// burst offset by PlayDestructPlatformVFXOffset), muted while game sounds are switched off, and
// gone after 1 second (ring) or 2 seconds (ball) of game time.

#include <glm/glm.hpp>

#include "gameplay/GamePorts.h"
#include "platform/runtime/Component.h"
#include "platform/runtime/Prefab.h"

class MySoundController;

class PlayerVFXScript : public Engine::Component, public GamePorts::PlayerVFX {
 public:
  static constexpr double DESTRUCT_PLATFORM_VFX_SECONDS = 1.0;
  static constexpr double DESTRUCT_PLAYER_VFX_SECONDS = 2.0;

  MySoundController* mySoundController = nullptr;  // found when the component wakes
  Engine::PrefabRef DestructPlayerVFX;
  Engine::PrefabRef DestructPlatformVFX;
  glm::vec3 PlayDestructPlatformVFXOffset{0.0f};

  void PlayDestructPlatformVFX() override;
  void PlayDestructPlayerVFX() override;

  void Awake() override;

 private:
  Engine::GameObject* Burst(const Engine::PrefabRef& burst, glm::vec3 position, double lifetime);
};
