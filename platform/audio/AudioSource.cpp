/*
 * Plays clips through one main voice, which can loop and pause, and a fixed ring of one-shot
 * voices for overlapping sounds. OpenAL sources are created on first use and then reused, and the
 * first use also registers this object with the open device. Each voice holds its own reference to
 * the clip it plays, so the buffer outlives the playback. Volume, pitch and mute are stored here
 * and pushed to all existing voices on every change.
 */
#include "platform/audio/AudioSource.h"

#include <AL/al.h>

#include <algorithm>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioDevice.h"
#include "platform/runtime/Log.h"

namespace Engine::Audio {
namespace {
// Above zero because OpenAL accepts only positive pitch.
constexpr float PITCH_LOWEST = 0.01f;
constexpr float PITCH_HIGHEST = 10.0f;

ALint StateOf(unsigned id) {
  // A voice not created yet counts as stopped, so callers need no check for id 0.
  ALint state = AL_STOPPED;
  if (id != 0) alGetSourcei(id, AL_SOURCE_STATE, &state);
  return state;
}

// OpenAL refuses to change the buffer of a playing or paused source, so the stop has to come
// first.
void Detach(unsigned id) {
  alSourceStop(id);
  alSourcei(id, AL_BUFFER, 0);
}
}  // namespace

AudioSource::~AudioSource() {
  if (device != nullptr) {
    device->Untrack(this);
    ReleaseDeviceObjects();
  }
}

// Looked up on use rather than at construction, so a source made before the device opened starts
// working once it is open.
bool AudioSource::EnsureDevice() {
  if (device != nullptr) return true;
  device = AudioDevice::Current();
  if (device == nullptr) return false;
  device->Track(this);
  return true;
}

bool AudioSource::EnsureVoice(Voice& voice) {
  if (!EnsureDevice()) return false;
  if (voice.id != 0) return true;
  alGetError();
  ALuint id = 0;
  alGenSources(1, &id);
  if (alGetError() != AL_NO_ERROR) {
    Log::Error("[AudioSource] The audio device has no free voices; the sound is skipped.");
    return false;
  }
  // Non-spatial: the voice sits on the listener and never fades with distance.
  alSourcei(id, AL_SOURCE_RELATIVE, AL_TRUE);
  alSource3f(id, AL_POSITION, 0.0f, 0.0f, 0.0f);
  alSourcef(id, AL_ROLLOFF_FACTOR, 0.0f);
  voice.id = id;
  return true;
}

void AudioSource::ApplyGain(const Voice& voice) const {
  if (voice.id == 0) return;
  // A one-shot at scale 0.5 on a source at volume 0.8 plays at 0.4. Mute leaves volume untouched,
  // so unmuting restores it.
  alSourcef(voice.id, AL_GAIN, mute ? 0.0f : volume * voice.volumeScale);
  alSourcef(voice.id, AL_PITCH, pitch);
}

void AudioSource::ApplyAll() const {
  ApplyGain(main);
  for (const Voice& voice : oneShots) ApplyGain(voice);
}

bool AudioSource::VoicePlaying(const Voice& voice) { return StateOf(voice.id) == AL_PLAYING; }

void AudioSource::SetClip(std::shared_ptr<const AudioClip> newClip) {
  if (newClip == clip) return;
  // Detach before dropping the reference: if it was the last one, the clip deletes its buffer, and
  // OpenAL will not delete a buffer still attached to a source.
  if (main.id != 0) Detach(main.id);
  main.clip.reset();
  clip = std::move(newClip);
}

void AudioSource::SetVolume(float newVolume) {
  volume = std::clamp(newVolume, 0.0f, 1.0f);
  ApplyAll();
}

void AudioSource::SetPitch(float newPitch) {
  pitch = std::clamp(newPitch, PITCH_LOWEST, PITCH_HIGHEST);
  ApplyAll();
}

void AudioSource::SetLoop(bool newLoop) {
  loop = newLoop;
  if (main.id != 0) alSourcei(main.id, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
}

void AudioSource::SetMute(bool newMute) {
  mute = newMute;
  ApplyAll();
}

void AudioSource::Play() {
  if (clip == nullptr || !clip->IsAudible() || !EnsureVoice(main)) return;
  // Also rewinds: playing again starts from the beginning, even out of a pause.
  Detach(main.id);
  main.clip = clip;
  main.volumeScale = 1.0f;
  alSourcei(main.id, AL_BUFFER, static_cast<ALint>(clip->BufferId()));
  alSourcei(main.id, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
  ApplyGain(main);
  alSourcePlay(main.id);
}

// Voices keep their buffer and clip reference after a stop, until they are reused or released.
void AudioSource::Stop() {
  if (main.id != 0) alSourceStop(main.id);
  for (Voice& voice : oneShots)
    if (voice.id != 0) alSourceStop(voice.id);
}

// Affects the main voice only; one-shots play on to their end.
void AudioSource::Pause() {
  if (VoicePlaying(main)) alSourcePause(main.id);
}

void AudioSource::UnPause() {
  if (StateOf(main.id) == AL_PAUSED) alSourcePlay(main.id);
}

void AudioSource::PlayOneShot(std::shared_ptr<const AudioClip> shotClip, float volumeScale) {
  if (shotClip == nullptr || !shotClip->IsAudible() || !EnsureDevice()) return;
  // A free voice if there is one, else the oldest started.
  int chosen = -1;
  // Starts at nextOneShot and wraps round. If that is 2, with voice 2 busy and voice 3 free, 3 is
  // chosen and the next search starts at 4, modulo the ring size.
  for (int i = 0; i < MAX_ONE_SHOTS && chosen < 0; ++i) {
    int index = (nextOneShot + i) % MAX_ONE_SHOTS;
    if (!VoicePlaying(oneShots[index])) chosen = index;
  }
  if (chosen < 0) chosen = nextOneShot;
  nextOneShot = (chosen + 1) % MAX_ONE_SHOTS;

  Voice& voice = oneShots[chosen];
  if (!EnsureVoice(voice)) return;
  // Silences a voice taken over while still playing, and frees its old buffer before the clip
  // reference is replaced.
  Detach(voice.id);
  voice.clip = std::move(shotClip);
  voice.volumeScale = std::clamp(volumeScale, 0.0f, 1.0f);
  alSourcei(voice.id, AL_BUFFER, static_cast<ALint>(voice.clip->BufferId()));
  alSourcei(voice.id, AL_LOOPING, AL_FALSE);
  ApplyGain(voice);
  alSourcePlay(voice.id);
}

// A paused main voice does not count as playing.
bool AudioSource::IsPlaying() const {
  if (VoicePlaying(main)) return true;
  return std::any_of(oneShots.begin(), oneShots.end(), [](const Voice& voice) { return VoicePlaying(voice); });
}

bool AudioSource::IsPaused() const { return StateOf(main.id) == AL_PAUSED; }

// Used by the destructor and by the closing device; neither path untracks here. Settings and the
// assigned clip are kept, and the null device lets EnsureDevice register again later.
void AudioSource::ReleaseDeviceObjects() {
  auto release = [](Voice& voice) {
    if (voice.id != 0) {
      Detach(voice.id);
      alDeleteSources(1, &voice.id);
    }
    voice.id = 0;
    voice.clip.reset();
  };
  release(main);
  for (Voice& voice : oneShots) release(voice);
  device = nullptr;
}

}  // namespace Engine::Audio
