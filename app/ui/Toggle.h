#pragma once
// Shows a switch's state where the player looks: the switch's button turns the theme's "on"
// colour or a muted grey, and a label beside it reads the word for on or off. It reads the state from the
// switch every frame, so whatever changes the setting (a tap, another switch that mutes all
// audio, the stored preference at start) shows at once.

#include <functional>

#include <glm/glm.hpp>

#include "platform/runtime/Component.h"

namespace Engine::UI {
class Image;
class Text;
}  // namespace Engine::UI

namespace Kit {

class ToggleState : public Engine::Component {
 public:
  std::function<bool()> isOn;
  // A switch of more than two states names its own state by a word key (null: the words of
  // "settings.on" or "settings.off").
  std::function<const char*()> word;
  Engine::UI::Image* button = nullptr;
  Engine::UI::Text* label = nullptr;
  glm::vec4 onColor{1.0f};
  glm::vec4 offColor{0.5f, 0.5f, 0.5f, 1.0f};
  glm::vec4 onText{1.0f};
  glm::vec4 offText{0.5f, 0.5f, 0.5f, 1.0f};

  void Sync();
  void Start() override { Sync(); }
  void LateUpdate() override { Sync(); }
};

}  // namespace Kit
