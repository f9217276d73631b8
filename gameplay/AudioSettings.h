#pragma once
// The game's sound and vibration resources: every clip and vibration length the tower game
// plays. A data asset authored with the scene (app/scenes/GameScene.cpp fills the shipped one);
// nothing here has a meaningful default, so an unfilled asset plays nothing and never vibrates.

#include <memory>
#include <vector>

#include "platform/audio/AudioClip.h"

namespace Corvane {

// What a played clip counts as: it takes the stored "music" or "sound" volume.
enum class AudioType { Music = 0, Sound = 1 };

}  // namespace Corvane

using AudioClipPtr = std::shared_ptr<Engine::Audio::AudioClip>;

class AudioSettings {
 public:
  // Master switches of the asset: when false nothing of that kind is ever started.
  bool isMusicEnabled = false;
  bool isAudioEnabled = false;
  // Music tracks; one is drawn at random at level start.
  std::vector<AudioClipPtr> musicAudioClips;
  // Milliseconds; 0 switches that vibration off.
  int shortVibration = 0;
  int longVibration = 0;
  AudioClipPtr platformDestructAudioClip;
  AudioClipPtr platformBounceAudioClip;
  AudioClipPtr playerHitAudioClip;
  AudioClipPtr gameOverAudioClip;
  AudioClipPtr gameWinAudioClip;
};
