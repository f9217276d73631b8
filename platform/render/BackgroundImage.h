#pragma once
// A full-screen image behind the world (the level's gradient). While enabled it is the
// renderer's background: stretched over the screen and sampled at texel centres, so a 1 x 9
// gradient shows its row 0 on the bottom pixel row and row 8 on the top one, smooth between.

#include <memory>

#include <glm/glm.hpp>

#include "platform/render/Texture.h"
#include "platform/runtime/Component.h"

namespace Engine {

class BackgroundImage : public Component {
 public:
  void SetTexture(std::shared_ptr<Texture> value);
  const std::shared_ptr<Texture>& GetTexture() const { return texture; }
  void SetColor(const glm::vec4& value);  // tint
  const glm::vec4& Color() const { return tint; }

  void OnEnable() override;
  void OnDisable() override;

 private:
  std::shared_ptr<Texture> texture;
  glm::vec4 tint{1.0f};
};

}  // namespace Engine
