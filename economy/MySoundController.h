#pragma once
// The app layer's short sound effects (coins collected, revive, coins multiplied, button
// click), played as overlapping one-shots on one source of its own, each optionally after a
// delay in game time; and the switch that mutes game sounds ("GameSoundStatusKey", true =
// muted), which the settings' sound toggle writes and the smash effects obey. The mute state is
// read at the moment each effect starts.

#include <memory>
#include <string>
#include <vector>

#include "gameplay/GamePorts.h"
#include "platform/audio/AudioSource.h"
#include "platform/runtime/Component.h"
#include "platform/runtime/SingleInstance.h"

namespace Engine::Audio {
class AudioClip;
}

class MySoundController : public Engine::Component, public GamePorts::GameSoundStatus {
 public:
  static constexpr const char* GAME_SOUND_STATUS_KEY = "GameSoundStatusKey";

  static inline Engine::SingleInstance<MySoundController> instance;

  std::shared_ptr<const Engine::Audio::AudioClip> CoinsCollectSoundFX;
  std::shared_ptr<const Engine::Audio::AudioClip> ReviveSoundFX;
  std::shared_ptr<const Engine::Audio::AudioClip> CoinsMultipliedSoundFX;
  std::shared_ptr<const Engine::Audio::AudioClip> ButtonClickSoundFX;

  static bool GetGameSoundStatus();
  static void SetGameSoundStatus(bool setStatus);
  // The settings window's sound switch.
  void SetGameSoundMuted(bool muted) override { SetGameSoundStatus(muted); }

  void PlayCoinsCollectSoundFX(float Delay_Sec);
  void PlayReviveSoundFX(float Delay_Sec);
  void PlayCoinsMultipliedSoundFX(float Delay_Sec);
  void PlayButtonClickSoundFX();

  // Every effect started so far, in order: what a test or a log of the session checks.
  struct PlayedEffect {
    std::string clip;
    bool muted = false;
    double gameTime = 0.0;
  };
  const std::vector<PlayedEffect>& PlayedEffects() const { return played; }

  Engine::Audio::AudioSource& audioSource() { return source; }

  void Awake() override;
  void OnDestroy() override;

 private:
  Engine::Routine DelayedPlay(std::shared_ptr<const Engine::Audio::AudioClip> clip, float delaySeconds,
                              std::string name);
  void PlayNow(const std::shared_ptr<const Engine::Audio::AudioClip>& clip, const std::string& name);

  Engine::Audio::AudioSource source;
  std::vector<PlayedEffect> played;
};
