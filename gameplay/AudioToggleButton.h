#pragma once
// One switch for both music and sounds, cycling through three states:
// sounds on -> music off -> all off -> sounds on.

#include <glm/glm.hpp>

#include "platform/runtime/Component.h"
#include "platform/ui/Image.h"
#include "platform/ui/Sprite.h"

class AudioToggleButton : public Engine::Component {
 public:
  enum class State { SoundsOn = 0, MusicOff = 1, AudioOff = 2 };

  Engine::UI::Image* graphic = nullptr;
  Engine::UI::SpritePtr soundsOnIcon;
  Engine::UI::SpritePtr musicOffIcon;
  Engine::UI::SpritePtr audioOffIcon;
  glm::vec4 activeColor{1.0f};
  glm::vec4 disableColor{1.0f};

  State GetState() const { return state; }
  void SwitchState();

  void Start() override;

 private:
  void Show(const Engine::UI::SpritePtr& icon, const glm::vec4& tint);
  State state = State::SoundsOn;
};
