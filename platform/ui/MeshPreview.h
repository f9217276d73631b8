#pragma once
// A 3D mesh drawn inside an interface rect: the shop's turning previews of ball skins. The mesh
// is lit with its material's colour, emission, highlight and rim as a small product shot (a
// light from the upper left, the camera slightly above), scaled to fit the rect, and drawn in
// the canvas's hierarchy order like any other graphic, so a page opened over it covers it.
//
// Only the model turns: `orientation` is the model's rotation inside the preview (the rect stays
// upright); Turn() spins it about the preview's own downward axis, as a turntable does.

#include <memory>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/ui/Graphic.h"

namespace Engine {
class Mesh;
class Material;
}  // namespace Engine

namespace Engine::UI {

class MeshPreview : public Graphic {
 public:
  static constexpr float VIEW_TILT_DEGREES = 18.0f;  // the camera looks down at the model this much
  static constexpr float FILL = 0.86f;               // of the rect's smaller side taken by the model

  std::shared_ptr<Engine::Mesh> mesh;
  std::shared_ptr<Engine::Material> material;
  glm::quat orientation{1.0f, 0.0f, 0.0f, 0.0f};

  void SetMesh(std::shared_ptr<Engine::Mesh> value) { mesh = std::move(value); }
  void SetMaterial(std::shared_ptr<Engine::Material> value) { material = std::move(value); }
  // Turns the model by `degrees` about its own downward axis.
  void Turn(float degrees);

  void Populate(UiMesh& out, const GraphicContext& context) override;
  MeshPreview() { raycastTarget = false; }
};

}  // namespace Engine::UI
