#include "platform/render/Light.h"

#include <algorithm>
#include <vector>

#include "platform/runtime/Transform.h"

namespace Engine {
namespace {
std::vector<Light*>& Lights() {
  static std::vector<Light*> lights;
  return lights;
}
}  // namespace

void Light::OnEnable() { Lights().push_back(this); }
void Light::OnDisable() { std::erase(Lights(), this); }
Light* Light::Main() { return Lights().empty() ? nullptr : Lights().front(); }

LightParams Light::Params() const {
  LightParams p;
  p.direction = glm::normalize(transform().Forward());
  p.color = color;
  p.intensity = intensity;
  p.ambientSky = ambientSky;
  p.ambientGround = ambientGround;
  return p;
}

}  // namespace Engine
