/*
 * Switches sound effects on and off. Start takes the initial state from the current volume, and
 * each press flips it, updates the icon and passes it to the volume and the mute switch.
 */
#include "gameplay/SoundToggleButton.h"

#include "gameplay/AudioController.h"
#include "gameplay/GamePorts.h"
#include "platform/runtime/Runtime.h"

void SoundToggleButton::Awake() {
  if (!mySoundController) mySoundController = GamePorts::Find<GamePorts::GameSoundStatus>(true);
}

void SoundToggleButton::Start() {
  // Only exactly full volume counts as on: 0.5 shows as off, and the next press sets 1.
  isActive = Corvane::AudioController::GetSoundVolume() == 1.0f;
  if (!graphic) return;
  graphic->sprite = isActive ? audioOnIcon : audioOffIcon;
  graphic->color = isActive ? activeColor : disableColor;
}

void SoundToggleButton::SwitchState() {
  isActive = !isActive;
  if (graphic) {
    graphic->sprite = isActive ? audioOnIcon : audioOffIcon;
    graphic->color = isActive ? activeColor : disableColor;
  }
  Corvane::AudioController::SetSoundVolume(isActive ? 1.0f : 0.0f);
  SetGameSoundStatus(!isActive);
}

void SoundToggleButton::SetGameSoundStatus(bool muted) {
  // The app layer's effects keep their own mute switch; without the app layer there is none.
  if (mySoundController) mySoundController->SetGameSoundMuted(muted);
}
