#pragma once
// A directional light: shines along its object's forward (local -z). The scene's first enabled
// light lights the frame; with none, the renderer's default light is used.

#include <glm/glm.hpp>

#include "platform/render/Renderer.h"
#include "platform/runtime/Component.h"

namespace Engine {

class Light : public Component {
 public:
  glm::vec3 color{1.0f, 0.97f, 0.92f};
  float intensity = 1.0f;
  glm::vec3 ambientSky{0.52f, 0.55f, 0.62f};
  glm::vec3 ambientGround{0.30f, 0.27f, 0.32f};

  // The current runtime's first enabled light; Main(runtime): that runtime's.
  static Light* Main();
  static Light* Main(Runtime& runtime);
  LightParams Params() const;

  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace Engine
