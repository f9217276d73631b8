#pragma once
// The sound of a burst: played once on the burst's first frame, so whoever makes the burst can
// mute it first (the smash effects keep quiet while game sounds are switched off).

#include <memory>

#include "platform/audio/AudioSource.h"
#include "platform/runtime/Component.h"

namespace Engine::Audio {
class AudioClip;
}

class BurstSound : public Engine::Component {
 public:
  std::shared_ptr<const Engine::Audio::AudioClip> clip;
  float volume = 1.0f;
  float pitch = 1.0f;

  void SetMuted(bool muted) { source.SetMute(muted); }
  bool Muted() const { return source.Mute(); }
  bool Played() const { return played; }

  void Start() override;

 private:
  Engine::Audio::AudioSource source;
  bool played = false;
};
