#pragma once
// Tints the play HUD's accents with the level's colour preset once the session has chosen it,
// then stops: the bar, the current-level disc and the like take the tower's colours.

#include <vector>

#include "platform/runtime/Component.h"

namespace Engine::UI {
class Image;
}

class LevelAccentTint : public Engine::Component {
 public:
  std::vector<Engine::UI::Image*> accents;      // take the preset's start colour
  std::vector<Engine::UI::Image*> deepAccents;  // take the preset's end colour
  void Update() override;
};
