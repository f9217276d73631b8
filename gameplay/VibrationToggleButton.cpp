#include "gameplay/VibrationToggleButton.h"

#include "shell/GameSettingsPrefs.h"

void VibrationToggleButton::Start() {
  isActive = Corvane::GameSettingsPrefs::Get<bool>("vibration");
  Tint();
}

void VibrationToggleButton::SwitchState() {
  isActive = !isActive;
  Tint();
  Corvane::GameSettingsPrefs::Set("vibration", isActive);
}

void VibrationToggleButton::Tint() {
  if (graphic) graphic->color = isActive ? activeColor : disableColor;
}
