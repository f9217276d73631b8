// The ring templates' geometry against the ground test: the probe under the ball meets exactly
// the segment the ball is over, at every turn of the tower, and the driver's look-ahead (the
// ring taken as turned further) agrees with really turning it.

#include <gtest/gtest.h>

#include <cmath>

#include "gameplay/Platforms.h"
#include "gameplay/PlayerController.h"
#include "gameplay/RingTemplate.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Runtime.h"

using namespace Engine;

namespace {

struct Shapes : ::testing::TestWithParam<RingTemplateShape> {};

RingTemplateShape Shape(int segments, float start) {
  RingTemplateShape shape;
  shape.name = "test";
  shape.segments = segments;
  shape.startAngle = start;
  return shape;
}

// The segment index the ball is over, from plain angles: the ball sits on +z of the world, and
// the ring turned by `yaw` degrees (transform convention) has its segment i over world angles
// (mesh convention, +x towards +z) [start + i*sweep - yaw, ...).
int ExpectedSegment(const RingTemplateShape& shape, float yaw) {
  const float sweep = 360.0f / static_cast<float>(shape.segments);
  float angle = 90.0f + yaw - shape.startAngle;  // the ball's angle in the ring's own frame
  angle = std::fmod(std::fmod(angle, 360.0f) + 360.0f, 360.0f);
  return static_cast<int>(angle / sweep) % shape.segments;
}

TEST_P(Shapes, ProbeMeetsExactlyTheSegmentUnderTheBall) {
  const RingTemplateShape shape = GetParam();
  ASSERT_EQ(ValidateRingShape(shape), "");
  Runtime runtime;
  GameObject* container = GameObject::Create("container");
  GameObject* ringObject = GameObject::Instantiate(MakeRingPrefab(shape, std::make_shared<Material>()),
                                                   &container->transform());
  auto* ring = ringObject->GetComponent<Platforms>();
  ASSERT_NE(ring, nullptr);
  ASSERT_EQ(static_cast<int>(ring->platformParts.size()), shape.segments);
  const glm::vec3 probe = TowerGeometry::BallHorizontalPosition();
  const float sweep = 360.0f / static_cast<float>(shape.segments);
  int checked = 0;
  for (float yaw = 0.25f; yaw < 360.0f; yaw += 0.5f) {
    container->transform().SetLocalEulerAngles({0.0f, yaw, 0.0f});
    // Angle of the ball inside its segment; right at a border either neighbour may answer.
    const float within = std::fmod(std::fmod(90.0f + yaw - shape.startAngle, 360.0f) + 360.0f, 360.0f);
    const float fromBorder = std::min(std::fmod(within, sweep), sweep - std::fmod(within, sweep));
    if (fromBorder < 0.6f) continue;
    const int expected = ExpectedSegment(shape, yaw);
    EXPECT_EQ(ring->SegmentAt(probe, PlayerController::GROUND_TEST_RADIUS), expected) << "yaw " << yaw;
    // The look-ahead: the same answer from the unturned ring asked about this turn.
    container->transform().SetLocalEulerAngles({0.0f, 0.0f, 0.0f});
    EXPECT_EQ(ring->SegmentAt(probe, PlayerController::GROUND_TEST_RADIUS, yaw), expected) << "look-ahead yaw " << yaw;
    ++checked;
  }
  EXPECT_GT(checked, 500);
}

INSTANTIATE_TEST_SUITE_P(Templates, Shapes, ::testing::Values(Shape(12, 0.0f), Shape(16, 0.0f), Shape(8, 22.5f)));

}  // namespace
