#pragma once
// A ball skin sold in the shop: an authored record (content/shop/skins.json). Its id forms the
// skin's preference keys and is the backend's catalogue item id; its category is its price
// group (each skin bought in it raises the price of the others by half their base price).

#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "platform/render/Gradient.h"
#include "platform/ui/Sprite.h"

namespace Engine {
class Mesh;
class Material;
}  // namespace Engine

struct Skin {
  std::string skinName;      // shown on the inspect screen
  std::string skinId;        // unique; what "selected" stores
  std::string skinCategory;  // price group
  int skinCost = 0;          // base price in coins
  Engine::UI::SpritePtr skinSprite;  // carried with the record; nothing reads it
  std::shared_ptr<Engine::Mesh> skinMesh;          // the ball's body shape
  std::shared_ptr<Engine::Material> skinMaterial;  // the ball's body and fragment material
  glm::vec4 skinColor{1.0f};                       // carried with the record; nothing reads it
  Engine::Gradient skinTrailGradientColor;         // the trail particles' colour over their lifetime
  bool isDefaultSkin = false;                      // granted free on first start
};
