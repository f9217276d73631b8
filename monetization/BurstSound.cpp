/*
 * Hands the clip, volume and pitch to its source before playing.
 */
#include "monetization/BurstSound.h"

#include "platform/audio/AudioClip.h"

void BurstSound::Start() {
  if (!clip) return;
  source.SetClip(clip);
  source.SetVolume(volume);
  source.SetPitch(pitch);
  source.Play();
  played = true;
}
