#pragma once
// Procedural sprites for a casual-game look without art files: white shapes with soft
// (anti-aliased) edges that images tint to any colour. Rounded rectangles are nine-sliced,
// so one sprite serves buttons, panels and fields of any size.

#include "platform/ui/Sprite.h"

namespace Engine::UI::SpriteFactory {

enum class Shading {
  Flat,    // plain white
  Raised,  // lighter top, a darker "lip" along the bottom edge (a pressable button)
};

// A rounded rectangle of corner radius `radius` texture pixels; border = radius + 4.
SpritePtr RoundedRect(int radius, Shading shading = Shading::Flat);
// A filled disc.
SpritePtr Circle(int diameter);
// A ring (annulus) of the given thickness, for round gauges.
SpritePtr Ring(int diameter, int thickness);
// A blurred rounded rectangle in black-with-alpha for drop shadows (nine-sliced).
SpritePtr SoftShadow(int radius, int blur);

}  // namespace Engine::UI::SpriteFactory
