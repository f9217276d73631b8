#pragma once
// A ribbon behind a moving object: points dropped as it moves (game time), kept for
// settings.time seconds, drawn as one camera-facing strip with a width curve and a colour
// gradient from the head (the object) to the tail.

#include <memory>

#include "platform/render/Renderer.h"
#include "platform/render/Texture.h"
#include "platform/render/TrailPath.h"
#include "platform/runtime/Component.h"

namespace Engine {

class TrailRenderer : public Component, public CustomDrawable {
 public:
  TrailSettings& Settings() { return path.settings; }
  void SetColorGradient(const Gradient& gradient) { path.settings.colorGradient = gradient; }
  void SetEmitting(bool emitting) { path.settings.emitting = emitting; }
  void SetTexture(std::shared_ptr<Texture> value) { texture = std::move(value); }
  void Clear() { path.Clear(); }
  int PointCount() const { return path.PointCount(); }

  void OnEnable() override;
  void OnDisable() override;
  void LateUpdate() override;

  void Draw(const FrameInfo& frame) override;
  glm::vec3 SortPosition() const override;
  int RenderLayer() const override;

 private:
  TrailPath path;
  std::shared_ptr<Texture> texture;
  std::vector<ColoredVertex> scratch;
};

}  // namespace Engine
