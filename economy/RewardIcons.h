#pragma once
// Painted icons of the reward pages (no art files): coins, gems, a heart, an energy bolt, a
// banknote and confetti pieces, drawn with anti-aliased edges into small RGBA sprites. Each is
// made once and shared.

#include <glm/glm.hpp>

#include "platform/ui/Sprite.h"

namespace RewardIcons {

Engine::UI::SpritePtr Coin();
Engine::UI::SpritePtr Gem(glm::vec4 color);
Engine::UI::SpritePtr Heart();
Engine::UI::SpritePtr Energy();
Engine::UI::SpritePtr Money();
Engine::UI::SpritePtr Star();
// A white wheel wedge of `degrees`, centred on the left direction (9 o'clock), for tinted
// wheel pieces; and a downward pointer triangle.
Engine::UI::SpritePtr Wedge(float degrees);
Engine::UI::SpritePtr Pointer();

}  // namespace RewardIcons
