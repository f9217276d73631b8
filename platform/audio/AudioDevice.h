#pragma once
// The audio output: one OpenAL Soft device and context for the whole run.
//
// Without an output device (a machine with no sound card) the game runs silent: the
// constructor logs that once, and every clip and source then works as a no-op (sources
// report not playing). At most one device is open at a time; AudioDevice::Current()
// gives it to clips and sources.
//
// Contract on close: the destructor releases the OpenAL objects of every clip and source
// still alive, so they turn silent instead of dangling.

#include <string>
#include <vector>

namespace Engine::Audio {

class AudioClip;
class AudioSource;

class AudioDevice {
 public:
  // Opens the system's default output device.
  AudioDevice();
  ~AudioDevice();
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  // True when sound reaches an output; false when the game runs silent.
  bool IsOpen() const { return context != nullptr; }
  // The open device, or nullptr when none is open (the game is silent).
  static AudioDevice* Current();

  const std::string& DeviceName() const { return deviceName; }
  int OutputSampleRate() const { return outputSampleRate; }

  // Overall gain (0..1) applied on top of every source.
  void SetMasterVolume(float volume);
  float MasterVolume() const { return masterVolume; }

  // Pauses or resumes all output (app pause on phones). A no-op when silent.
  void SetPaused(bool paused);
  bool IsPaused() const { return paused; }

 private:
  friend class AudioClip;
  friend class AudioSource;
  // Clips and sources holding OpenAL objects of this device register here.
  void Track(AudioClip* clip) { clips.push_back(clip); }
  void Untrack(AudioClip* clip);
  void Track(AudioSource* source) { sources.push_back(source); }
  void Untrack(AudioSource* source);

  std::vector<AudioClip*> clips;
  std::vector<AudioSource*> sources;
  void* device = nullptr;   // ALCdevice*
  void* context = nullptr;  // ALCcontext*
  std::string deviceName;
  int outputSampleRate = 0;
  float masterVolume = 1.0f;
  bool paused = false;
};

}  // namespace Engine::Audio
