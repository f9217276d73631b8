/*
 * Keeps a list of enabled lights per runtime and treats the front one as the main light. OnEnable
 * appends and OnDisable removes, so when the front light goes, the next oldest takes over, and a
 * light enabled again joins at the back. Params copies the fields and the transform's direction
 * into a snapshot for the renderer.
 */
#include "platform/render/Light.h"

#include <algorithm>
#include <vector>

#include "platform/runtime/Runtime.h"
#include "platform/runtime/Transform.h"

namespace Engine {
namespace {
// The enabled lights of one runtime (a runtime service), in the order they were enabled.
struct LightList {
  explicit LightList(Runtime& /*runtime*/) {}
  std::vector<Light*> lights;
};
std::vector<Light*>& Lights(Runtime& runtime) { return runtime.Service<LightList>().lights; }
}  // namespace

void Light::OnEnable() { Lights(runtime()).push_back(this); }
void Light::OnDisable() { std::erase(Lights(runtime()), this); }
Light* Light::Main() { return Runtime::HasCurrent() ? Main(Runtime::Current()) : nullptr; }
Light* Light::Main(Runtime& runtime) {
  const std::vector<Light*>& lights = Lights(runtime);
  return lights.empty() ? nullptr : lights.front();
}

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
