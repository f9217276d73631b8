/*
 * Checks how transforms combine through parents, keep sibling order and convert angles, then tests
 * sphere overlap queries and rigid body motion placed through those transforms. Each test gets a
 * fresh runtime from the fixture, which must exist before objects are created.
 */
#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>

#include "platform/runtime/Runtime.h"

using namespace Engine;

namespace {
void ExpectNear(glm::vec3 actual, glm::vec3 expected) {
  EXPECT_TRUE(glm::all(glm::epsilonEqual(actual, expected, 1e-4f)))
      << actual.x << "," << actual.y << "," << actual.z << " vs " << expected.x << "," << expected.y << "," << expected.z;
}

class Transforms : public ::testing::Test {
 protected:
  Runtime runtime;
};
}  // namespace

TEST_F(Transforms, WorldPlacementComposesThroughParents) {
  Transform& parent = GameObject::Create("p")->transform();
  Transform& child = GameObject::Create("c")->transform();
  child.SetParent(&parent, false);
  parent.SetLocalPosition({0, 10, 0});
  parent.SetLocalEulerAngles({0, 90, 0});
  parent.SetLocalScale(glm::vec3(2.0f));
  child.SetLocalPosition({1, 0, 0});
  // Scaling doubles (1, 0, 0) to (2, 0, 0), the quarter turn about Y carries it to (0, 0, -2), and
  // the parent's position adds 10 in y.
  ExpectNear(child.Position(), {0, 10, -2});
  // Setting a world position solves for the local one: the offset from the parent is (0, -10, 0),
  // the turn about Y leaves it alone, and dividing by the scale of 2 gives (0, -5, 0).
  child.SetPosition({0, 0, 0});
  ExpectNear(child.Position(), {0, 0, 0});
  ExpectNear(child.LocalPosition(), {0, -5, 0});
}

TEST_F(Transforms, ReparentingKeepsWorldPlacement) {
  Transform& a = GameObject::Create("a")->transform();
  Transform& b = GameObject::Create("b")->transform();
  Transform& item = GameObject::Create("item")->transform();
  a.SetLocalPosition({5, 0, 0});
  b.SetLocalPosition({0, 3, 0});
  b.SetLocalEulerAngles({0, 45, 0});
  item.SetParent(&a, false);
  item.SetLocalPosition({1, 1, 1});
  glm::vec3 world = item.Position();
  glm::quat rotation = item.Rotation();
  item.SetParent(&b);
  ExpectNear(item.Position(), world);
  // A quaternion and its negative describe the same rotation, so the sign of the dot product is
  // ignored.
  EXPECT_NEAR(glm::abs(glm::dot(item.Rotation(), rotation)), 1.0f, 1e-5f);
  // Passing false keeps the local values instead of the world placement, so the item still carries
  // the local position it had under b.
  item.SetParent(&a, false);
  ExpectNear(item.LocalPosition(), b.InverseTransformPoint(world));
}

TEST_F(Transforms, SiblingOrderAndCycleRefusal) {
  Transform& parent = GameObject::Create("p")->transform();
  Transform& first = GameObject::Create("1")->transform();
  Transform& second = GameObject::Create("2")->transform();
  first.SetParent(&parent);
  second.SetParent(&parent);
  EXPECT_EQ(parent.GetChild(0), &first);
  first.SetAsLastSibling();
  EXPECT_EQ(parent.GetChild(0), &second);
  EXPECT_EQ(first.SiblingIndex(), 1);
  // Index 5 is past the end of two children and is clamped to the last place, 1.
  second.SetSiblingIndex(5);
  EXPECT_EQ(second.SiblingIndex(), 1);
  parent.SetParent(&first);  // would make a cycle
  EXPECT_EQ(parent.Parent(), nullptr);
}

TEST_F(Transforms, EulerAnglesRoundTrip) {
  Transform& t = GameObject::Create("t")->transform();
  // Angles such as 275 and 350 must come back as given, not as -85 and -10.
  for (glm::vec3 angles : {glm::vec3(0, 0, 0), glm::vec3(0, 275, 0), glm::vec3(30, 60, 10), glm::vec3(0, 0, 350)}) {
    t.SetLocalEulerAngles(angles);
    ExpectNear(t.LocalEulerAngles(), angles);
  }
}

#include "platform/runtime/Physics.h"

TEST_F(Transforms, OverlapSphereSeesOnlyEnabledCollidersOnActiveObjects) {
  auto* box = GameObject::Create("box")->AddComponent<BoxCollider>();
  box->size = {2, 1, 2};
  box->transform().SetLocalEulerAngles({0, 45, 0});
  auto* far = GameObject::Create("far")->AddComponent<SphereCollider>();
  far->transform().SetPosition({10, 0, 0});
  // The box reaches up to y = 0.5. A sphere of radius 0.2 at 0.6 reaches down to 0.4 and touches
  // it; at 0.8 it stops at 0.6 and misses.
  EXPECT_EQ(Physics::OverlapSphere({0, 0.6f, 0}, 0.2f), std::vector<Collider*>{box});
  EXPECT_TRUE(Physics::OverlapSphere({0, 0.8f, 0}, 0.2f).empty());
  box->SetEnabled(false);
  EXPECT_TRUE(Physics::OverlapSphere({0, 0.6f, 0}, 0.2f).empty());
  box->SetEnabled(true);
  box->gameObject().SetActive(false);
  EXPECT_TRUE(Physics::OverlapSphere({0, 0.6f, 0}, 0.2f).empty());
}

TEST_F(Transforms, ExplosionPushesBodiesAwayAndGravityPullsThemDown) {
  auto* body = GameObject::Create("piece")->AddComponent<Rigidbody>();
  body->transform().SetPosition({1, 0, 0});
  // The body lies one unit from the centre along +x, inside the radius of 3, so the push is
  // towards +x.
  body->AddExplosionForce(5.0f, {0, 0, 0}, 3.0f);
  EXPECT_GT(body->velocity.x, 0.0f);
  runtime.Advance(50, 0.02);  // one second
  EXPECT_GT(body->transform().Position().x, 1.5f);
  // Free fall at 9.81 covers about 4.9 units in a second, so -4 leaves some margin.
  EXPECT_LT(body->transform().Position().y, -4.0f);
}
