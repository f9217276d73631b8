#pragma once
// How a play looks and feels beyond what the controllers decide: the ball's colours (a dark
// rim always, a hot core while the combo is full), a pop-up at each step of the combo meter, a
// small camera shake on each smash of a full combo, the centre pole cut at the ball so it never
// runs up through the HUD, and a star in place of the next-level number on the last level.
// It only reads the controllers' state; it never changes a number they keep.

#include <memory>

#include <glm/glm.hpp>

#include "platform/runtime/Component.h"

namespace Engine {
class GameObject;
class Material;
class MeshRenderer;
class Transform;
namespace UI {
class Image;
class Text;
}  // namespace UI
}  // namespace Engine

namespace Kit {
class PopUp;
}

class PlayerController;

// Shakes its own object (the camera) for a moment. It must sit before the follower on the
// same object: it takes its offset back at the start of every physics step, so the follower
// only ever sees the calm position, and puts it on again after the frame's updates.
class CameraShake : public Engine::Component {
 public:
  float duration = 0.22f;   // game seconds
  float amplitude = 0.07f;  // world units at the start, easing to nothing

  void Kick();
  void FixedUpdate() override;
  void LateUpdate() override;
  glm::vec3 Applied() const { return applied; }

 private:
  void TakeBack();
  float remaining = 0.0f;
  float phase = 0.0f;
  glm::vec3 applied{0.0f};
};

class PlayLook : public Engine::Component {
 public:
  PlayerController* player = nullptr;
  std::shared_ptr<Engine::Material> ballMaterial;  // the core (shared with the broken pieces)
  // The ball's body: the core heats whatever material it wears now (a shop skin replaces it).
  Engine::MeshRenderer* ballBody = nullptr;
  Engine::Transform* pillarRoot = nullptr;         // scaled so the pole ends at the ball
  Engine::Transform* pillar = nullptr;             // the level controller sizes it to the tower
  Engine::Transform* ball = nullptr;
  CameraShake* shake = nullptr;
  Kit::PopUp* comboPop = nullptr;
  Engine::UI::Text* nextLevelText = nullptr;
  Engine::UI::Image* nextLevelStar = nullptr;

  void Update() override;
  void LateUpdate() override;
  void OnDestroy() override;

 private:
  // The material heated last, with its own colour and glow to give back.
  void Wear(const std::shared_ptr<Engine::Material>& material);
  std::shared_ptr<Engine::Material> worn;
  glm::vec4 wornColor{1.0f};
  glm::vec3 wornEmission{0.0f};

  int seenScore = -1;
  float seenMeter = 0.0f;
  bool seenFull = false;
  bool badgeDone = false;
};
