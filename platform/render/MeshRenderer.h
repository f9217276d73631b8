#pragma once
// Draws a mesh with a material at its object's placement, on its object's layer. Registered with
// the Renderer while enabled and active; renderers sharing mesh and material batch into one
// instanced draw.
//
// Per-renderer tint: SetPropertyBlock shares the block (not a copy): every renderer handed the
// same block changes with it, so a renderer that must keep its tint needs a block of its own.

#include <memory>

#include "platform/render/Renderer.h"
#include "platform/runtime/Component.h"

namespace Engine {

class MeshRenderer : public Component, public MeshDrawable {
 public:
  MeshRenderer() = default;
  MeshRenderer(std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> material) {
    this->mesh = std::move(mesh);
    this->material = std::move(material);
  }

  const std::shared_ptr<Mesh>& GetMesh() const { return mesh; }
  void SetMesh(std::shared_ptr<Mesh> value) { mesh = std::move(value); }
  const std::shared_ptr<Material>& GetMaterial() const { return material; }
  void SetMaterial(std::shared_ptr<Material> value) { material = std::move(value); }

  bool HasPropertyBlock() const { return propertyBlock != nullptr; }
  // Null clears the override: the material's own colour shows again.
  void SetPropertyBlock(std::shared_ptr<PropertyBlock> block) { propertyBlock = std::move(block); }
  const std::shared_ptr<PropertyBlock>& GetPropertyBlock() const { return propertyBlock; }
  // Copies the current overrides into `out` (empty when there are none).
  void GetPropertyBlock(PropertyBlock& out) const { out = propertyBlock ? *propertyBlock : PropertyBlock{}; }

  glm::mat4 WorldMatrix() const override;
  int RenderLayer() const override;

  void OnEnable() override { Renderer::Of(runtime()).Register(static_cast<MeshDrawable*>(this)); }
  void OnDisable() override { Renderer::Of(runtime()).Unregister(static_cast<MeshDrawable*>(this)); }
};

}  // namespace Engine
