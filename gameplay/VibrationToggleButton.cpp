/*
 * Reads the saved vibration setting at start, then flips, tints and stores it on each switch;
 * without a graphic nothing is tinted.
 */
#include "gameplay/VibrationToggleButton.h"

#include "services/GameSettingsPrefs.h"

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
