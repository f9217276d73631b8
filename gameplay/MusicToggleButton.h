#pragma once
// The music switch of the settings window: full music volume or none.

#include <glm/glm.hpp>

#include "platform/runtime/Component.h"
#include "platform/ui/Image.h"
#include "platform/ui/Sprite.h"

class MusicToggleButton : public Engine::Component {
 public:
  Engine::UI::Image* graphic = nullptr;
  Engine::UI::SpritePtr musicOnIcon;
  Engine::UI::SpritePtr musicOffIcon;
  glm::vec4 activeColor{1.0f};
  glm::vec4 disableColor{1.0f};

  bool IsActive() const { return isActive; }
  // Bound to the control's tap.
  void SwitchState();

  void Start() override;

 private:
  bool isActive = true;
};
