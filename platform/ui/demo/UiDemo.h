#pragma once
// A portrait interface over the render demo: coin counter, level progress, a radial timer
// gauge, a title, a play button, a dimmed (not interactable) button, an e-mail field, an
// amount drop-down and a line of Arabic, Hindi and Thai text. The tests screenshot it and the
// demo scene shows it over the spinning tower.

#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"

namespace Engine::UI::Demo {

struct Objects {
  Canvas* canvas = nullptr;
  Text* title = nullptr;
  Text* coinLabel = nullptr;
  Image* progressFill = nullptr;
  Image* timerFill = nullptr;
  Text* timerLabel = nullptr;
  Button* playButton = nullptr;
  Button* disabledButton = nullptr;
  InputField* emailField = nullptr;
  Dropdown* amountDropdown = nullptr;
  Text* languagesLabel = nullptr;
};

// Builds the canvas into the scene being built (or the active scene). The timer gauge runs
// down on game time and refills; the play button counts its clicks in the title.
Objects BuildUiDemo();

}  // namespace Engine::UI::Demo
