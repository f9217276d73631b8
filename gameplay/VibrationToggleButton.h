#pragma once
// The vibration switch of the settings window (the setting "vibration").

#include <glm/glm.hpp>

#include "platform/runtime/Component.h"
#include "platform/ui/Image.h"

class VibrationToggleButton : public Engine::Component {
 public:
  Engine::UI::Image* graphic = nullptr;
  glm::vec4 activeColor{1.0f};
  glm::vec4 disableColor{1.0f};

  bool IsActive() const { return isActive; }
  void SwitchState();

  void Start() override;

 private:
  void Tint();
  bool isActive = true;
};
