/*
 * Each physics step turns the object by minus rotationSpeed times the step length.
 */
#include "gameplay/RotateObject.h"

#include "platform/runtime/Time.h"
#include "platform/runtime/Transform.h"

void RotateObject::FixedUpdate() {
  transform().Rotate(glm::vec3(0.0f, -rotationSpeed * Engine::Time::FixedDeltaTime(), 0.0f), Engine::Space::Self);
}
