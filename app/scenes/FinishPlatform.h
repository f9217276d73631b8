#pragma once
// The bottom of every tower: a finish platform the ball lands on once the last ring is broken,
// striped gold and white so its turn with the tower shows. At the landing the platform gives a
// little under the ball, a banner says "LEVEL COMPLETE!" and the camera shakes once (the splash
// and the confetti are the session's win effect, played at the same moment).

#include "platform/runtime/Component.h"

namespace Engine {
class GameObject;
class Transform;
}  // namespace Engine

namespace Kit {
class PopUp;
}

class CameraShake;
class PlayerController;

namespace FinishPlatform {
// Its height under ring 0: one ring spacing, so the ball's last drop ends on it as on a ring.
inline constexpr float DEPTH = 0.5f;
inline constexpr float RADIUS = 1.78f;
inline constexpr float HEIGHT = 0.25f;

// Builds the platform as a child of the tower's spinning container.
Engine::GameObject* Build(Engine::Transform* container);
}  // namespace FinishPlatform

class FinishMoment : public Engine::Component {
 public:
  static constexpr float GIVE_SECONDS = 0.35f;
  PlayerController* player = nullptr;
  Engine::Transform* platform = nullptr;
  Kit::PopUp* banner = nullptr;
  CameraShake* shake = nullptr;

  void Update() override;
  bool Landed() const { return landed; }

 private:
  bool landed = false;
  float sinceLanding = 0.0f;
};

namespace Engine::UI {
class Image;
}

// The dim that comes over the world when a play ends, faded in rather than switched on, so the
// landing (or the shattering) is seen in full light for a moment first.
class DimFadeIn : public Engine::Component {
 public:
  Engine::UI::Image* image = nullptr;
  float alpha = 0.45f;    // its strength once in
  float delay = 0.35f;    // game seconds at none
  float seconds = 0.9f;   // then to full strength
  void OnEnable() override;
  void Update() override;

 private:
  float elapsed = 0.0f;
};
