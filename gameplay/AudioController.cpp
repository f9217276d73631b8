/*
 * Plays music and sounds through a pool of audio sources that the controller owns. A play call
 * takes an idle source, resets it, sets its volume from the stored setting and files a plain
 * pointer to it in the music or sound list. The volume setters and the stop at a scene change walk
 * those lists. The static play calls go through the one instance and do nothing until its Awake
 * has run to the end with settings present.
 */
#include "gameplay/AudioController.h"

#include <algorithm>

#include "platform/runtime/GameObject.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Random.h"
#include "platform/runtime/Runtime.h"
#include "services/GameSettingsPrefs.h"

namespace Corvane {


namespace {
constexpr const char* MUSIC_KEY = "music";
constexpr const char* SOUND_KEY = "sound";

void Forget(std::vector<Engine::Audio::AudioSource*>& list, Engine::Audio::AudioSource* source) {
  std::erase(list, source);
}
}  // namespace

void AudioController::Awake() {
  if (instance && instance != this) {
    // The first controller keeps serving the whole run; a scene's own copy steps aside.
    Engine::GameObject::Destroy(this);
    return;
  }
  instance.Set(this);
  if (!audioSettings) {
    Engine::Log::Error("[AudioController]: Audio Settings is NULL!");
    return;
  }
  if (!transform().Parent()) Engine::GameObject::DontDestroyOnLoad(&gameObject());
  sources.reserve(AUDIO_SOURCES_AMOUNT);
  for (int i = 0; i < AUDIO_SOURCES_AMOUNT; ++i) sources.push_back(std::make_unique<Engine::Audio::AudioSource>());
  // Every scene change silences what played and forgets it, so a new level draws its own music.
  sceneChanged = Engine::EventSubscription(Engine::Runtime::Current().activeSceneChanged,
                                           [this](const Engine::SceneInfo&, const Engine::SceneInfo&) {
                                             StopEverything();
                                           });
  // Set last: the play calls test it before they dereference audioSettings, so a controller that
  // returned early above stays silent.
  ready = true;
}

void AudioController::OnDestroy() {
  // The handler captures this, so the subscription is dropped before the object goes.
  sceneChanged.Reset();
  StopEverything();
  instance.Leave(this);
}

void AudioController::StopEverything() {
  for (Engine::Audio::AudioSource* source : activeMusic) {
    source->Stop();
    source->SetClip(nullptr);
  }
  for (Engine::Audio::AudioSource* source : activeSounds) {
    source->Stop();
    source->SetClip(nullptr);
  }
  // Only the lists are emptied; the sources stay in the pool for the next play.
  activeMusic.clear();
  activeSounds.clear();
}

Engine::Audio::AudioSource* AudioController::FreeSource() {
  for (auto& source : sources)
    if (!source->IsPlaying()) return source.get();
  // With all four busy a fifth is added and kept, so the pool grows to the largest overlap so far.
  // unique_ptr keeps each source at its address when the vector reallocates, so the pointers in
  // the active lists stay valid.
  sources.push_back(std::make_unique<Engine::Audio::AudioSource>());
  return sources.back().get();
}

Engine::Audio::AudioSource* AudioController::Play(const AudioClipPtr& clip, AudioType type, float volumePercentage,
                                                  float pitch) {
  Engine::Audio::AudioSource* source = FreeSource();
  const bool music = type == AudioType::Music;
  // Reset whatever the source did before: it is a plain non-spatial 2D voice now.
  source->Stop();
  source->SetClip(nullptr);
  // A stored volume of 0.8 and a percentage of 0.5 give 0.4.
  source->SetVolume((music ? GetMusicVolume() : GetSoundVolume()) * volumePercentage);
  source->SetPitch(1.0f);
  source->SetMute(false);
  source->SetLoop(music);
  // Checked after the reset, so the caller gets back a stopped source that no longer holds its
  // earlier clip.
  if (!clip) {
    Engine::Log::Error("[AudioController]: Audio clip is null");
    return source;
  }
  source->SetPitch(pitch);
  source->SetClip(clip);
  source->Play();
  // A reused source belongs to one list only, so a volume change reaches the right kind.
  Forget(music ? activeSounds : activeMusic, source);
  auto& active = music ? activeMusic : activeSounds;
  // A finished sound stays listed until its source is reused for music or the scene changes, so
  // the same pointer may already be here.
  if (std::find(active.begin(), active.end(), source) == active.end()) active.push_back(source);
  return source;
}

void AudioController::PlayRandomMusic() {
  if (!instance || !instance->ready || !instance->audioSettings->isMusicEnabled) return;
  const auto& clips = instance->audioSettings->musicAudioClips;
  if (clips.empty()) {
    // An empty list goes through Play so that it logs the same error as a missing clip.
    instance->Play(nullptr, AudioType::Music, 1.0f, 1.0f);
    return;
  }
  const int index = Engine::Random::Range(0, static_cast<int>(clips.size()));
  instance->Play(clips[static_cast<std::size_t>(index)], AudioType::Music, 1.0f, 1.0f);
}

void AudioController::PlaySound(const AudioClipPtr& clip, AudioType type, float volumePercentage) {
  PlaySound(clip, type, volumePercentage, 1.0f);
}

void AudioController::PlaySound(const AudioClipPtr& clip, AudioType type, float volumePercentage, float pitch) {
  if (!instance || !instance->ready || !instance->audioSettings->isAudioEnabled) return;
  instance->Play(clip, type, volumePercentage, pitch);
}

void AudioController::SetMusicVolume(float volume) {
  // Stored before the instance check, so the choice is kept even with no controller alive; later
  // plays read it back.
  GameSettingsPrefs::Set(MUSIC_KEY, volume);
  if (!instance) return;
  for (Engine::Audio::AudioSource* source : instance->activeMusic) source->SetVolume(volume);
}

void AudioController::SetSoundVolume(float volume) {
  GameSettingsPrefs::Set(SOUND_KEY, volume);
  if (!instance) return;
  for (Engine::Audio::AudioSource* source : instance->activeSounds) source->SetVolume(volume);
}

float AudioController::GetMusicVolume() { return GameSettingsPrefs::Get<float>(MUSIC_KEY); }

float AudioController::GetSoundVolume() { return GameSettingsPrefs::Get<float>(SOUND_KEY); }

}  // namespace Corvane
