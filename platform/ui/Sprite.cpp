/*
 * Builds sprites that share a texture, either whole or as a pixel region stored as fractions of
 * its size.
 */
#include "platform/ui/Sprite.h"

namespace Engine::UI {

std::shared_ptr<Sprite> Sprite::FromTexture(std::shared_ptr<Texture> texture, glm::vec4 border) {
  auto sprite = std::make_shared<Sprite>();
  sprite->texture = std::move(texture);
  sprite->border = border;
  return sprite;
}

std::shared_ptr<Sprite> Sprite::FromRegion(std::shared_ptr<Texture> texture, int x, int y, int width, int height) {
  auto sprite = std::make_shared<Sprite>();
  // Without a usable texture size the division is skipped and uvRect keeps its full 0..1 default.
  if (texture && texture->Width() > 0 && texture->Height() > 0) {
    float w = static_cast<float>(texture->Width()), h = static_cast<float>(texture->Height());
    // For x = 64 and width = 32 in a 256 wide texture, u runs from 0.25 to 0.375.
    sprite->uvRect = {x / w, y / h, (x + width) / w, (y + height) / h};
  }
  sprite->texture = std::move(texture);
  return sprite;
}

glm::vec2 Sprite::PixelSize() const {
  if (!texture) return glm::vec2(0.0f);
  return {(uvRect.z - uvRect.x) * texture->Width(), (uvRect.w - uvRect.y) * texture->Height()};
}

}  // namespace Engine::UI
