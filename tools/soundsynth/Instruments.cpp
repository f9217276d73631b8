/*
 * Synthesises single drum hits and pitched notes, one sample at a time. Each public function takes
 * the same path: Make allocates a silent buffer, a loop turns the sample index into a time t and
 * writes oscillators or noise shaped by an envelope, and Finish fades the end. Oscillators,
 * filters and phases are local to a call, so one note can't disturb the next. The caller's Rng is
 * the exception: the noise drums advance it, so the order of calls decides which noise each hit
 * gets.
 */
#include "tools/soundsynth/Instruments.h"

#include <algorithm>

namespace SoundSynth::Instruments {
namespace {
// Negative lengths count as zero, and the extra sample means the buffer is never empty. At 44100
// Hz, 0.25 s gives 11025 + 1 = 11026 samples.
Samples Make(double sampleRate, double seconds) {
  return Samples(static_cast<size_t>(std::max(0.0, seconds) * sampleRate) + 1, 0.0f);
}

// The last few milliseconds fade so a voice cut by its own length never clicks.
Samples Finish(Samples samples, double sampleRate) {
  // There is no fade at the start, since that would blunt the attack; each voice's envelope has to
  // rise from silence by itself.
  FadeEdges(samples, sampleRate, 0.0, 0.004);
  return samples;
}
}  // namespace

// A sine whose pitch drops quickly makes the thump: 158 Hz at t = 0, about 88 Hz after 30 ms, then
// settling at 48 Hz. A short offset added on top gives the click; punch scales only that, so 0
// leaves the bare sweep.
Samples Kick(double sampleRate, double punch) {
  Samples out = Make(sampleRate, 0.35);
  Oscillator body;
  for (size_t i = 0; i < out.size(); ++i) {
    double t = static_cast<double>(i) / sampleRate;
    double frequency = 48.0 + 110.0 * std::exp(-t / 0.03);
    double click = std::exp(-t / 0.004) * 0.3 * punch;
    out[i] = static_cast<float>((body.Next(Wave::Sine, frequency, sampleRate) + click) * Percussive(t, 0.001, 0.12));
  }
  return Finish(out, sampleRate);
}

// Mixes a short tone falling from 225 to 185 Hz with band-passed noise. Bipolar is called once per
// sample, so changing the length or the sample rate also changes the noise that later users of the
// same Rng receive.
Samples Snare(double sampleRate, Rng& rng) {
  Samples out = Make(sampleRate, 0.25);
  Oscillator tone;
  Biquad band;
  band.SetBandPass(3500.0, 0.8, sampleRate);
  for (size_t i = 0; i < out.size(); ++i) {
    double t = static_cast<double>(i) / sampleRate;
    double body = tone.Next(Wave::Sine, 185.0 + 40.0 * std::exp(-t / 0.02), sampleRate) * Percussive(t, 0.001, 0.05);
    double noise = band.Process(rng.Bipolar()) * Percussive(t, 0.001, 0.07) * 1.6;
    out[i] = static_cast<float>(0.5 * body + noise);
  }
  return Finish(out, sampleRate);
}

// Open and closed hats share the filter and differ only in time. Buffer length and decay must
// change together: both cases keep the buffer at about 3.3 times the decay value (0.3 / 0.09 and
// 0.06 / 0.018), so the hit has faded before it is cut.
Samples HiHat(double sampleRate, Rng& rng, bool open) {
  Samples out = Make(sampleRate, open ? 0.3 : 0.06);
  Biquad high;
  high.SetHighPass(7000.0, 0.7, sampleRate);
  double decay = open ? 0.09 : 0.018;
  for (size_t i = 0; i < out.size(); ++i) {
    double t = static_cast<double>(i) / sampleRate;
    out[i] = static_cast<float>(high.Process(rng.Bipolar()) * Percussive(t, 0.0005, decay));
  }
  return Finish(out, sampleRate);
}

Samples Clap(double sampleRate, Rng& rng) {
  Samples out = Make(sampleRate, 0.3);
  Biquad band;
  band.SetBandPass(1500.0, 1.2, sampleRate);
  for (size_t i = 0; i < out.size(); ++i) {
    double t = static_cast<double>(i) / sampleRate;
    // Three quick bursts then a tail: hands that never clap at exactly the same time.
    double bursts = 0.0;
    // Later bursts pass a negative time until their start is reached, so the spacing depends on
    // Percussive being silent below zero. All bursts shape one running noise stream and filter.
    for (double start : {0.0, 0.011, 0.022}) bursts += Percussive(t - start, 0.0005, 0.006);
    double level = bursts + Percussive(t - 0.03, 0.001, 0.08);
    out[i] = static_cast<float>(band.Process(rng.Bipolar()) * level * 1.5);
  }
  return Finish(out, sampleRate);
}

Samples Shaker(double sampleRate, Rng& rng) {
  Samples out = Make(sampleRate, 0.08);
  Biquad band;
  band.SetBandPass(8000.0, 1.0, sampleRate);
  for (size_t i = 0; i < out.size(); ++i) {
    double t = static_cast<double>(i) / sampleRate;
    // The 12 ms attack is far slower than the hats' 0.5 ms, which makes a soft swish instead of a
    // tick.
    out[i] = static_cast<float>(band.Process(rng.Bipolar()) * Percussive(t, 0.012, 0.02));
  }
  return Finish(out, sampleRate);
}

Samples Rim(double sampleRate) {
  Samples out = Make(sampleRate, 0.08);
  Oscillator a, b;
  for (size_t i = 0; i < out.size(); ++i) {
    double t = static_cast<double>(i) / sampleRate;
    // The two pitches are fixed and not in a whole-number ratio (1700 / 820 is about 2.07), so the
    // result sounds like struck wood or metal, not a note.
    double v = a.Next(Wave::Triangle, 1700.0, sampleRate) * 0.6 + b.Next(Wave::Sine, 820.0, sampleRate);
    out[i] = static_cast<float>(v * Percussive(t, 0.0005, 0.012));
  }
  return Finish(out, sampleRate);
}

Samples PluckBass(double sampleRate, double midi, double seconds) {
  Envelope env{0.003, 0.15, 0.55, 0.04};
  // Length and At must get the same `seconds`: the first sizes the buffer for the envelope that
  // the second plays.
  Samples out = Make(sampleRate, env.Length(seconds));
  Oscillator saw, sub;
  Biquad low;
  double f = NoteHz(midi);
  for (size_t i = 0; i < out.size(); ++i) {
    double t = static_cast<double>(i) / sampleRate;
    // The cut-off falls from 1650 Hz towards 250 Hz, passing about 765 Hz at 60 ms, which gives
    // the pluck. The same filter object is retuned on each sample, so its running state carries on
    // through the sweep.
    low.SetLowPass(250.0 + 1400.0 * std::exp(-t / 0.06), 1.1, sampleRate);
    // The sine bypasses the filter, so the fundamental keeps its weight when the cut-off closes
    // over the saw.
    double v = low.Process(saw.Next(Wave::Saw, f, sampleRate)) * 0.7 + sub.Next(Wave::Sine, f, sampleRate) * 0.6;
    out[i] = static_cast<float>(v * env.At(t, seconds));
  }
  return Finish(out, sampleRate);
}

Samples RoundBass(double sampleRate, double midi, double seconds) {
  Envelope env{0.004, 0.3, 0.6, 0.06};
  Samples out = Make(sampleRate, env.Length(seconds));
  Oscillator tri, sub;
  Biquad low;
  // The cut-off stays put here, so one setup before the loop is enough; the tone keeps its colour
  // for the whole note.
  low.SetLowPass(700.0, 0.7, sampleRate);
  double f = NoteHz(midi);
  for (size_t i = 0; i < out.size(); ++i) {
    double t = static_cast<double>(i) / sampleRate;
    double v = low.Process(tri.Next(Wave::Triangle, f, sampleRate)) * 0.8 + sub.Next(Wave::Sine, f, sampleRate) * 0.5;
    out[i] = static_cast<float>(v * env.At(t, seconds));
  }
  return Finish(out, sampleRate);
}

Samples ChordPluck(double sampleRate, double midi, double seconds) {
  Envelope env{0.004, 0.12, 0.25, 0.08};
  Samples out = Make(sampleRate, env.Length(seconds));
  Oscillator a(0.0), b(0.37);
  Biquad low;
  double f = NoteHz(midi);
  for (size_t i = 0; i < out.size(); ++i) {
    double t = static_cast<double>(i) / sampleRate;
    low.SetLowPass(900.0 + 2500.0 * std::exp(-t / 0.05), 0.8, sampleRate);
    // The pair is detuned by 0.3% each way, so they beat slowly: at 440 Hz they run at 441.32 and
    // 438.68 Hz, a beat of about 2.6 Hz. The sum is halved before the filter because two
    // full-scale waves can add up to 2.
    double v = a.Next(Wave::Saw, f * 1.003, sampleRate) + b.Next(Wave::Square, f * 0.997, sampleRate, 0.3);
    out[i] = static_cast<float>(low.Process(v * 0.5) * env.At(t, seconds));
  }
  return Finish(out, sampleRate);
}

Samples Pad(double sampleRate, double midi, double seconds) {
  Envelope env{0.25, 0.5, 0.8, 0.4};
  Samples out = Make(sampleRate, env.Length(seconds));
  Oscillator a(0.0), b(0.33), c(0.71);
  Biquad low;
  low.SetLowPass(1400.0, 0.6, sampleRate);
  double f = NoteHz(midi);
  for (size_t i = 0; i < out.size(); ++i) {
    double t = static_cast<double>(i) / sampleRate;
    // Two detuned saws give the slow movement and a triangle an octave up adds air. Full-scale
    // waves could sum to 2.5, which the 0.3 below brings down to 0.75.
    double v = a.Next(Wave::Saw, f * 0.996, sampleRate) + b.Next(Wave::Saw, f * 1.004, sampleRate) +
               c.Next(Wave::Triangle, f * 2.0, sampleRate) * 0.5;
    out[i] = static_cast<float>(low.Process(v * 0.3) * env.At(t, seconds));
  }
  return Finish(out, sampleRate);
}

Samples ElectricPiano(double sampleRate, double midi, double seconds) {
  // Two-operator FM: the modulation index falls as the note rings, like a struck tine.
  Envelope env{0.002, 0.8, 0.35, 0.25};
  Samples out = Make(sampleRate, env.Length(seconds));
  double f = NoteHz(midi);
  double carrierPhase = 0.0, modPhase = 0.0, tinePhase = 0.0;
  for (size_t i = 0; i < out.size(); ++i) {
    double t = static_cast<double>(i) / sampleRate;
    double index = 0.3 + 1.6 * std::exp(-t / 0.25);
    // Modulator and carrier run at the same frequency, so the overtones stay in tune with the
    // note. The index starts at 1.9 and sinks to 0.3, taking the brightness with it.
    double modulator = std::sin(TWO_PI * modPhase) * index;
    double v = std::sin(TWO_PI * carrierPhase + modulator);
    v += std::sin(TWO_PI * tinePhase) * 0.15 * std::exp(-t / 0.05);
    // Phases count cycles, not radians, and advance after use, so each sine starts at zero. The
    // partial at seven times the pitch fades within a fraction of a second.
    carrierPhase += f / sampleRate;
    modPhase += f / sampleRate;
    tinePhase += f * 7.0 / sampleRate;
    out[i] = static_cast<float>(v * env.At(t, seconds) * 0.6);
  }
  return Finish(out, sampleRate);
}

Samples Marimba(double sampleRate, double midi, double seconds) {
  // A bar rings on after a short strike, so the length has a floor of 0.6 s. The decay times below
  // are fixed: a longer `seconds` adds buffer but doesn't make the note ring longer.
  double length = std::max(seconds, 0.6);
  Samples out = Make(sampleRate, length);
  Oscillator fundamental, overtone;
  double f = NoteHz(midi);
  for (size_t i = 0; i < out.size(); ++i) {
    double t = static_cast<double>(i) / sampleRate;
    double v = fundamental.Next(Wave::Sine, f, sampleRate) * Percussive(t, 0.002, 0.35) +
               overtone.Next(Wave::Sine, f * 4.0, sampleRate) * 0.35 * Percussive(t, 0.001, 0.04);
    out[i] = static_cast<float>(v);
  }
  return Finish(out, sampleRate);
}

Samples Lead(double sampleRate, double midi, double seconds) {
  Envelope env{0.01, 0.2, 0.7, 0.08};
  Samples out = Make(sampleRate, env.Length(seconds));
  Oscillator pulse, vibrato, octave;
  Biquad low;
  low.SetLowPass(3200.0, 0.9, sampleRate);
  double f = NoteHz(midi);
  for (size_t i = 0; i < out.size(); ++i) {
    double t = static_cast<double>(i) / sampleRate;
    // Vibrato fades in on held notes only.
    double depth = 0.004 * std::clamp((t - 0.15) / 0.3, 0.0, 1.0);
    double pitch = f * (1.0 + depth * vibrato.Next(Wave::Sine, 5.5, sampleRate));
    double v = pulse.Next(Wave::Square, pitch, sampleRate, 0.25) * 0.6 + octave.Next(Wave::Triangle, pitch * 2.0, sampleRate) * 0.25;
    out[i] = static_cast<float>(low.Process(v) * env.At(t, seconds));
  }
  return Finish(out, sampleRate);
}

Samples Bell(double sampleRate, double midi, double seconds) {
  double length = std::max(seconds, 1.0);
  Samples out = Make(sampleRate, length);
  double f = NoteHz(midi);
  double carrier = 0.0, modulator = 0.0;
  for (size_t i = 0; i < out.size(); ++i) {
    double t = static_cast<double>(i) / sampleRate;
    double index = 2.0 * std::exp(-t / 0.3);
    double v = std::sin(TWO_PI * carrier + index * std::sin(TWO_PI * modulator));
    carrier += f / sampleRate;
    // The 3.5 ratio puts partials between the harmonics, which is what makes FM sound like metal.
    modulator += f * 3.5 / sampleRate;
    // Unlike Marimba, the decay follows the length: 0.3 for a one-second bell, 0.6 for two
    // seconds.
    out[i] = static_cast<float>(v * Percussive(t, 0.002, length * 0.3) * 0.6);
  }
  return Finish(out, sampleRate);
}

Samples Coin(double sampleRate, double midi, double seconds) {
  // The floor also sets the shortest decay, 0.25 * 0.35 = 0.0875.
  double length = std::max(seconds, 0.25);
  Samples out = Make(sampleRate, length);
  Oscillator a, b;
  double f = NoteHz(midi);
  for (size_t i = 0; i < out.size(); ++i) {
    double t = static_cast<double>(i) / sampleRate;
    double v = a.Next(Wave::Square, f, sampleRate, 0.5) * 0.35 + b.Next(Wave::Sine, f * 2.0, sampleRate) * 0.5;
    out[i] = static_cast<float>(v * Percussive(t, 0.001, length * 0.35));
  }
  return Finish(out, sampleRate);
}

}  // namespace SoundSynth::Instruments
