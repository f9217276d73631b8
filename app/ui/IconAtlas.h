#pragma once
// Every kit icon, painted once and packed into one texture; each icon is a sprite over its
// region. The kit keeps one atlas per runtime (UiKit), made when the first page asks for an
// icon and again only when the theme changes, so scenes never paint and pages share one
// texture (fewer binds when the interface draws).

#include <array>
#include <memory>

#include "app/ui/IconPainter.h"
#include "platform/ui/Sprite.h"

namespace Kit {

class IconAtlas {
 public:
  // Clear pixels around every icon, so bilinear sampling at an edge never picks up a
  // neighbour.
  static constexpr int PADDING = 4;
  static constexpr int WIDTH = 1024;

  explicit IconAtlas(const Palette& palette);

  const Engine::UI::SpritePtr& Get(IconId id) const { return sprites[static_cast<std::size_t>(id)]; }
  const std::shared_ptr<Engine::Texture>& AtlasTexture() const { return texture; }

 private:
  std::shared_ptr<Engine::Texture> texture;
  std::array<Engine::UI::SpritePtr, ICON_COUNT> sprites;
};

}  // namespace Kit
