#pragma once
// The game scene's shop panel: the watch-a-video offer, two tabs (ball skins, smash effects)
// with a slot per item, each tab's inspect screen, and the effect player on the ball. Built
// into the economy's canvas by the economy's panels (GameEconomyPanels).

namespace Engine {
class GameObject;
class Transform;
namespace UI {
class Canvas;
class Text;
}  // namespace UI
}  // namespace Engine

namespace App::Shop {

struct ShopParts {
  Engine::GameObject* holder = nullptr;
  Engine::GameObject* skins = nullptr;       // the skin tab
  Engine::GameObject* explosions = nullptr;  // the smash-effect tab
};

// `balance` is the HUD's coin label, which the shop's balance pill mirrors.
ShopParts BuildShop(Engine::UI::Canvas& canvas, const Engine::UI::Text* balance);

}  // namespace App::Shop
