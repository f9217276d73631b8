#pragma once
// The synthesizer's instruments. Each call renders one note or hit into a fresh mono
// buffer that starts at silence and ends at silence (no clicks when mixed anywhere).

#include <vector>

#include "tools/soundsynth/Dsp.h"

namespace SoundSynth::Instruments {

using Samples = std::vector<float>;

// Drums.
Samples Kick(double sampleRate, double punch = 1.0);
Samples Snare(double sampleRate, Rng& rng);
Samples HiHat(double sampleRate, Rng& rng, bool open);
Samples Clap(double sampleRate, Rng& rng);
Samples Shaker(double sampleRate, Rng& rng);
Samples Rim(double sampleRate);

// Pitched voices; `midi` is the note number, `seconds` how long the key is held.
Samples PluckBass(double sampleRate, double midi, double seconds);
Samples RoundBass(double sampleRate, double midi, double seconds);
Samples ChordPluck(double sampleRate, double midi, double seconds);
Samples Pad(double sampleRate, double midi, double seconds);
Samples ElectricPiano(double sampleRate, double midi, double seconds);
Samples Marimba(double sampleRate, double midi, double seconds);
Samples Lead(double sampleRate, double midi, double seconds);
Samples Bell(double sampleRate, double midi, double seconds);
// A bright two-partial "coin" ping.
Samples Coin(double sampleRate, double midi, double seconds);

}  // namespace SoundSynth::Instruments
