/*
 * Runs one reusable ring: dresses its segments for a level, throws them apart when it breaks and
 * tells which segment a sphere touches. InitializeComponent comes first, since it sizes the arrays
 * that run parallel to platformParts and records the rest pose. Init then paints and tags the
 * segments, undoing the previous break on a reused ring. DestructObject disables the colliders,
 * and because SegmentAt and IsObstacleAt skip disabled ones, a broken ring no longer reports hits.
 */
#include "gameplay/Platforms.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/constants.hpp>

#include "gameplay/PlayerController.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Random.h"
#include "platform/tween/Tween.h"

namespace {
// Init writes this tag and IsObstacleAt compares against it, so the tag, not the material, decides
// what counts as an obstacle.
constexpr const char* TAG_OBSTACLE = "Obstacle";
constexpr const char* TAG_UNTAGGED = "Untagged";

// A rotation as the runtime's three Euler angles in degrees (applied Z, X, Y).
glm::vec3 EulerDegrees(const glm::quat& rotation) {
  const glm::mat3 m = glm::mat3_cast(rotation);
  // For this rotation order m[2][1] is -sin(x). The clamp matters because rounding can push it
  // slightly past 1, where asin gives NaN.
  const float x = std::asin(std::clamp(-m[2][1], -1.0f, 1.0f));
  float y, z;
  if (std::abs(m[2][1]) < 0.9999f) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    // With x near 90 or -90 degrees, y and z turn about the same axis and cannot be told apart, so
    // z is fixed at 0 and y takes the whole turn.
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0.0f;
  }
  return glm::degrees(glm::vec3(x, y, z));
}

glm::quat FromEulerDegrees(glm::vec3 degrees) {
  const glm::vec3 r = glm::radians(degrees);
  // The rightmost factor acts first, giving the order Z, X, Y that EulerDegrees assumes; changing
  // one without the other would break the round trip.
  return glm::angleAxis(r.y, glm::vec3(0, 1, 0)) * glm::angleAxis(r.x, glm::vec3(1, 0, 0)) *
         glm::angleAxis(r.z, glm::vec3(0, 0, 1));
}
}  // namespace

