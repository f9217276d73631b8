#include "gameplay/MusicToggleButton.h"

#include "gameplay/AudioController.h"

void MusicToggleButton::Start() {
  // Only full volume counts as on: any other stored value starts the switch off.
  isActive = Corvane::AudioController::GetMusicVolume() == 1.0f;
  if (graphic) graphic->color = isActive ? activeColor : disableColor;
}

void MusicToggleButton::SwitchState() {
  isActive = !isActive;
  if (graphic) {
    graphic->sprite = isActive ? musicOnIcon : musicOffIcon;
    graphic->color = isActive ? activeColor : disableColor;
  }
  Corvane::AudioController::SetMusicVolume(isActive ? 1.0f : 0.0f);
}
