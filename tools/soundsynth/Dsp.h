#pragma once
// Signal-processing building blocks of the synthesizer: a seeded noise source,
// band-limited oscillators, envelopes, filters, an echo and a small reverb.
// Everything is deterministic: the same seeds give the same samples on every machine.

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace SoundSynth {

constexpr double TWO_PI = 2.0 * std::numbers::pi;

// xorshift64*: small, fast and the same everywhere (std::mt19937 distributions are not).
class Rng {
 public:
  explicit Rng(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ULL + 1) {}
  uint64_t Next();
  double Uniform();  // [0, 1)
  double Bipolar() { return 2.0 * Uniform() - 1.0; }

 private:
  uint64_t state;
};

enum class Wave { Sine, Triangle, Saw, Square };

// A phase-accumulating oscillator; saw and square use PolyBLEP against aliasing.
class Oscillator {
 public:
  explicit Oscillator(double startPhase = 0.0) : phase(startPhase) {}
  double Next(Wave wave, double frequency, double sampleRate, double pulseWidth = 0.5);

 private:
  double phase;
};

// Attack, decay to sustain, release after `gateSeconds`. Linear attack (click-free from 0),
// exponential-looking decay and release.
struct Envelope {
  double attack = 0.005;
  double decay = 0.1;
  double sustain = 0.7;
  double release = 0.1;
  double At(double t, double gateSeconds) const;
  double Length(double gateSeconds) const { return gateSeconds + release * 5.0; }
};

// A percussive envelope: `attack` seconds up, then exp(-t / decay).
double Percussive(double t, double attack, double decay);

// RBJ biquad. Set* may be called every sample for sweeps.
class Biquad {
 public:
  void SetLowPass(double frequency, double q, double sampleRate);
  void SetHighPass(double frequency, double q, double sampleRate);
  void SetBandPass(double frequency, double q, double sampleRate);
  double Process(double x);

 private:
  void Set(double b0, double b1, double b2, double a0, double a1, double a2);
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

// Mono feedback echo over a whole buffer (adds the echoes to it).
void Echo(std::vector<float>& samples, double sampleRate, double delaySeconds, double feedback, double mix,
          double dampingHz);

// Schroeder-style reverb of `input`, returned as a new wet signal (same length).
std::vector<float> Reverb(const std::vector<float>& input, double sampleRate, double roomSize, double damping,
                          uint64_t seed);

// Equal-tempered frequency of a MIDI note (69 = A4 = 440 Hz).
inline double NoteHz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

// Scales so the largest peak sits at `peakDb` dBFS (e.g. -1).
void Normalize(std::vector<float>& samples, double peakDb);
// Linear fades at both ends, so a cut never clicks.
void FadeEdges(std::vector<float>& samples, double sampleRate, double fadeInSeconds, double fadeOutSeconds);
// Adds `source` × gain into `target` starting at `offset` (grows `target` as needed).
void MixInto(std::vector<float>& target, const std::vector<float>& source, size_t offset, double gain);

}  // namespace SoundSynth
