#pragma once
// Paints the background behind the world as a vertical two-colour gradient: a 1 x 9 texture,
// bottom row color1, top row color2, stretched over the screen with bilinear filtering.

#include <memory>

#include <glm/glm.hpp>

#include "platform/render/BackgroundImage.h"
#include "platform/render/Texture.h"
#include "platform/runtime/Component.h"

class GradientBackground : public Engine::Component {
 public:
  static constexpr int TEXTURE_HEIGHT = 9;

  Engine::BackgroundImage* backgroundImage = nullptr;
  glm::vec4 startColor{1.0f};
  glm::vec4 endColor{1.0f};
  bool initOnAwake = false;
  std::shared_ptr<Engine::Texture> backgroundTexture;  // made when the component wakes

  // color1 at the bottom edge, color2 at the top; rows between at k/8.
  void SetColor(const glm::vec4& color1, const glm::vec4& color2);

  void Awake() override;
};
