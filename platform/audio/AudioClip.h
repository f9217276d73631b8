#pragma once
// A sound decoded into an OpenAL buffer (16-bit, mono or stereo).
//
// Clips come from WAV, Ogg Vorbis, FLAC and the other formats libsndfile reads. A missing
// or unreadable file logs one line that names the file and gives a silent clip: it has a
// name, a length of 0 and plays nothing. Without an open AudioDevice a clip keeps its
// metadata (name, length, channels, rate) but decodes nothing.
//
// Clips are shared: sources keep a std::shared_ptr to the clip they play, so a clip is
// never freed under a playing source.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace Engine::Audio {

class AudioDevice;

class AudioClip {
 public:
  // Decodes the file at `path`; the clip's name is the file name without its extension.
  static std::shared_ptr<AudioClip> Load(const std::string& path);
  // Every readable clip in `directory` (.wav, .ogg, .flac), sorted by name. A missing
  // directory logs once and gives an empty list.
  static std::vector<std::shared_ptr<AudioClip>> LoadFolder(const std::string& directory);
  // A clip from interleaved 16-bit samples (generated sounds, tests). `channels` is 1 or 2.
  static std::shared_ptr<AudioClip> FromSamples(std::string name, std::span<const int16_t> interleaved,
                                                int channels, int sampleRate);

  ~AudioClip();
  AudioClip(const AudioClip&) = delete;
  AudioClip& operator=(const AudioClip&) = delete;

  const std::string& Name() const { return name; }
  // Length in seconds at pitch 1.
  float Length() const { return sampleRate > 0 ? static_cast<float>(frames) / static_cast<float>(sampleRate) : 0.0f; }
  int64_t Frames() const { return frames; }
  int Channels() const { return channels; }
  int SampleRate() const { return sampleRate; }
  // True when the source file was read (the clip may still be silent without a device).
  bool IsLoaded() const { return loaded; }
  // True when playing the clip makes sound: it was loaded into an open device.
  bool IsAudible() const { return buffer != 0; }

  // The OpenAL buffer name, 0 when silent. For AudioSource.
  unsigned BufferId() const { return buffer; }

 private:
  friend class AudioDevice;
  explicit AudioClip(std::string name) : name(std::move(name)) {}
  void Upload(std::span<const int16_t> interleaved);
  // Called by the device as it closes.
  void ReleaseDeviceObjects();

  std::string name;
  int64_t frames = 0;
  int channels = 0;
  int sampleRate = 0;
  bool loaded = false;
  unsigned buffer = 0;
  AudioDevice* device = nullptr;
};

}  // namespace Engine::Audio
