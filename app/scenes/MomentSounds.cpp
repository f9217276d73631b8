#include "app/scenes/MomentSounds.h"

#include <array>
#include <string>

#include "economy/MySoundController.h"
#include "gameplay/AudioController.h"
#include "gameplay/AudioSettings.h"
#include "gameplay/Vibration.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioDevice.h"
#include "platform/runtime/Content.h"
#include "services/GameSettingsPrefs.h"
#include "services/Multilanguage.h"

namespace MomentSounds {
namespace {

struct Entry {
  const char* file;
  float volume;
  int vibrationMs;
};

// In Moment order.
constexpr std::array<Entry, 4> ENTRIES{{
    {"combo_full.wav", 0.9f, 45},
    {"combo_smash.wav", 0.75f, 12},
    {"finish_land.wav", 1.0f, 60},
    {"coin_land.wav", 0.45f, 0},  // many in a row: a buzz each would be too much
}};

const Entry& EntryOf(Moment moment) { return ENTRIES[static_cast<std::size_t>(moment)]; }

// Clips decode into the open device, so they are loaded again when the device changes (a test
// that opens its own); one set per process, like the scene's other shipped sounds.
const std::array<AudioClipPtr, 4>& Clips() {
  static std::array<AudioClipPtr, 4> clips;
  static const Engine::Audio::AudioDevice* loadedWith = nullptr;
  static bool loaded = false;
  if (loaded && loadedWith == Engine::Audio::AudioDevice::Current()) return clips;
  for (std::size_t i = 0; i < ENTRIES.size(); ++i)
    clips[i] = Engine::Audio::AudioClip::Load(Engine::Content::Path(std::string("sounds/") + ENTRIES[i].file).string());
  loadedWith = Engine::Audio::AudioDevice::Current();
  loaded = true;
  return clips;
}

}  // namespace

int VibrationOf(Moment moment) { return EntryOf(moment).vibrationMs; }

std::shared_ptr<const Engine::Audio::AudioClip> Clip(Moment moment) {
  return Clips()[static_cast<std::size_t>(moment)];
}

void Play(Moment moment, float pitch) {
  const Entry& entry = EntryOf(moment);
  if (!MySoundController::GetGameSoundStatus()) {
    const AudioClipPtr& clip = Clips()[static_cast<std::size_t>(moment)];
    if (clip) Corvane::AudioController::PlaySound(clip, Corvane::AudioType::Sound, entry.volume, pitch);
  }
  if (entry.vibrationMs > 0 && Corvane::GameSettingsPrefs::Get<bool>("vibration"))
    Corvane::Vibration::Vibrate(entry.vibrationMs);
}

void PlayVoice(std::string_view name) {
  if (MySoundController::GetGameSoundStatus()) return;
  if (AudioClipPtr clip = Corvane::Multilanguage::GetAudio(name))
    Corvane::AudioController::PlaySound(clip, Corvane::AudioType::Sound, VOICE_VOLUME);
}

}  // namespace MomentSounds
