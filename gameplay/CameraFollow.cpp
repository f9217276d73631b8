/*
 * Jumps the camera to its height over the target, then closes part of the gap per physics step.
 */
#include "gameplay/CameraFollow.h"

#include <algorithm>

#include <glm/glm.hpp>

#include "platform/runtime/Time.h"

void CameraFollow::Awake() { refTransform = &transform(); }

void CameraFollow::Init() {
  if (!target || !refTransform) return;
  glm::vec3 position = refTransform->Position();
  position.y = target->Position().y + offsetY;
  refTransform->SetPosition(position);
}

void CameraFollow::FixedUpdate() {
  if (!target || !refTransform) return;
  glm::vec3 position = refTransform->Position();
  // At or below the floor the camera rests: the bottom of the tower stays framed.
  if (position.y <= minYPosition) return;
  const glm::vec3 goal(position.x, target->Position().y + offsetY, position.z);
  // With speed 5 and a 0.02 s step, t is 0.1, a tenth of the gap; the clamp prevents overshoot.
  const float t = std::clamp(Engine::Time::FixedDeltaTime() * speed, 0.0f, 1.0f);
  refTransform->SetPosition(glm::mix(position, goal, t));
}
