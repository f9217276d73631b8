/*
 * Sends its texture and tint to the renderer's background on enabling; the setters do so only
 * while enabled, otherwise the value waits for OnEnable.
 */
#include "platform/render/BackgroundImage.h"

#include "platform/render/Renderer.h"

namespace Engine {

void BackgroundImage::SetTexture(std::shared_ptr<Texture> value) {
  texture = std::move(value);
  if (IsActiveAndEnabled()) Renderer::Of(runtime()).SetBackground(texture, tint);
}

void BackgroundImage::SetColor(const glm::vec4& value) {
  tint = value;
  if (IsActiveAndEnabled()) Renderer::Of(runtime()).SetBackground(texture, tint);
}

void BackgroundImage::OnEnable() { Renderer::Of(runtime()).SetBackground(texture, tint); }

// Clears the background only while it still holds this texture, so a different one set since then
// stays.
void BackgroundImage::OnDisable() {
  if (Renderer::Of(runtime()).Background() == texture) Renderer::Of(runtime()).SetBackground(nullptr);
}

}  // namespace Engine
