/*
 * Opens the default output, publishes it through Current() for clips and sources to find, and
 * tears it down in a fixed order. Clips and sources register themselves while they hold OpenAL
 * objects, and the destructor walks both lists before it destroys the context those objects live
 * in. A device that failed to open keeps a null context, which is what the other methods test or
 * tolerate.
 */
#include "platform/audio/AudioDevice.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <fmt/format.h>

#include <algorithm>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/runtime/Log.h"

namespace Engine::Audio {
namespace {
// Not an owner. Set only after the context is current, so a non-null value means OpenAL calls can
// be made.
AudioDevice* current = nullptr;

ALCdevice* AsDevice(void* device) { return static_cast<ALCdevice*>(device); }
ALCcontext* AsContext(void* context) { return static_cast<ALCcontext*>(context); }
}  // namespace

AudioDevice::AudioDevice() {
  if (current != nullptr) {
    Log::Warning("[AudioDevice] An audio device is already open; this one stays silent.");
    // The null context also makes this object's destructor return early, leaving the first device
    // open and current.
    return;
  }
  ALCdevice* alDevice = alcOpenDevice(nullptr);
  if (alDevice == nullptr) {
    Log::Warning("[AudioDevice] No audio output device found; the game runs silent.");
    return;
  }
  ALCcontext* alContext = alcCreateContext(alDevice, nullptr);
  if (alContext == nullptr || alcMakeContextCurrent(alContext) != ALC_TRUE) {
    Log::Warning(fmt::format("[AudioDevice] Cannot start audio on the output device (ALC error {:#x}); the game runs silent.",
                             alcGetError(alDevice)));
    if (alContext != nullptr) alcDestroyContext(alContext);
    alcCloseDevice(alDevice);
    return;
  }
  device = alDevice;
  context = alContext;
  const ALCchar* name = alcGetString(alDevice, ALC_DEVICE_SPECIFIER);
  deviceName = name != nullptr ? name : "";
  ALCint frequency = 0;
  alcGetIntegerv(alDevice, ALC_FREQUENCY, 1, &frequency);
  outputSampleRate = frequency;
  current = this;
  Log::Info(fmt::format("[AudioDevice] Audio output: {} at {} Hz.", deviceName, outputSampleRate));
}

AudioDevice::~AudioDevice() {
  if (context == nullptr) return;
  // Sources first: a buffer cannot be deleted while a source still holds it.
  for (AudioSource* source : std::vector<AudioSource*>(sources)) source->ReleaseDeviceObjects();
  // Releasing a source can drop the last reference to a clip, whose destructor then untracks
  // itself. The list is copied only after the sources are done, so such a clip is no longer in it.
  for (AudioClip* clip : std::vector<AudioClip*>(clips)) clip->ReleaseDeviceObjects();
  sources.clear();
  clips.clear();
  // A context must not be current when it is destroyed, and must be gone before its device closes.
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(AsContext(context));
  alcCloseDevice(AsDevice(device));
  context = nullptr;
  device = nullptr;
  if (current == this) current = nullptr;
}

AudioDevice* AudioDevice::Current() { return current; }

void AudioDevice::SetMasterVolume(float volume) {
  masterVolume = std::clamp(volume, 0.0f, 1.0f);
  // Listener gain multiplies each source's own gain: master 0.5 with a source at 0.8 is heard at
  // 0.4.
  if (context != nullptr) alListenerf(AL_GAIN, masterVolume);
}

void AudioDevice::SetPaused(bool pause) {
  if (paused == pause) return;
  // Recorded even when the device is silent or lacks the pause extension, so IsPaused gives the
  // last request, not proof that output stopped.
  paused = pause;
  if (device == nullptr || !alcIsExtensionPresent(AsDevice(device), "ALC_SOFT_pause_device")) return;
  auto pauseDevice = reinterpret_cast<LPALCDEVICEPAUSESOFT>(alcGetProcAddress(AsDevice(device), "alcDevicePauseSOFT"));
  auto resumeDevice = reinterpret_cast<LPALCDEVICERESUMESOFT>(alcGetProcAddress(AsDevice(device), "alcDeviceResumeSOFT"));
  if (pause && pauseDevice != nullptr) pauseDevice(AsDevice(device));
  if (!pause && resumeDevice != nullptr) resumeDevice(AsDevice(device));
}

void AudioDevice::Untrack(AudioClip* clip) { std::erase(clips, clip); }
void AudioDevice::Untrack(AudioSource* source) { std::erase(sources, source); }

}  // namespace Engine::Audio
