#pragma once
// The little physics the game needs: colliders that can be switched off, a query for the
// colliders that touch a sphere, and rigid bodies that fly under gravity and take an
// explosion impulse. There is no contact solver: bodies do not collide with each other.
//
// Bodies integrate on physics steps (semi-implicit Euler), after the FixedUpdate callbacks.

#include <vector>

#include <glm/glm.hpp>

#include "platform/runtime/Component.h"

namespace Engine {

class Runtime;

class Collider : public Component {
 public:
  // A switched-off collider (enabled false) is ignored by queries.
  void OnEnable() override;
  void OnDisable() override;
  // World-space test against a sphere.
  virtual bool IntersectsSphere(glm::vec3 center, float radius) const = 0;
};

class SphereCollider : public Collider {
 public:
  glm::vec3 center{0.0f};
  float radius = 0.5f;
  bool IntersectsSphere(glm::vec3 sphereCenter, float sphereRadius) const override;
};

// An oriented box: `center` and `size` in the object's local space.
class BoxCollider : public Collider {
 public:
  glm::vec3 center{0.0f};
  glm::vec3 size{1.0f};
  bool IntersectsSphere(glm::vec3 sphereCenter, float sphereRadius) const override;
};

class Rigidbody : public Component {
 public:
  glm::vec3 velocity{0.0f};
  glm::vec3 angularVelocity{0.0f};  // radians per second, world axes
  float mass = 1.0f;
  float drag = 0.0f;
  float angularDrag = 0.05f;
  bool useGravity = true;
  bool isKinematic = false;

  void AddForce(glm::vec3 force, bool impulse = false);
  // Pushes the body away from `position`, weaker with distance, nothing beyond `radius`;
  // upwardsModifier lifts the apparent centre of the blast below the body.
  void AddExplosionForce(float force, glm::vec3 position, float radius, float upwardsModifier = 0.0f);

  void OnEnable() override;
  void OnDisable() override;
};

namespace Physics {
inline constexpr glm::vec3 DEFAULT_GRAVITY{0.0f, -9.81f, 0.0f};
void SetGravity(glm::vec3 gravity);
glm::vec3 Gravity();
// Enabled colliders on active objects that touch the sphere, in registration order.
std::vector<Collider*> OverlapSphere(glm::vec3 center, float radius);
// Called by the runtime once per physics step.
void Step(double seconds);
// Hooks the step into a runtime (the runtime does this for itself on construction).
void Install(Runtime& runtime);
}  // namespace Physics

}  // namespace Engine
