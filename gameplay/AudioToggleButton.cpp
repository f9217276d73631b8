/*
 * Reads the two stored volumes into one of three states at start without writing them back, then
 * steps the state, icon and volumes together on each switch.
 */
#include "gameplay/AudioToggleButton.h"

#include "gameplay/AudioController.h"

using Corvane::AudioController;

void AudioToggleButton::Start() {
  // Exact comparison: anything below full counts as off here, so music 0.5 with sound 1.0 starts
  // as MusicOff.
  if (AudioController::GetMusicVolume() == 1.0f) {
    state = State::SoundsOn;
    Show(soundsOnIcon, activeColor);
  } else if (AudioController::GetSoundVolume() == 1.0f) {
    state = State::MusicOff;
    Show(musicOffIcon, activeColor);
  } else {
    state = State::AudioOff;
    Show(audioOffIcon, disableColor);
  }
}

void AudioToggleButton::SwitchState() {
  switch (state) {
    case State::SoundsOn:
      state = State::MusicOff;
      Show(musicOffIcon, activeColor);
      AudioController::SetMusicVolume(0.0f);
      break;
    case State::MusicOff:
      state = State::AudioOff;
      Show(audioOffIcon, disableColor);
      // Music is left alone because the step from SoundsOn to MusicOff has already zeroed it.
      AudioController::SetSoundVolume(0.0f);
      break;
    case State::AudioOff:
      state = State::SoundsOn;
      Show(soundsOnIcon, activeColor);
      AudioController::SetMusicVolume(1.0f);
      AudioController::SetSoundVolume(1.0f);
      break;
  }
}

void AudioToggleButton::Show(const Engine::UI::SpritePtr& icon, const glm::vec4& tint) {
  if (!graphic) return;
  graphic->sprite = icon;
  graphic->color = tint;
}
