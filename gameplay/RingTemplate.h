#pragma once
// The geometry shared by the ring templates, the pillar and the ball, and the builders of the
// ring template objects.
//
// A ring is an annulus of equal segments around the pillar, in the ring's xz plane. Segment i
// covers the angles [startAngle + i*sweep, startAngle + (i+1)*sweep) (degrees from +x towards
// +z, MeshFactory's convention). Each segment is a child object placed at its own centre, with a
// box collider whose tangential half-width is the segment's half-width at the ball's distance
// from the axis minus the ground test's radius: the sphere of radius
// PlayerController::GROUND_TEST_RADIUS centred under the ball then touches a segment's collider
// exactly when the ball's centre is over that segment, never its neighbour.

#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/runtime/Prefab.h"

namespace TowerGeometry {
// The ball's fixed distance from the tower's axis, towards the camera (+z).
inline constexpr float BALL_AXIS_DISTANCE = 1.05f;
inline constexpr float BALL_RADIUS = 0.27f;
inline constexpr float PILLAR_RADIUS = 0.5f;
// The ball's fixed horizontal position: on +z, off the axis, above the segments.
inline constexpr glm::vec3 BallHorizontalPosition() { return {0.0f, 0.0f, BALL_AXIS_DISTANCE}; }
}  // namespace TowerGeometry

struct RingTemplateShape {
  std::string name = "Ring";
  int segments = 12;
  float innerRadius = 0.5f;
  float outerRadius = 1.6f;
  float height = 0.25f;
  float startAngle = 0.0f;
  // Visual gap between neighbouring segments, degrees (the colliders ignore it).
  float gapDegrees = 0.8f;
};

// A ring template object: Platforms on the root, `segments` children named "Segment i" with a
// MeshRenderer (one shared mesh and `material` for all) and a BoxCollider. Meshes are made once
// per call and shared by every instance.
Engine::PrefabRef MakeRingPrefab(const RingTemplateShape& shape, const std::shared_ptr<Engine::Material>& material);

// Checks a shape; empty when it can be built, else what is wrong (for the loader's messages).
std::string ValidateRingShape(const RingTemplateShape& shape);
