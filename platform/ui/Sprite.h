#pragma once
// A sprite: a texture, the part of it to show, and an optional nine-slice border.

#include <memory>

#include <glm/glm.hpp>

#include "platform/render/Texture.h"

namespace Engine::UI {

struct Sprite {
  std::shared_ptr<Texture> texture;
  // u0, v0, u1, v1 (v = 0 is the texture's bottom row).
  glm::vec4 uvRect{0.0f, 0.0f, 1.0f, 1.0f};
  // Nine-slice border in texture pixels: left, bottom, right, top. Zero: not sliceable.
  glm::vec4 border{0.0f};
  // Texture pixels per canvas unit, for the on-screen size of the border.
  float pixelsPerUnit = 1.0f;

  static std::shared_ptr<Sprite> FromTexture(std::shared_ptr<Texture> texture, glm::vec4 border = glm::vec4(0.0f));
  // A region given in texture pixels, origin bottom-left.
  static std::shared_ptr<Sprite> FromRegion(std::shared_ptr<Texture> texture, int x, int y, int width, int height);
  glm::vec2 PixelSize() const;
};

using SpritePtr = std::shared_ptr<Sprite>;

}  // namespace Engine::UI
