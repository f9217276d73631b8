#pragma once
// One ring of the tower: the component on the root of every ring instance. The segments are
// the ring's children, each with a collider and a renderer. Init turns a byte array of the
// level into normal and obstacle segments; ScalePlatform squashes the ring when the ball
// bounces on an obstacle; DestructObject throws the segments off and deactivates the ring one
// second later, which hands it back to the ring pool. A reused ring puts its segments back in
// place before it is retagged.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/PropertyBlock.h"
#include "platform/runtime/Component.h"
#include "platform/runtime/Physics.h"
#include "platform/tween/Tween.h"

namespace Engine {
class GameObject;
}

class Platforms : public Engine::Component {
 public:
  static constexpr glm::vec3 SCALE_POSITION{1.4f, 1.0f, 1.4f};
  static constexpr float SCALE_TIME = 0.15f;
  static constexpr float DESTRUCT_TIME = 1.0f;
  static constexpr float DESTRUCT_ROTATION_TIME = 0.4f;
  static constexpr float DESTRUCT_DISTANCE = 10.0f;

  int platformIndex = 0;
  // Authored in the ring template: segment i takes byte i of the ring's data.
  std::vector<Engine::GameObject*> platformParts;
  // Captured when the ring wakes, in segment order.
  std::vector<Engine::Collider*> platformColliders;
  std::vector<Engine::MeshRenderer*> platformRenderer;
  std::vector<glm::vec3> defaultPositions;
  std::vector<glm::quat> defaultRotations;
  // One override set per segment, created at wake and reused for every tint. A renderer shares
  // the set it is given, so segments must not share one: a segment the level leaves alone
  // (a byte other than 0 or 1, or past the ring's bytes) keeps the tint of its earlier use.
  std::vector<std::shared_ptr<Engine::PropertyBlock>> segmentPropertyBlocks;
  float pitchValue = 0.0f;
  bool isInitted = false;

  void Awake() override { InitializeComponent(); }

  void InitializeComponent();
  void Init(int platformIndex, std::span<const std::uint8_t> elements, glm::vec4 platformColor, float pitchValue,
            const std::shared_ptr<Engine::Material>& defaultMaterial,
            const std::shared_ptr<Engine::Material>& obstacleMaterial);
  void ResetPositions();
  void ScalePlatform();
  void DestructObject();

  // True when a sphere at `worldPoint` touches an enabled segment collider tagged "Obstacle"
  // of this ring. With `yawDegrees` the ring is taken as turned that much further about the
  // tower's axis (what the autoplay driver asks about the near future).
  bool IsObstacleAt(glm::vec3 worldPoint, float radius, float yawDegrees = 0.0f) const;
  // Index of the segment whose collider the sphere touches (first match), or -1.
  int SegmentAt(glm::vec3 worldPoint, float radius, float yawDegrees = 0.0f) const;
  bool IsBreaking() const { return breaking; }
  // The squash of ScalePlatform is under way (its colliders are wider meanwhile).
  bool IsSquashing() const { return squashTween.IsActive(); }

 private:
  glm::vec3 RotatedAboutAxis(glm::vec3 worldPoint, float yawDegrees) const;
  bool breaking = false;
  Engine::TweenHandle squashTween;
};
