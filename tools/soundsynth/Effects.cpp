#include "tools/soundsynth/Effects.h"

#include <algorithm>

#include "tools/soundsynth/Dsp.h"
#include "tools/soundsynth/Instruments.h"

namespace SoundSynth {
namespace {
using Samples = std::vector<float>;

// Short effects: small WAV files that start sample-exactly. Longer jingles go to Ogg.
constexpr int EFFECT_RATE = 22050;
constexpr int JINGLE_RATE = 44100;
constexpr double PEAK_DB = -1.0;

Samples Silence(double rate, double seconds) { return Samples(static_cast<size_t>(rate * seconds), 0.0f); }
size_t At(double rate, double seconds) { return static_cast<size_t>(rate * seconds); }

// Cuts the inaudible end (below -60 dB of the peak) that long instrument tails leave.
void TrimTail(Samples& samples, double rate) {
  float peak = 0.0f;
  for (float s : samples) peak = std::max(peak, std::fabs(s));
  size_t end = samples.size();
  while (end > 0 && std::fabs(samples[end - 1]) < peak * 0.001f) --end;
  samples.resize(std::min(samples.size(), end + At(rate, 0.02)));
}

Sound Finish(std::string name, std::string use, int rate, Encoding encoding, Samples samples) {
  TrimTail(samples, rate);
  FadeEdges(samples, rate, 0.0005, 0.03);
  Normalize(samples, PEAK_DB);
  Sound sound;
  sound.name = std::move(name);
  sound.use = std::move(use);
  sound.sampleRate = rate;
  sound.encoding = encoding;
  sound.samples = std::move(samples);
  return sound;
}

// A tiny piece of glass: an inharmonic ping with a fast decay.
Samples GlassGrain(double rate, double frequency, double decay) {
  Samples out = Silence(rate, decay * 6.0);
  Oscillator a, b;
  for (size_t i = 0; i < out.size(); ++i) {
    double t = static_cast<double>(i) / rate;
    double v = a.Next(Wave::Sine, frequency, rate) + 0.5 * b.Next(Wave::Sine, frequency * 2.76, rate);
    out[i] = static_cast<float>(v * Percussive(t, 0.0005, decay));
  }
  return out;
}

// A burst of noise through a band-pass whose centre glides from `fromHz` to `toHz`.
Samples NoiseSweep(double rate, Rng& rng, double seconds, double fromHz, double toHz, double q, double attack,
                   double decay) {
  Samples out = Silence(rate, seconds);
  Biquad band;
  for (size_t i = 0; i < out.size(); ++i) {
    double t = static_cast<double>(i) / rate;
    double progress = t / seconds;
    band.SetBandPass(fromHz * std::pow(toHz / fromHz, progress), q, rate);
    out[i] = static_cast<float>(band.Process(rng.Bipolar()) * Percussive(t, attack, decay));
  }
  return out;
}

// A sine whose pitch falls exponentially from `fromHz` towards `toHz`.
Samples Drop(double rate, double seconds, double fromHz, double toHz, double glide, double decay) {
  Samples out = Silence(rate, seconds);
  Oscillator osc;
  for (size_t i = 0; i < out.size(); ++i) {
    double t = static_cast<double>(i) / rate;
    double frequency = toHz + (fromHz - toHz) * std::exp(-t / glide);
    out[i] = static_cast<float>(osc.Next(Wave::Sine, frequency, rate) * Percussive(t, 0.001, decay));
  }
  return out;
}

Sound PlatformDestruct() {
  // A crisp smash with a clear pitch, so the rising pitch along a streak is heard.
  const double rate = EFFECT_RATE;
  Rng rng(101);
  Samples out = Silence(rate, 0.32);
  MixInto(out, NoiseSweep(rate, rng, 0.3, 6000.0, 1500.0, 0.9, 0.0005, 0.045), 0, 0.9);
  MixInto(out, Drop(rate, 0.25, 620.0, 330.0, 0.04, 0.055), 0, 0.55);
  Samples tick = Silence(rate, 0.02);
  Biquad high;
  high.SetHighPass(3000.0, 0.7, rate);
  for (size_t i = 0; i < tick.size(); ++i)
    tick[i] = static_cast<float>(high.Process(rng.Bipolar()) * Percussive(static_cast<double>(i) / rate, 0.0002, 0.003));
  MixInto(out, tick, 0, 0.8);
  for (int grain = 0; grain < 7; ++grain) {
    double when = 0.005 + rng.Uniform() * 0.12;
    double frequency = 2200.0 + rng.Uniform() * 2600.0;
    MixInto(out, GlassGrain(rate, frequency, 0.012 + rng.Uniform() * 0.02), At(rate, when), 0.18 - grain * 0.015);
  }
  return Finish("platform_destruct", "ring break; the game raises its pitch from 1 to 2 down the tower", EFFECT_RATE,
                Encoding::Wav16, out);
}

Sound PlatformBounce() {
  // A rubbery "boing" with a thud: the ball pushed back by an obstacle after a streak.
  const double rate = EFFECT_RATE;
  Rng rng(202);
  Samples out = Silence(rate, 0.38);
  Oscillator body, octave, wobble;
  for (size_t i = 0; i < out.size(); ++i) {
    double t = static_cast<double>(i) / rate;
    double bend = 1.0 + 0.06 * std::exp(-t / 0.12) * wobble.Next(Wave::Sine, 16.0, rate);
    double frequency = (120.0 + 160.0 * std::exp(-t / 0.05)) * bend;
    double v = body.Next(Wave::Sine, frequency, rate) + 0.3 * octave.Next(Wave::Triangle, frequency * 2.0, rate);
    out[i] = static_cast<float>(v * Percussive(t, 0.002, 0.1));
  }
  Samples thud = Silence(rate, 0.08);
  Biquad low;
  low.SetLowPass(500.0, 0.8, rate);
  for (size_t i = 0; i < thud.size(); ++i)
    thud[i] = static_cast<float>(low.Process(rng.Bipolar()) * Percussive(static_cast<double>(i) / rate, 0.001, 0.015));
  MixInto(out, thud, 0, 1.2);
  return Finish("platform_bounce", "bounce on an obstacle after a streak (the ring squashes)", EFFECT_RATE,
                Encoding::Wav16, out);
}

Sound PlayerHit() {
  // A soft wet "plip" for every bounce contact; the game plays it at half volume.
  const double rate = EFFECT_RATE;
  Rng rng(303);
  Samples out = Drop(rate, 0.16, 950.0, 320.0, 0.022, 0.035);
  Samples splash = Silence(rate, 0.06);
  Biquad band;
  band.SetBandPass(1400.0, 0.8, rate);
  for (size_t i = 0; i < splash.size(); ++i)
    splash[i] = static_cast<float>(band.Process(rng.Bipolar()) * Percussive(static_cast<double>(i) / rate, 0.001, 0.012));
  MixInto(out, splash, 0, 0.6);
  return Finish("player_hit", "every bounce contact of the ball (with the splash), played at volume 0.5", EFFECT_RATE,
                Encoding::Wav16, out);
}

Sound ButtonClick() {
  const double rate = EFFECT_RATE;
  Rng rng(404);
  Samples out = Drop(rate, 0.06, 2400.0, 1500.0, 0.01, 0.007);
  MixInto(out, Drop(rate, 0.06, 700.0, 500.0, 0.01, 0.012), 0, 0.5);
  Biquad high;
  high.SetHighPass(4000.0, 0.7, rate);
  for (size_t i = 0; i < At(rate, 0.01); ++i)
    out[i] += static_cast<float>(high.Process(rng.Bipolar()) * Percussive(static_cast<double>(i) / rate, 0.0002, 0.0015) * 0.6);
  return Finish("button_click", "interface button click", EFFECT_RATE, Encoding::Wav16, out);
}

Sound GameOver() {
  // The ball shatters, then a falling "wah-wah" tells the player the run is over.
  const double rate = JINGLE_RATE;
  Rng rng(505);
  Samples out = Silence(rate, 1.7);
  MixInto(out, NoiseSweep(rate, rng, 0.6, 5000.0, 700.0, 0.7, 0.001, 0.09), 0, 0.8);
  MixInto(out, Drop(rate, 0.4, 180.0, 55.0, 0.06, 0.12), 0, 0.7);
  for (int grain = 0; grain < 18; ++grain) {
    double when = rng.Uniform() * rng.Uniform() * 0.45;
    MixInto(out, GlassGrain(rate, 1800.0 + rng.Uniform() * 3500.0, 0.01 + rng.Uniform() * 0.03), At(rate, when),
            0.12);
  }
  const double notes[] = {64, 63, 62, 61};  // E4 Eb4 D4 Db4: a chromatic fall
  double start = 0.3;
  for (int i = 0; i < 4; ++i) {
    double held = i < 3 ? 0.2 : 0.6;
    Samples voice = Silence(rate, held + 0.25);
    Oscillator saw, vibrato;
    Biquad low;
    Envelope env{0.02, 0.1, 0.8, 0.08};
    for (size_t s = 0; s < voice.size(); ++s) {
      double t = static_cast<double>(s) / rate;
      double wobble = i == 3 ? 0.012 * std::clamp((t - 0.1) / 0.2, 0.0, 1.0) * vibrato.Next(Wave::Sine, 6.0, rate) : 0.0;
      low.SetLowPass(500.0 + 1400.0 * env.At(t, held), 1.5, rate);  // the "wah": the filter follows the note
      voice[s] = static_cast<float>(low.Process(saw.Next(Wave::Saw, NoteHz(notes[i] - 12) * (1.0 + wobble), rate)) *
                                    env.At(t, held));
    }
    MixInto(out, voice, At(rate, start), 0.55);
    start += held + 0.03;
  }
  return Finish("game_over", "the ball shatters on an obstacle: shatter and a falling jingle", JINGLE_RATE,
                Encoding::OggVorbis, out);
}

Sound GameWin() {
  const double rate = JINGLE_RATE;
  Rng rng(606);
  Samples out = Silence(rate, 2.0);
  const double arpeggio[] = {72, 76, 79, 84};  // C5 E5 G5 C6
  for (int i = 0; i < 4; ++i) {
    MixInto(out, Instruments::Coin(rate, arpeggio[i], 0.3), At(rate, i * 0.09), 0.35);
    MixInto(out, Instruments::Bell(rate, arpeggio[i], 0.5), At(rate, i * 0.09), 0.3);
  }
  for (double note : {72.0, 76.0, 79.0, 84.0, 88.0})
    MixInto(out, Instruments::Bell(rate, note, 1.5), At(rate, 0.4), 0.22);
  for (double note : {48.0, 60.0}) MixInto(out, Instruments::Pad(rate, note, 0.9), At(rate, 0.38), 0.35);
  for (int sparkle = 0; sparkle < 14; ++sparkle) {
    double when = 0.4 + rng.Uniform() * 1.0;
    const double high[] = {96, 100, 103, 108};
    MixInto(out, GlassGrain(rate, NoteHz(high[rng.Next() % 4]), 0.03), At(rate, when), 0.06);
  }
  return Finish("game_win", "level won: rising arpeggio into a bright chord", JINGLE_RATE, Encoding::OggVorbis, out);
}

// The classic two-step coin: a short low note leaps up a fourth.
Samples CoinPair(double rate, double midi, double length) {
  Samples out = Instruments::Coin(rate, midi, 0.06);
  out.resize(At(rate, 0.06));
  FadeEdges(out, rate, 0.0, 0.004);
  MixInto(out, Instruments::Coin(rate, midi + 5, length), At(rate, 0.055), 1.0);
  return out;
}

Sound CoinsCollect() {
  const double rate = JINGLE_RATE;
  Rng rng(707);
  Samples out = Silence(rate, 1.0);
  double when = 0.0;
  for (int coin = 0; coin < 5; ++coin) {
    double detune = (rng.Uniform() - 0.5) * 0.3;
    MixInto(out, CoinPair(rate, 83 + detune, 0.45), At(rate, when), coin == 0 ? 0.6 : 0.42 - coin * 0.05);
    when += 0.07 + rng.Uniform() * 0.05;
  }
  return Finish("coins_collect", "coins collected (level reward, wheel, big reward, surveys, offerwall)", JINGLE_RATE,
                Encoding::OggVorbis, out);
}

Sound CoinsMultiplied() {
  const double rate = JINGLE_RATE;
  Samples out = Silence(rate, 1.2);
  const double climb[] = {79, 83, 86, 91, 95};  // G5 B5 D6 G6 B6: a G major climb
  for (int i = 0; i < 5; ++i) MixInto(out, Instruments::Coin(rate, climb[i], 0.3), At(rate, i * 0.075), 0.4);
  // A quick trill on top: the reward "shines".
  for (int i = 0; i < 8; ++i)
    MixInto(out, Instruments::Bell(rate, i % 2 == 0 ? 98 : 103, 0.3), At(rate, 0.4 + i * 0.05), 0.18 - i * 0.015);
  MixInto(out, Instruments::Bell(rate, 91, 0.8), At(rate, 0.38), 0.35);
  return Finish("coins_multiplied", "level coins multiplied after the rewarded video", JINGLE_RATE,
                Encoding::OggVorbis, out);
}

Sound Revive() {
  const double rate = JINGLE_RATE;
  Rng rng(808);
  Samples out = Silence(rate, 1.2);
  // A rising whoosh and glide lift the ball back into play, then a warm major chord.
  Samples whoosh = Silence(rate, 0.6);
  Biquad band;
  for (size_t i = 0; i < whoosh.size(); ++i) {
    double t = static_cast<double>(i) / rate;
    band.SetBandPass(300.0 * std::pow(15.0, t / 0.6), 1.2, rate);
    double level = std::sin(std::numbers::pi * t / 0.6);
    whoosh[i] = static_cast<float>(band.Process(rng.Bipolar()) * level);
  }
  MixInto(out, whoosh, 0, 0.7);
  Samples glide = Silence(rate, 0.55);
  Oscillator tri;
  for (size_t i = 0; i < glide.size(); ++i) {
    double t = static_cast<double>(i) / rate;
    double midi = 60.0 + 12.0 * (t / 0.55);
    glide[i] = static_cast<float>(tri.Next(Wave::Triangle, NoteHz(midi), rate) * std::sin(std::numbers::pi * t / 0.55));
  }
  MixInto(out, glide, 0, 0.3);
  for (double note : {72.0, 76.0, 79.0, 84.0}) MixInto(out, Instruments::Bell(rate, note, 0.9), At(rate, 0.5), 0.25);
  MixInto(out, Instruments::Pad(rate, 60.0, 0.35), At(rate, 0.45), 0.3);
  return Finish("revive", "revive granted after the rewarded video", JINGLE_RATE, Encoding::OggVorbis, out);
}
}  // namespace

// ---- the moments of a play: the full combo, its smashes, the finish, the coins landing ----

Sound ComboFull() {
  // The combo meter fills: a rising power-up sweep with a bright chime on top, so the player
  // hears that obstacles no longer stop the ball.
  const double rate = EFFECT_RATE;
  Rng rng(909);
  Samples out = Silence(rate, 0.55);
  Oscillator saw, sub;
  Biquad low;
  for (size_t i = 0; i < At(rate, 0.42); ++i) {
    double t = static_cast<double>(i) / rate;
    double frequency = 180.0 * std::pow(5.0, t / 0.42);
    low.SetLowPass(900.0 + 5000.0 * t / 0.42, 0.9, rate);
    double v = 0.6 * saw.Next(Wave::Saw, frequency, rate) + 0.5 * sub.Next(Wave::Sine, frequency * 0.5, rate);
    out[i] = static_cast<float>(low.Process(v) * std::sin(std::numbers::pi * std::min(1.0, t / 0.44)) * 0.7);
  }
  MixInto(out, NoiseSweep(rate, rng, 0.4, 800.0, 7000.0, 1.4, 0.2, 0.12), 0, 0.35);
  MixInto(out, Instruments::Bell(rate, 96, 0.25), At(rate, 0.3), 0.45);
  out.resize(At(rate, 0.75));  // the bell's ring is cut short: the play goes on at once
  return Finish("combo_full", "the combo meter fills (obstacles are smashed now)", EFFECT_RATE, Encoding::Wav16, out);
}

Sound ComboSmash() {
  // A ring smashed with a full combo: a deep boom under the ring's own break sound.
  const double rate = EFFECT_RATE;
  Rng rng(910);
  Samples out = Drop(rate, 0.34, 190.0, 48.0, 0.05, 0.11);
  Samples crunch = Silence(rate, 0.12);
  Biquad band;
  band.SetBandPass(900.0, 0.6, rate);
  for (size_t i = 0; i < crunch.size(); ++i)
    crunch[i] = static_cast<float>(band.Process(rng.Bipolar()) * Percussive(static_cast<double>(i) / rate, 0.001, 0.03));
  MixInto(out, crunch, 0, 0.8);
  return Finish("combo_smash", "each ring smashed while the combo is full (with the camera shake)", EFFECT_RATE,
                Encoding::Wav16, out);
}

Sound FinishLand() {
  // The ball lands on the finish platform: a round, springy thump and a splash of sparkle.
  const double rate = EFFECT_RATE;
  Rng rng(911);
  Samples out = Silence(rate, 0.6);
  MixInto(out, Drop(rate, 0.4, 260.0, 70.0, 0.04, 0.09), 0, 0.9);
  Samples spring = Silence(rate, 0.35);
  Oscillator body;
  for (size_t i = 0; i < spring.size(); ++i) {
    double t = static_cast<double>(i) / rate;
    double frequency = 330.0 * (1.0 + 0.08 * std::sin(2.0 * std::numbers::pi * 14.0 * t) * std::exp(-t / 0.1));
    spring[i] = static_cast<float>(body.Next(Wave::Triangle, frequency, rate) * Percussive(t, 0.003, 0.08));
  }
  MixInto(out, spring, At(rate, 0.01), 0.35);
  for (int grain = 0; grain < 9; ++grain) {
    double when = 0.03 + rng.Uniform() * 0.25;
    MixInto(out, GlassGrain(rate, 2600.0 + rng.Uniform() * 3000.0, 0.02 + rng.Uniform() * 0.03), At(rate, when),
            0.16);
  }
  return Finish("finish_land", "the ball lands on the finish platform (before the win jingle)", EFFECT_RATE,
                Encoding::Wav16, out);
}

Sound CoinLand() {
  // One coin lands in the balance pill: a short bright tick; the game raises its pitch coin by
  // coin, so a handful of them climbs.
  const double rate = EFFECT_RATE;
  Samples out = Instruments::Coin(rate, 88, 0.09);
  out.resize(std::min(out.size(), At(rate, 0.12)));
  return Finish("coin_land", "a flying coin lands in the balance pill (pitch rising coin by coin)", EFFECT_RATE,
                Encoding::Wav16, out);
}

std::vector<Sound> RenderEffects() {
  std::vector<Sound> sounds;
  sounds.push_back(PlatformDestruct());
  sounds.push_back(PlatformBounce());
  sounds.push_back(PlayerHit());
  sounds.push_back(GameOver());
  sounds.push_back(GameWin());
  sounds.push_back(CoinsCollect());
  sounds.push_back(CoinsMultiplied());
  sounds.push_back(Revive());
  sounds.push_back(ButtonClick());
  sounds.push_back(ComboFull());
  sounds.push_back(ComboSmash());
  sounds.push_back(FinishLand());
  sounds.push_back(CoinLand());
  return sounds;
}

}  // namespace SoundSynth
