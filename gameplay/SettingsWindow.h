#pragma once
// The in-game settings panel (music, sounds, audio, vibration toggles).

#include "platform/runtime/GameObject.h"
#include "platform/runtime/Component.h"

class SettingsWindow : public Engine::Component {
 public:
  Engine::GameObject* panel = nullptr;

  bool IsOpened() const { return isOpened; }
  // Opens (true) or closes the panel; bound to the settings and close buttons.
  void SetState(bool state);

 private:
  bool isOpened = false;
};
