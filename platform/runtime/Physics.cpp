/*
 * Keeps file-wide lists of enabled colliders and bodies, which components join in OnEnable and
 * leave in OnDisable. Sphere queries walk the colliders and let each shape run its own test. The
 * physics step walks the bodies and turns gravity, drag and velocity into new positions and
 * rotations. Forces change only velocities, so a push shows up as movement at the next step.
 */
#include "platform/runtime/Physics.h"

#include <algorithm>

#include <glm/gtc/quaternion.hpp>

#include "platform/runtime/GameObject.h"
#include "platform/runtime/Runtime.h"

namespace Engine {
namespace {
std::vector<Collider*> colliders;
std::vector<Rigidbody*> bodies;
glm::vec3 gravity = Physics::DEFAULT_GRAVITY;
}  // namespace

void Collider::OnEnable() { colliders.push_back(this); }
void Collider::OnDisable() { std::erase(colliders, this); }

bool SphereCollider::IntersectsSphere(glm::vec3 sphereCenter, float sphereRadius) const {
  const Transform& t = transform();
  glm::vec3 scale = glm::abs(t.LossyScale());
  // A scaled sphere stays a sphere sized by its largest axis: radius 0.5 under scale (1, 2, 3)
  // becomes 1.5.
  float worldRadius = radius * std::max({scale.x, scale.y, scale.z});
  glm::vec3 worldCenter = t.TransformPoint(center);
  float reach = worldRadius + sphereRadius;
  glm::vec3 d = worldCenter - sphereCenter;
  return glm::dot(d, d) <= reach * reach;
}

bool BoxCollider::IntersectsSphere(glm::vec3 sphereCenter, float sphereRadius) const {
  // Closest point of the box to the sphere's centre, found in the box's local frame with
  // scale applied per axis so non-uniform scale stays exact.
  const Transform& t = transform();
  glm::vec3 scale = t.LossyScale();
  glm::quat rotation = t.Rotation();
  glm::vec3 boxCenter = t.TransformPoint(center);
  glm::vec3 local = glm::inverse(rotation) * (sphereCenter - boxCenter);
  // The absolute value keeps -half <= half under mirrored scale, which the clamp needs.
  glm::vec3 half = glm::abs(size * scale) * 0.5f;
  glm::vec3 closest = glm::clamp(local, -half, half);
  // Zero when the sphere's centre is inside the box, so that is a hit at any radius. Rotation
  // preserves length, so this local distance equals the world one.
  glm::vec3 d = local - closest;
  return glm::dot(d, d) <= sphereRadius * sphereRadius;
}

void Rigidbody::AddForce(glm::vec3 force, bool impulse) {
  if (isKinematic || mass <= 0.0f) return;
  // With mass 2, an impulse of 10 adds 5 to the velocity; as a force over a 0.02 s step it adds
  // 0.1.
  double dt = impulse ? 1.0 : Runtime::Current().FixedDeltaTime();
  velocity += force * static_cast<float>(dt) / mass;
}

void Rigidbody::AddExplosionForce(float force, glm::vec3 position, float radius, float upwardsModifier) {
  if (isKinematic || mass <= 0.0f) return;
  glm::vec3 bodyPosition = transform().Position();
  glm::vec3 origin = position - glm::vec3(0.0f, upwardsModifier, 0.0f);
  glm::vec3 away = bodyPosition - origin;
  float distance = glm::length(away);
  // The cut-off measures from the real position, the falloff from the lowered origin. A body 3 to
  // the side with modifier 4 and radius 10 has distance 5 and falloff 0.5. A radius of zero or
  // less means no limit and full strength.
  if (radius > 0.0f && glm::length(bodyPosition - position) > radius) return;
  glm::vec3 direction = distance > 1e-5f ? away / distance : glm::vec3(0, 1, 0);
  float falloff = radius > 0.0f ? std::clamp(1.0f - distance / radius, 0.0f, 1.0f) : 1.0f;
  // Treated as an impulse, the way a blast applies all at once.
  velocity += direction * (force * falloff / mass);
  // Near zero for a vertical push, which therefore adds no spin and is never normalized.
  glm::vec3 spinAxis = glm::cross(glm::vec3(0, 1, 0), direction);
  if (glm::length(spinAxis) > 1e-4f) angularVelocity += glm::normalize(spinAxis) * (force * falloff / mass) * 0.5f;
}

void Rigidbody::OnEnable() { bodies.push_back(this); }
void Rigidbody::OnDisable() { std::erase(bodies, this); }

namespace Physics {
void SetGravity(glm::vec3 value) { gravity = value; }
glm::vec3 Gravity() { return gravity; }

std::vector<Collider*> OverlapSphere(glm::vec3 center, float radius) {
  std::vector<Collider*> hits;
  for (Collider* collider : colliders)
    if (collider->IntersectsSphere(center, radius)) hits.push_back(collider);
  return hits;
}

void Step(double seconds) {
  float dt = static_cast<float>(seconds);
  for (Rigidbody* body : bodies) {
    if (body->isKinematic) continue;
    if (body->useGravity) body->velocity += gravity * dt;
    // Clamped at zero so strong drag stops the body instead of reversing it.
    body->velocity *= std::max(0.0f, 1.0f - body->drag * dt);
    body->angularVelocity *= std::max(0.0f, 1.0f - body->angularDrag * dt);
    Transform& t = body->transform();
    t.SetPosition(t.Position() + body->velocity * dt);
    float angle = glm::length(body->angularVelocity) * dt;
    // Normalizing a zero spin would give NaN. Multiplying on the left turns about world axes.
    if (angle > 1e-6f)
      t.SetRotation(glm::angleAxis(angle, glm::normalize(body->angularVelocity)) * t.Rotation());
  }
}

void Install(Runtime& runtime) {
  runtime.AddSystem(FramePhase::PhysicsStep, SystemOrder::PHYSICS_WORLD, [&runtime] { Step(runtime.FixedDeltaTime()); });
}
}  // namespace Physics

}  // namespace Engine
