/*
 * Checks a ring's dimensions against the ball and the pillar, and builds the prefab whose segments
 * carry a mesh and a box collider. Both functions work from the same ball distance and ground test
 * radius, so a shape that passes the check leaves every collider a real width. The builder does
 * not run the check itself and divides by the segment count, so a shape has to be validated
 * beforehand.
 */
#include "gameplay/RingTemplate.h"

#include <cmath>

#include <fmt/format.h>
#include <glm/gtc/constants.hpp>

#include "gameplay/Platforms.h"
#include "gameplay/PlayerController.h"
#include "platform/render/MeshFactory.h"
#include "platform/render/MeshRenderer.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Physics.h"

namespace {
constexpr float DEG = glm::pi<float>() / 180.0f;
}

std::string ValidateRingShape(const RingTemplateShape& shape) {
  if (shape.segments < 2 || shape.segments > 64) return fmt::format("segments must be 2..64, not {}", shape.segments);
  // The float tests are written as negated conditions so that a NaN, which fails every comparison,
  // is rejected too.
  if (!(shape.innerRadius >= TowerGeometry::PILLAR_RADIUS * 0.5f))
    return fmt::format("innerRadius {} leaves no room for the pillar", shape.innerRadius);
  const float reach = TowerGeometry::BALL_AXIS_DISTANCE;
  if (!(shape.innerRadius < reach - PlayerController::GROUND_TEST_RADIUS) ||
      !(shape.outerRadius > reach + PlayerController::GROUND_TEST_RADIUS))
    return fmt::format("the segments (radius {}..{}) must reach under the ball at {} from the axis",
                       shape.innerRadius, shape.outerRadius, reach);
  if (!(shape.height > 0.02f && shape.height < 0.45f)) return fmt::format("height must be in 0.02..0.45, not {}", shape.height);
  const float halfSweep = 180.0f / static_cast<float>(shape.segments);
  // Half a segment's width under the ball must exceed 1.2 probe radii, because the builder takes
  // one radius off it. Twelve segments give 1.05 * sin(15°), about 0.27.
  if (reach * std::sin(halfSweep * DEG) <= PlayerController::GROUND_TEST_RADIUS * 1.2f)
    return fmt::format("{} segments are too narrow under the ball for the ground test", shape.segments);
  if (!(shape.gapDegrees >= 0.0f && shape.gapDegrees < halfSweep)) return "gapDegrees must be below half a segment";
  return {};
}

Engine::PrefabRef MakeRingPrefab(const RingTemplateShape& shape, const std::shared_ptr<Engine::Material>& material) {
  const int count = shape.segments;
  const float sweep = 360.0f / static_cast<float>(count);
  // One mesh for every segment: symmetric about +x and recentred, turned into place per segment.
  Engine::MeshFactory::RingSegmentShape meshShape;
  meshShape.innerRadius = shape.innerRadius;
  meshShape.outerRadius = shape.outerRadius;
  meshShape.height = shape.height;
  meshShape.sweepAngle = sweep - shape.gapDegrees;
  // With 12 segments and a 0.8 degree gap the mesh spans 29.2 degrees from -14.6, so its centre
  // lies on the x axis and localCenter.x is its distance from the tower's axis.
  meshShape.startAngle = -meshShape.sweepAngle * 0.5f;
  // One step per 6 degrees of sweep, at least two: 30 degrees give 5, while 64 segments of 5.625
  // degrees give 2.
  meshShape.tessellation = std::max(2, static_cast<int>(std::ceil(sweep / 6.0f)));
  meshShape.recenter = true;
  std::shared_ptr<Engine::Mesh> mesh = Engine::MeshFactory::RingSegment(meshShape);
  mesh->name = shape.name + " segment";
  const float middle = mesh->localCenter.x;

  // The collider's tangential half-width: the segment's half-width at the ball's distance from
  // the axis, less the probe's radius (see RingTemplate.h).
  const float reach = TowerGeometry::BALL_AXIS_DISTANCE;
  // Uses the full sweep, without the visual gap. The floor keeps the box width positive even for a
  // shape that was not validated.
  const float halfWidth = std::max(0.005f, reach * std::sin(sweep * 0.5f * DEG) - PlayerController::GROUND_TEST_RADIUS);
  const float radialSize = shape.outerRadius - shape.innerRadius;
  // Each part's origin sits at the mesh centre, so the box centre is the mid radius measured from
  // there.
  const float radialCenter = (shape.innerRadius + shape.outerRadius) * 0.5f - middle;
  const float startAngle = shape.startAngle;
  const float height = shape.height;

  // Captures by value, since the callback may run after this function has returned; copying the
  // shared pointers keeps the mesh and material alive.
  return Engine::MakePrefab(shape.name, [=](Engine::GameObject& root) {
    auto* ring = root.AddComponent<Platforms>();
    ring->platformParts.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      Engine::GameObject* part = Engine::GameObject::Create(fmt::format("Segment {}", i));
      part->transform().SetParent(&root.transform(), false);
      // The middle of segment i: with 12 segments starting at 0, segment 0 is at 15 degrees and
      // segment 1 at 45.
      const float mid = startAngle + (static_cast<float>(i) + 0.5f) * sweep;
      part->transform().SetLocalPosition(glm::vec3(std::cos(mid * DEG), 0.0f, std::sin(mid * DEG)) * middle);
      // Negative because a positive turn about +y takes +x towards -z, while ring angles run
      // towards +z.
      part->transform().SetLocalRotation(glm::angleAxis(-mid * DEG, glm::vec3(0, 1, 0)));
      part->AddComponent<Engine::MeshRenderer>(mesh, material);
      auto* box = part->AddComponent<Engine::BoxCollider>();
      box->center = glm::vec3(radialCenter, 0.0f, 0.0f);
      box->size = glm::vec3(radialSize, height, halfWidth * 2.0f);
      ring->platformParts.push_back(part);
    }
  });
}
