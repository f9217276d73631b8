/*
 * Derives the scale from a sine of the runtime's real time, so nothing accumulates between frames;
 * the defaults swing it between 0.94 and 1.06.
 */
#include "app/ui/Pulse.h"

#include <cmath>

#include <glm/glm.hpp>

#include "platform/runtime/GameObject.h"
#include "platform/runtime/Runtime.h"

namespace Kit {

void Pulse::Update() {
  const double t = Engine::Runtime::Current().RealTime();
  const float s = 1.0f + amount * static_cast<float>(std::sin(t * 6.2831853 / period));
  transform().SetLocalScale(glm::vec3(s, s, 1.0f));
}

}  // namespace Kit
