/*
 * Turns seeds and parameters into audio samples at two levels. Rng, Oscillator and Biquad yield
 * one value per call and carry state between calls, so calls must run in sample order. The
 * envelopes are pure functions of time and can be evaluated in any order. The buffer functions
 * work on whole vectors and rewrite their argument, except Reverb, which returns a new one. Echo
 * and Reverb keep their delay lines local, so nothing carries over between calls.
 */
#include "tools/soundsynth/Dsp.h"

#include <algorithm>
#include <array>

namespace SoundSynth {

// A zero state would stay zero forever; the + 1 in the constructor keeps seed 0 away from it.
uint64_t Rng::Next() {
  state ^= state >> 12;
  state ^= state << 25;
  state ^= state >> 27;
  return state * 2685821657736338717ULL;
}

// Keeps the top 53 bits, which a double holds exactly, and scales by 2^-53, so the result stays
// below 1.
double Rng::Uniform() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }

namespace {
// Polynomial band-limited step correction around a discontinuity at phase 0.
double PolyBlep(double t, double dt) {
  // Just after the jump the correction runs from -1 at t = 0 up to 0 at t = dt; just before it,
  // from 0 up to 1. A saw therefore passes through 0 at the wrap instead of leaping from 1 to -1.
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}
}  // namespace

double Oscillator::Next(Wave wave, double frequency, double sampleRate, double pulseWidth) {
  double dt = frequency / sampleRate;
  double value = 0.0;
  switch (wave) {
    case Wave::Sine: value = std::sin(TWO_PI * phase); break;
    case Wave::Triangle: value = 1.0 - 4.0 * std::fabs(phase - 0.5); break;
    case Wave::Saw: value = 2.0 * phase - 1.0 - PolyBlep(phase, dt); break;
    case Wave::Square: {
      value = phase < pulseWidth ? 1.0 : -1.0;
      value += PolyBlep(phase, dt);
      // Shifts the falling edge to phase 0, where PolyBlep expects it: with width 0.25, phase 0.25
      // becomes 0.
      value -= PolyBlep(std::fmod(phase + 1.0 - pulseWidth, 1.0), dt);
      // Width 0.25 averages 0.25 - 0.75 = -0.5, which is subtracted here; width 0.5 needs no
      // shift.
      value -= 2.0 * pulseWidth - 1.0;  // a narrow pulse is off-centre: remove its DC
      break;
    }
  }
  phase += dt;
  phase -= std::floor(phase);
  return value;
}

double Envelope::At(double t, double gateSeconds) const {
  if (t < 0.0) return 0.0;
  auto held = [&](double time) {
    if (time < attack) return time / attack;
    double d = time - attack;
    return sustain + (1.0 - sustain) * std::exp(-d / std::max(decay, 1e-4));
  };
  if (t < gateSeconds) return held(t);
  // Release starts from the level reached at the gate, so a note cut halfway through its attack
  // fades from 0.5 without a jump.
  double level = held(gateSeconds);
  double r = t - gateSeconds;
  // Exponential release that reaches true zero at five time constants.
  double tail = std::exp(-r / std::max(release, 1e-4));
  // Subtracting this floor and rescaling gives exactly `level` at r = 0 and 0 at r = 5 * release,
  // matching Length().
  double floor = std::exp(-5.0);
  return std::max(0.0, level * (tail - floor) / (1.0 - floor));
}

double Percussive(double t, double attack, double decay) {
  if (t < 0.0) return 0.0;
  if (t < attack) return t / attack;
  return std::exp(-(t - attack) / decay);
}

// Process assumes a0 is 1, hence the division. The sample history stays untouched, so a sweep
// continues without restarting the filter.
void Biquad::Set(double nb0, double nb1, double nb2, double a0, double na1, double na2) {
  b0 = nb0 / a0;
  b1 = nb1 / a0;
  b2 = nb2 / a0;
  a1 = na1 / a0;
  a2 = na2 / a0;
}

