#pragma once
// The template's audio service: music and one-shot sounds at the volumes the player chose
// (the settings "music" and "sound"), on a small set of reusable sources.
//
//   Corvane::AudioController::PlaySound(settings->playerHitAudioClip, Corvane::AudioType::Sound, 0.5f);
//
// One instance lives for the whole run: the first controller keeps itself across scene loads
// and later duplicates remove themselves. At every scene change every playing source stops and
// is forgotten, so each level starts its own music. Without an instance (a scene built without
// one, a test) the static operations play nothing; the volume accessors still work.

#include <memory>
#include <vector>

#include "gameplay/AudioSettings.h"
#include "platform/audio/AudioSource.h"
#include "platform/runtime/Component.h"
#include "platform/runtime/Event.h"
#include "platform/runtime/SingleInstance.h"

namespace Corvane {

class AudioController : public Engine::Component {
 public:
  static constexpr int AUDIO_SOURCES_AMOUNT = 4;

  static inline Engine::SingleInstance<AudioController> instance;

  // Authored. Shared with the other users of the asset.
  std::shared_ptr<AudioSettings> audioSettings;

  // Loops a clip drawn uniformly from musicAudioClips at the stored music volume.
  static void PlayRandomMusic();
  // Plays the clip once (non-spatial) at the stored volume of its type x volumePercentage.
  static void PlaySound(const AudioClipPtr& clip, AudioType type, float volumePercentage);
  static void PlaySound(const AudioClipPtr& clip, AudioType type, float volumePercentage, float pitch);
  // Store the setting and apply it at once to every playing source of that kind.
  static void SetMusicVolume(float volume);
  static void SetSoundVolume(float volume);
  static float GetMusicVolume();
  static float GetSoundVolume();

  // ---- inspection (tests, diagnostics) ----
  const std::vector<std::unique_ptr<Engine::Audio::AudioSource>>& Sources() const { return sources; }
  const std::vector<Engine::Audio::AudioSource*>& ActiveMusic() const { return activeMusic; }
  const std::vector<Engine::Audio::AudioSource*>& ActiveSounds() const { return activeSounds; }

  void Awake() override;
  void OnDestroy() override;

 private:
  Engine::Audio::AudioSource* FreeSource();
  Engine::Audio::AudioSource* Play(const AudioClipPtr& clip, AudioType type, float volumePercentage, float pitch);
  void StopEverything();

  std::vector<std::unique_ptr<Engine::Audio::AudioSource>> sources;
  std::vector<Engine::Audio::AudioSource*> activeMusic;
  std::vector<Engine::Audio::AudioSource*> activeSounds;
  Engine::EventSubscription sceneChanged;
  bool ready = false;
};

}  // namespace Corvane
