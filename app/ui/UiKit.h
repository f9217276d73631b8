#pragma once
// The interface kit of a runtime: the theme in force, the shapes every page is drawn with
// (nine-sliced rounded rectangles, discs, rings, soft shadows) and the icon atlas. It is a
// service of the runtime, so it lives as long as the runtime and a test's runtime starts from
// the default theme. Shapes and icons are made on first use; SetTheme takes those of the new
// theme for the pages built after it (pages already built keep what they were built with).
// What a theme paints is shared by every runtime of the process (the level checker and the
// benchmarks make one runtime per level), so each theme's atlas is painted once per process.
//
// Pages reach it through the free functions of Builders.h; UiKit::Current() is the current
// runtime's kit.

#include <memory>

#include "app/ui/IconAtlas.h"
#include "app/ui/Theme.h"
#include "platform/ui/Sprite.h"

namespace Engine {
class Runtime;
}

namespace Kit {

struct Shapes {
  Engine::UI::SpritePtr button;  // raised rounded rectangle (button style's radius)
  Engine::UI::SpritePtr card;    // flat rounded rectangle (card style's radius)
  Engine::UI::SpritePtr pill;    // flat rounded rectangle (pill style's radius)
  Engine::UI::SpritePtr shadow;  // the card's soft shadow
  Engine::UI::SpritePtr circle;  // a disc
  Engine::UI::SpritePtr ring;    // an annulus for round gauges
};

class UiKit {
 public:
  explicit UiKit(Engine::Runtime& runtime);

  // The kit of Engine::Runtime::Current().
  static UiKit& Current();

  const Theme& GetTheme() const { return theme; }
  void SetTheme(Theme replacement);

  const Shapes& GetShapes();
  const IconAtlas& Icons();

 private:
  Theme theme;
  std::shared_ptr<const Shapes> shapes;
  std::shared_ptr<const IconAtlas> atlas;
};

}  // namespace Kit