void Platforms::InitializeComponent() {
  const std::size_t count = platformParts.size();
  platformColliders.assign(count, nullptr);
  platformRenderer.assign(count, nullptr);
  defaultPositions.assign(count, glm::vec3(0.0f));
  defaultRotations.assign(count, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  segmentPropertyBlocks.assign(count, nullptr);
  for (std::size_t i = 0; i < count; ++i) {
    segmentPropertyBlocks[i] = std::make_shared<Engine::PropertyBlock>();
    Engine::GameObject* part = platformParts[i];
    // A missing part keeps its null and identity entries, so index i means the same segment in
    // every array.
    if (!part) continue;
    platformColliders[i] = part->GetComponent<Engine::Collider>();
    platformRenderer[i] = part->GetComponent<Engine::MeshRenderer>();
    defaultPositions[i] = part->transform().LocalPosition();
    defaultRotations[i] = part->transform().LocalRotation();
  }
}

void Platforms::Init(int index, std::span<const std::uint8_t> elements, glm::vec4 platformColor, float pitch,
                     const std::shared_ptr<Engine::Material>& defaultMaterial,
                     const std::shared_ptr<Engine::Material>& obstacleMaterial) {
  // The first Init has nothing to undo, as the segments still stand in their recorded pose.
  if (isInitted) ResetPositions();
  breaking = false;
  pitchValue = pitch;
  platformIndex = index;
  // A byte array longer than the segment list is bad data (the loader reports and cuts it);
  // the extra bytes have no segment to go to.
  const std::size_t count = std::min(elements.size(), platformParts.size());
  for (std::size_t i = 0; i < count; ++i) {
    Engine::GameObject* part = platformParts[i];
    Engine::MeshRenderer* renderer = platformRenderer[i];
    if (!part) continue;
    switch (elements[i]) {
      case 1:
        if (renderer) {
          // A tint left from an earlier use as a normal segment would otherwise still override the
          // obstacle material's colour.
          if (renderer->HasPropertyBlock()) renderer->SetPropertyBlock(nullptr);
          renderer->SetMaterial(obstacleMaterial);
        }
        part->SetTag(TAG_OBSTACLE);
        break;
      case 0:
        if (renderer) {
          renderer->SetMaterial(defaultMaterial);
          // Read the renderer's overrides into the segment's own set (when the renderer shows
          // that set already there is nothing to read), tint it and hand it back.
          const std::shared_ptr<Engine::PropertyBlock>& block = segmentPropertyBlocks[i];
          if (renderer->GetPropertyBlock() != block) {
            renderer->GetPropertyBlock(*block);
            renderer->SetPropertyBlock(block);
          }
          block->SetColor(Engine::PropertyBlock::COLOR, platformColor);
        }
        part->SetTag(TAG_UNTAGGED);
        break;
      default:
        break;  // authored state stays
    }
  }
  isInitted = true;
}

void Platforms::ResetPositions() {
  for (std::size_t i = 0; i < platformColliders.size(); ++i) {
    Engine::GameObject* part = platformParts[i];
    if (!part) continue;
    part->transform().SetLocalPosition(defaultPositions[i]);
    part->transform().SetLocalRotation(defaultRotations[i]);
    // Needed because DestructObject switched the colliders off.
    if (platformColliders[i]) platformColliders[i]->SetEnabled(true);
  }
}

void Platforms::ScalePlatform() {
  // Squashes to SCALE_POSITION and then, on completion, returns to full scale. squashTween is
  // reassigned for the second half, so it refers to the half started last.
  squashTween = Engine::Tweens::Scale(transform(), SCALE_POSITION, SCALE_TIME)
                    .SetEase(Engine::Ease::InBack)
                    .SetUpdate(Engine::TweenUpdate::PhysicsStep)
                    .OnComplete([this] {
                      squashTween = Engine::Tweens::Scale(transform(), glm::vec3(1.0f), SCALE_TIME)
                                        .SetEase(Engine::Ease::Linear)
                                        .SetUpdate(Engine::TweenUpdate::PhysicsStep);
                    });
}

void Platforms::DestructObject() {
  breaking = true;
  PlayerController::PlayDestructSound(pitchValue);
  for (Engine::Collider* collider : platformColliders)
    if (collider) collider->SetEnabled(false);
  const glm::vec3 ringPosition = transform().Position();
  Engine::GameObject* ringObject = &gameObject();
  for (Engine::GameObject* part : platformParts) {
    if (!part) continue;
    Engine::Transform& segment = part->transform();
    const float side = ringPosition.x - segment.Position().x;
    // Segments fly outwards to their own side. With the ring at x = 0, a segment at x = 0.3 gives
    // side = -0.3 and heads for +DESTRUCT_DISTANCE, shifted by a whole number from -2 to 1. One
    // exactly on the centre line goes towards negative x.
    const float targetX = (side >= 0.0f ? ringPosition.x - DESTRUCT_DISTANCE : ringPosition.x + DESTRUCT_DISTANCE) +
                          static_cast<float>(Engine::Random::Range(-2, 2));
    // Any entry may be null, so every segment's move carries the callback that switches the ring
    // object off; they share one duration, and repeating the call sets the same state.
    Engine::Tweens::MoveX(segment, targetX, DESTRUCT_TIME)
        .SetEase(Engine::Ease::Linear)
        .SetUpdate(Engine::TweenUpdate::PhysicsStep)
        .OnComplete([ringObject] { ringObject->SetActive(false); });
    Engine::Tweens::MoveY(segment, ringPosition.y + DESTRUCT_DISTANCE, DESTRUCT_TIME)
        .SetEase(Engine::Ease::Linear)
        .SetUpdate(Engine::TweenUpdate::PhysicsStep);
    glm::vec3 angles = EulerDegrees(segment.Rotation());
    // Each axis gets its own whole-degree offset from -40 to 39, so the pieces tumble differently.
    angles.x += static_cast<float>(Engine::Random::Range(-40, 40));
    angles.y += static_cast<float>(Engine::Random::Range(-40, 40));
    angles.z += static_cast<float>(Engine::Random::Range(-40, 40));
    Engine::Tweens::LocalRotate(segment, FromEulerDegrees(angles), DESTRUCT_ROTATION_TIME)
        .SetEase(Engine::Ease::Linear)
        .SetUpdate(Engine::TweenUpdate::PhysicsStep);
  }
}

glm::vec3 Platforms::RotatedAboutAxis(glm::vec3 worldPoint, float yawDegrees) const {
  if (yawDegrees == 0.0f) return worldPoint;
  // The ring turning by +yaw about the world's vertical axis through its centre is the same,
  // for a collider test, as the point turning by -yaw.
  const glm::vec3 center = const_cast<Platforms*>(this)->transform().Position();
  // With a yaw of 90, a point one unit along +x from the centre is tested one unit along +z
  // instead. This lets callers ask about a future angle without moving the ring.
  const glm::quat turn = glm::angleAxis(glm::radians(-yawDegrees), glm::vec3(0, 1, 0));
  return center + turn * (worldPoint - center);
}

int Platforms::SegmentAt(glm::vec3 worldPoint, float radius, float yawDegrees) const {
  const glm::vec3 probe = RotatedAboutAxis(worldPoint, yawDegrees);
  for (std::size_t i = 0; i < platformColliders.size(); ++i) {
    const Engine::Collider* collider = platformColliders[i];
    if (!collider || !collider->IsActiveAndEnabled()) continue;
    // The lowest index wins when the sphere overlaps several segments; -1 means it touches no
    // enabled collider.
    if (collider->IntersectsSphere(probe, radius)) return static_cast<int>(i);
  }
  return -1;
}

bool Platforms::IsObstacleAt(glm::vec3 worldPoint, float radius, float yawDegrees) const {
  const glm::vec3 probe = RotatedAboutAxis(worldPoint, yawDegrees);
  for (std::size_t i = 0; i < platformColliders.size(); ++i) {
    const Engine::Collider* collider = platformColliders[i];
    if (!collider || !collider->IsActiveAndEnabled()) continue;
    // Looks at every segment rather than the first hit: if the sphere straddles normal segment 3
    // and obstacle 4, SegmentAt returns 3 while this returns true. The tag is compared first,
    // which spares normal segments the intersection test.
    if (collider->gameObject().CompareTag(TAG_OBSTACLE) && collider->IntersectsSphere(probe, radius)) return true;
  }
  return false;
}