void Biquad::SetLowPass(double frequency, double q, double sampleRate) {
  // Keeps the cutoff below half the sample rate: at 22050 Hz the ceiling is 9922.5 Hz.
  frequency = std::clamp(frequency, 10.0, sampleRate * 0.45);
  double w = TWO_PI * frequency / sampleRate, alpha = std::sin(w) / (2.0 * q), c = std::cos(w);
  Set((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

void Biquad::SetHighPass(double frequency, double q, double sampleRate) {
  frequency = std::clamp(frequency, 10.0, sampleRate * 0.45);
  double w = TWO_PI * frequency / sampleRate, alpha = std::sin(w) / (2.0 * q), c = std::cos(w);
  Set((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

void Biquad::SetBandPass(double frequency, double q, double sampleRate) {
  frequency = std::clamp(frequency, 10.0, sampleRate * 0.45);
  double w = TWO_PI * frequency / sampleRate, alpha = std::sin(w) / (2.0 * q), c = std::cos(w);
  Set(alpha, 0, -alpha, 1 + alpha, -2 * c, 1 - alpha);
}

double Biquad::Process(double x) {
  double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
  x2 = x1;
  x1 = x;
  y2 = y1;
  y1 = y;
  return y;
}

void Echo(std::vector<float>& samples, double sampleRate, double delaySeconds, double feedback, double mix,
          double dampingHz) {
  auto delay = static_cast<size_t>(delaySeconds * sampleRate);
  // Also guards the modulo below against a zero length.
  if (delay == 0) return;
  std::vector<float> line(delay, 0.0f);
  Biquad damp;
  damp.SetLowPass(dampingHz, 0.707, sampleRate);
  size_t at = 0;
  for (float& sample : samples) {
    double delayed = line[at];
    // Only the fed-back signal is damped: the first echo comes out at `mix` unfiltered, the second
    // at `mix` * `feedback` filtered once. Echoes past the end of the buffer are dropped.
    line[at] = static_cast<float>(sample + damp.Process(delayed) * feedback);
    sample = static_cast<float>(sample + delayed * mix);
    at = (at + 1) % delay;
  }
}

std::vector<float> Reverb(const std::vector<float>& input, double sampleRate, double roomSize, double damping,
                          uint64_t seed) {
  // Four parallel damped combs into two allpasses; the seed spreads the delay lengths so
  // the left and right channels decorrelate.
  Rng rng(seed);
  const std::array<double, 4> combMs = {29.7, 37.1, 41.1, 43.7};
  const std::array<double, 2> allpassMs = {5.0, 1.7};
  std::vector<float> wet(input.size(), 0.0f);
  for (double ms : combMs) {
    auto length = static_cast<size_t>((ms + rng.Uniform() * 3.0) * sampleRate / 1000.0);
    std::vector<float> line(length, 0.0f);
    double store = 0.0;
    size_t at = 0;
    for (size_t i = 0; i < input.size(); ++i) {
      double out = line[at];
      // One-pole low-pass inside the loop: higher damping dulls each repeat more. `roomSize` is
      // the loop gain and must stay below 1 for the tail to decay.
      store = out * (1.0 - damping) + store * damping;
      line[at] = static_cast<float>(input[i] + store * roomSize);
      wet[i] += static_cast<float>(out * 0.25);
      at = (at + 1) % length;
    }
  }
  for (double ms : allpassMs) {
    auto length = static_cast<size_t>((ms + rng.Uniform()) * sampleRate / 1000.0);
    std::vector<float> line(length, 0.0f);
    size_t at = 0;
    for (float& sample : wet) {
      double buffered = line[at];
      // A single 1 comes out as -1, then 1, 0.5, 0.25 at intervals of `length`.
      double out = -sample + buffered;
      line[at] = static_cast<float>(sample + buffered * 0.5);
      sample = static_cast<float>(out);
      at = (at + 1) % length;
    }
  }
  return wet;
}

void Normalize(std::vector<float>& samples, double peakDb) {
  float peak = 0.0f;
  for (float s : samples) peak = std::max(peak, std::fabs(s));
  // Silence has no peak to scale by and stays as it is.
  if (peak <= 0.0f) return;
  auto gain = static_cast<float>(std::pow(10.0, peakDb / 20.0) / peak);
  for (float& s : samples) s *= gain;
}

void FadeEdges(std::vector<float>& samples, double sampleRate, double fadeInSeconds, double fadeOutSeconds) {
  // Capped at the buffer size; on short buffers the two fades overlap and multiply.
  auto fadeIn = std::min(samples.size(), static_cast<size_t>(fadeInSeconds * sampleRate));
  auto fadeOut = std::min(samples.size(), static_cast<size_t>(fadeOutSeconds * sampleRate));
  for (size_t i = 0; i < fadeIn; ++i) samples[i] *= static_cast<float>(i) / static_cast<float>(fadeIn);
  for (size_t i = 0; i < fadeOut; ++i)
    samples[samples.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(fadeOut);
}

void MixInto(std::vector<float>& target, const std::vector<float>& source, size_t offset, double gain) {
  // Even an empty source extends the target to `offset`.
  if (target.size() < offset + source.size()) target.resize(offset + source.size(), 0.0f);
  for (size_t i = 0; i < source.size(); ++i) target[offset + i] += static_cast<float>(source[i] * gain);
}

}  // namespace SoundSynth
