#pragma once
// A material: which built-in shading to use, a base colour, an optional texture and emission.
// Materials are shared (std::shared_ptr) by every renderer that uses them; per-renderer tints
// go through a PropertyBlock instead of copies, which also keeps renderers of one material
// batchable into one instanced draw.

#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "platform/render/Texture.h"

namespace Engine {

enum class ShadingModel {
  Lit,    // directional light + sky/ground ambient + half-lambert wrap + rim + soft highlight
  Unlit,  // colour x texture as it is
};

enum class BlendMode { Opaque, Alpha, Additive };

class Material {
 public:
  Material() = default;
  Material(std::string name, glm::vec4 color, ShadingModel shading = ShadingModel::Lit)
      : name(std::move(name)), color(color), shading(shading) {}

  std::string name;
  glm::vec4 color{1.0f};               // "_Color" unless a renderer's PropertyBlock overrides it
  std::shared_ptr<Texture> texture;    // null: plain white
  glm::vec3 emission{0.0f};            // added after lighting (glowing parts)
  ShadingModel shading = ShadingModel::Lit;
  BlendMode blend = BlendMode::Opaque;
  float rimStrength = 0.35f;           // bright edge that separates the tower from the background
  float specularStrength = 0.25f;
  float specularPower = 24.0f;
  bool doubleSided = false;
};

}  // namespace Engine
