#pragma once
// The sound-effects switch of the settings window: full sound volume or none, mirrored into the
// app layer's game-sound mute switch.

#include <glm/glm.hpp>

#include "platform/runtime/Component.h"
#include "platform/ui/Image.h"
#include "platform/ui/Sprite.h"

namespace GamePorts {
class GameSoundStatus;
}  // namespace GamePorts

class SoundToggleButton : public Engine::Component {
 public:
  // Found when the button wakes; absent in a game scene without the app layer.
  GamePorts::GameSoundStatus* mySoundController = nullptr;
  Engine::UI::Image* graphic = nullptr;
  Engine::UI::SpritePtr audioOnIcon;
  Engine::UI::SpritePtr audioOffIcon;
  glm::vec4 activeColor{1.0f};
  glm::vec4 disableColor{1.0f};

  bool IsActive() const { return isActive; }
  void SwitchState();

  void Awake() override;
  void Start() override;

 private:
  void SetGameSoundStatus(bool muted);
  bool isActive = true;
};
