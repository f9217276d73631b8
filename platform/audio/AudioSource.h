#pragma once
// A reusable, non-spatial playback source that gameplay components own.
//
// The source plays one main clip (Play/Stop/Pause, optional loop) and any number of
// overlapping one-shots (PlayOneShot) on a small pool of extra voices; a one-shot never
// stops the main clip. Volume, mute and pitch reach every voice at once, also while it
// plays. With no open AudioDevice everything is a no-op and IsPlaying() is false.
//
// OpenAL voices are created on first use on the current device, and released when the
// source dies or the device closes.

#include <array>
#include <memory>

namespace Engine::Audio {

class AudioClip;
class AudioDevice;

class AudioSource {
 public:
  // One-shots beyond this many at once replace the oldest one still sounding.
  static constexpr int MAX_ONE_SHOTS = 6;

  AudioSource() = default;
  ~AudioSource();
  AudioSource(const AudioSource&) = delete;
  AudioSource& operator=(const AudioSource&) = delete;

  // Setting a different clip stops the main clip (one-shots go on).
  void SetClip(std::shared_ptr<const AudioClip> clip);
  const std::shared_ptr<const AudioClip>& Clip() const { return clip; }

  // 0..1, clamped.
  void SetVolume(float volume);
  float Volume() const { return volume; }
  // Playback speed and pitch factor; 1 is the clip as recorded. Clamped to 0.01..10.
  void SetPitch(float pitch);
  float Pitch() const { return pitch; }
  void SetLoop(bool loop);
  bool Loop() const { return loop; }
  void SetMute(bool mute);
  bool Mute() const { return mute; }

  // Plays the clip from its start (restarting it if it plays). No clip: nothing happens.
  void Play();
  // Stops the main clip and every one-shot.
  void Stop();
  // Pauses or resumes the main clip; Play() after Pause() restarts from the start.
  void Pause();
  void UnPause();
  // Plays `clip` once over whatever plays, at Volume() × volumeScale (0..1).
  void PlayOneShot(std::shared_ptr<const AudioClip> clip, float volumeScale = 1.0f);

  // True while the main clip or a one-shot sounds (a paused main clip counts as not).
  bool IsPlaying() const;
  bool IsPaused() const;

 private:
  friend class AudioDevice;
  struct Voice {
    unsigned id = 0;
    std::shared_ptr<const AudioClip> clip;
    float volumeScale = 1.0f;
  };

  bool EnsureDevice();
  bool EnsureVoice(Voice& voice);
  void ApplyGain(const Voice& voice) const;
  void ApplyAll() const;
  static bool VoicePlaying(const Voice& voice);
  // Called by the device as it closes.
  void ReleaseDeviceObjects();

  std::shared_ptr<const AudioClip> clip;
  float volume = 1.0f;
  float pitch = 1.0f;
  bool loop = false;
  bool mute = false;

  Voice main;
  std::array<Voice, MAX_ONE_SHOTS> oneShots;
  int nextOneShot = 0;
  AudioDevice* device = nullptr;
};

}  // namespace Engine::Audio
