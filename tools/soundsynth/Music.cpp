/*
 * Turns songs written as text patterns into finished stereo loops. RenderSong walks a grid of
 * sixteenths and adds drums, bass, chords and pads to a dry bus, with some of them also going to a
 * reverb send. The melody gets a bus of its own so that it can be echoed before it joins both. The
 * reverb is then added to the dry bus, the ringing tail is folded onto the start, and the result
 * is interleaved and normalised. Those last stages depend on their order, since each works on the
 * complete output of the one before.
 */
#include "tools/soundsynth/Music.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "tools/soundsynth/Dsp.h"
#include "tools/soundsynth/Instruments.h"

namespace SoundSynth {
namespace {
using Samples = std::vector<float>;

constexpr int MUSIC_RATE = 44100;
// Every pattern string is indexed modulo this number, so each needs 16 characters.
constexpr int STEPS_PER_BAR = 16;
// Long enough for the last echoes and the reverb to ring out into the loop's start.
constexpr double TAIL_SECONDS = 4.0;

// The bass root is stored apart from the voicing, so chords can be inverted without moving the
// bass line.
struct Chord {
  int bassRoot;                // MIDI note of the bass root
  std::vector<int> voicing;    // MIDI notes of the chord voice
};

// One drum or bass line: one character per sixteenth, repeated every bar.
struct Song {
  std::string name;
  std::string use;
  // Counts quarter notes; a step is a quarter of a beat.
  double bpm;
  int bars;
  uint64_t seed;
  // Each name used in halfBarChords needs an entry here, because lookups use at(), which throws on
  // a missing key.
  std::map<std::string, Chord> chordTable;
  std::vector<std::string> halfBarChords;  // two entries per bar
  std::string melody;                       // "E5:4 G5:2 r:2 ..." lengths in sixteenths
  std::string bass;                         // '1' root, '5' fifth, '8' octave, '.' rest
  std::string chordRhythm;                  // 'x' = strike the chord
  std::string kick, snare, hats, extra;     // 'X' accent, 'x' hit, 'o' open hat, '.' rest
  // Replaces `snare` in the final bar; if empty, the normal pattern plays there too.
  std::string lastBarSnare;                 // a fill at the loop's end
  bool mellow;                              // instrument set: false bright, true soft
};

// Converts a name such as "A4" to a MIDI number, with C4 as 60: A4 is 12 * 5 + 9 = 69 and F#3 is
// 12 * 4 + 6 = 54. An unknown letter ends the program; a missing octave makes stoi throw.
int ParseNote(const std::string& text) {
  static const std::map<char, int> semitones = {{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5}, {'G', 7}, {'A', 9}, {'B', 11}};
  auto found = semitones.find(text.at(0));
  if (found == semitones.end()) {
    std::fprintf(stderr, "soundsynth: bad note %s\n", text.c_str());
    std::exit(1);
  }
  int value = found->second;
  size_t at = 1;
  if (text[at] == '#') ++value, ++at;
  else if (text[at] == 'b') --value, ++at;
  // The octave belongs to the letter, not to the shifted pitch, so Cb5 is 71, the same key as B4.
  int octave = std::stoi(text.substr(at));
  return 12 * (octave + 1) + value;
}

struct Note {
  int step;    // start in sixteenths from the loop's start
  int length;  // in sixteenths
  int midi;
};

// Start times are the running sum of the lengths. Rests produce no note but still move the
// position: "E5:4 r:2 G5:2" gives notes at steps 0 and 6.
std::vector<Note> ParseMelody(const std::string& text) {
  std::vector<Note> notes;
  std::istringstream in(text);
  std::string token;
  int step = 0;
  while (in >> token) {
    auto colon = token.find(':');
    std::string pitch = token.substr(0, colon);
    int length = std::stoi(token.substr(colon + 1));
    if (pitch != "r") notes.push_back({step, length, ParseNote(pitch)});
    step += length;
  }
  return notes;
}

// A stereo bus: instruments are panned into it with constant power.
struct Mix {
  Samples left, right;
  void Add(const Samples& voice, size_t offset, double gain, double pan) {
    // Maps pan -1..1 to an angle of 0..90 degrees. The factor of sqrt(2) makes the centre unity on
    // both sides; hard left gives 1.41 and 0, so the summed power stays the same across the range.
    double angle = (pan + 1.0) * std::numbers::pi / 4.0;
    MixInto(left, voice, offset, gain * std::cos(angle) * std::sqrt(2.0));
    MixInto(right, voice, offset, gain * std::sin(angle) * std::sqrt(2.0));
  }
};

Sound RenderSong(const Song& song) {
  const double rate = MUSIC_RATE;
  const double stepSeconds = 60.0 / song.bpm / 4.0;
  const int totalSteps = song.bars * STEPS_PER_BAR;
  // The length is rounded once for the whole loop. Sunny has 256 steps at 124 BPM, about 30.97 s,
  // which gives 1365677 frames.
  const size_t loopFrames = static_cast<size_t>(std::llround(totalSteps * stepSeconds * rate));
  const size_t bufferFrames = loopFrames + static_cast<size_t>(TAIL_SECONDS * rate);
  // Each position is computed from the step number, not by adding rounded step lengths. At 124 BPM
  // a step is 5334.68 frames; adding 5335 each time would be about 83 frames late after 256 steps.
  auto frameOf = [&](int step) { return static_cast<size_t>(std::llround(step * stepSeconds * rate)); };
  auto chordAt = [&](int step) -> const Chord& {
    // Integer division picks the half bar: step 20 / 8 is entry 2, the first half of the second
    // bar.
    return song.chordTable.at(song.halfBarChords.at(static_cast<size_t>(step / (STEPS_PER_BAR / 2))));
  };

  // One generator supplies all drum noise and velocity variation in step order, so adding or
  // removing a hit changes the sound of those after it. The seed keeps repeated runs alike.
  Rng rng(song.seed);
  Mix dry, send;  // `send` goes through the reverb
  for (Samples* bus : {&dry.left, &dry.right, &send.left, &send.right}) bus->assign(bufferFrames, 0.0f);
  Samples leadBus(bufferFrames, 0.0f);

  // Drums.
  for (int step = 0; step < totalSteps; ++step) {
    int inBar = step % STEPS_PER_BAR;
    bool lastBar = step / STEPS_PER_BAR == song.bars - 1;
    size_t at = frameOf(step);
    // Every call draws a new random value, so layered hits on the same step differ slightly.
    // Anything but 'X' gets the 0.75 level, including 'o'.
    auto velocity = [&](char c) { return (c == 'X' ? 1.0 : 0.75) * (0.92 + 0.08 * rng.Uniform()); };
    if (char c = song.kick[inBar]; c != '.') dry.Add(Instruments::Kick(rate), at, 0.9 * velocity(c), 0.0);
    const std::string& snare = lastBar && !song.lastBarSnare.empty() ? song.lastBarSnare : song.snare;
    if (char c = snare[inBar]; c != '.') {
      auto hit = song.mellow ? Instruments::Rim(rate) : Instruments::Snare(rate, rng);
      double gain = (song.mellow ? 0.35 : 0.5) * velocity(c);
      dry.Add(hit, at, gain, 0.05);
      send.Add(hit, at, gain * 0.5, 0.05);
      if (!song.mellow) dry.Add(Instruments::Clap(rate, rng), at, 0.25 * velocity(c), -0.1);
    }
    if (char c = song.hats[inBar]; c != '.') {
      // Only the bright set tells 'o' from 'x'; the shaker plays the same for both.
      auto hit = song.mellow ? Instruments::Shaker(rate, rng) : Instruments::HiHat(rate, rng, c == 'o');
      dry.Add(hit, at, (song.mellow ? 0.22 : 0.18) * velocity(c), 0.3);
    }
    if (char c = song.extra[inBar]; c != '.') {
      auto hit = song.mellow ? Instruments::Clap(rate, rng) : Instruments::HiHat(rate, rng, true);
      dry.Add(hit, at, 0.12 * velocity(c), -0.35);
      // The reverb share has a fixed gain here, while the dry hit follows the velocity.
      send.Add(hit, at, 0.1, -0.35);
    }
  }

  // Bass: each note lasts until the next one.
  for (int step = 0; step < totalSteps; ++step) {
    char c = song.bass[step % STEPS_PER_BAR];
    if (c == '.') continue;
    // Looks ahead to the next struck step, wrapping into the next bar and stopping at 8. In
    // Breeze's bass line the note on step 13 finds the next one at step 16, so its length is 3.
    int length = 1;
    while (length < 8 && song.bass[(step + length) % STEPS_PER_BAR] == '.') ++length;
    // The chord is taken where the note starts and kept, even if the note rings into the next half
    // bar. With a root of 36, '5' plays 43 and '8' plays 48.
    int midi = chordAt(step).bassRoot + (c == '5' ? 7 : c == '8' ? 12 : 0);
    double seconds = length * stepSeconds * 0.85;
    auto note = song.mellow ? Instruments::RoundBass(rate, midi, seconds) : Instruments::PluckBass(rate, midi, seconds);
    dry.Add(note, frameOf(step), song.mellow ? 0.55 : 0.5, 0.0);
  }

  // Chords: struck voicings plus a quiet pad holding each half bar.
  for (int step = 0; step < totalSteps; ++step) {
    if (song.chordRhythm[step % STEPS_PER_BAR] != 'x') continue;
    int length = 1;
    while (length < 8 && song.chordRhythm[(step + length) % STEPS_PER_BAR] != 'x') ++length;
    // The bright set holds the chord for half the gap to keep it choppy; the mellow set lets it
    // almost touch the next strike.
    double seconds = length * stepSeconds * (song.mellow ? 0.95 : 0.5);
    const Chord& chord = chordAt(step);
    for (size_t v = 0; v < chord.voicing.size(); ++v) {
      // Spreads the voices evenly from left to right: three notes get -0.5, 0 and 0.5, narrowed to
      // -0.3, 0 and 0.3 when added. The max keeps a one-note chord from dividing by zero.
      double pan = -0.5 + static_cast<double>(v) / std::max<size_t>(1, chord.voicing.size() - 1);
      auto note = song.mellow ? Instruments::ElectricPiano(rate, chord.voicing[v], seconds)
                              : Instruments::ChordPluck(rate, chord.voicing[v], seconds);
      double gain = song.mellow ? 0.16 : 0.12;
      dry.Add(note, frameOf(step), gain, pan * 0.6);
      send.Add(note, frameOf(step), gain * 0.6, pan * 0.6);
    }
  }
  for (int half = 0; half < song.bars * 2; ++half) {
    const Chord& chord = song.chordTable.at(song.halfBarChords[half]);
    for (size_t v = 0; v < chord.voicing.size(); ++v) {
      constexpr int STEPS_PER_HALF_BAR = STEPS_PER_BAR / 2;
      // Played an octave below the struck voicing, and started again each half bar even when the
      // chord stays the same.
      auto note = Instruments::Pad(rate, chord.voicing[v] - 12, STEPS_PER_HALF_BAR * stepSeconds * 0.9);
      double pan = v % 2 == 0 ? -0.6 : 0.6;
      dry.Add(note, frameOf(half * STEPS_PER_BAR / 2), 0.05, pan);
      send.Add(note, frameOf(half * STEPS_PER_BAR / 2), 0.05, pan);
    }
  }

  std::vector<Note> melody = ParseMelody(song.melody);
  // Notes are in time order, so checking the last one covers them all. A closing rest isn't
  // counted, as it leaves no note.
  if (!melody.empty() && melody.back().step + melody.back().length > totalSteps) {
    std::fprintf(stderr, "soundsynth: the melody of %s is longer than its %d bars\n", song.name.c_str(), song.bars);
    std::exit(1);
  }
  // Lead melody on its own bus, echoed, then centred with a little reverb.
  for (const Note& note : melody) {
    double seconds = note.length * stepSeconds * 0.9;
    auto voice = song.mellow ? Instruments::Marimba(rate, note.midi, seconds) : Instruments::Lead(rate, note.midi, seconds);
    MixInto(leadBus, voice, frameOf(note.step), song.mellow ? 0.45 : 0.28);
  }
  // The later stages index all buses up to bufferFrames, so the length is set again in case mixing
  // changed it.
  leadBus.resize(bufferFrames);
  // The delay of three sixteenths, about 0.36 s at 124 BPM, keeps the repeats on the grid. It has
  // to run before the two Adds below so that the echoes reach the reverb as well.
  Echo(leadBus, rate, stepSeconds * 3.0, 0.3, 0.35, 3000.0);
  dry.Add(leadBus, 0, 1.0, 0.0);
  send.Add(leadBus, 0, 0.5, 0.0);

  // The sides get different seeds so that their reverbs differ, which widens the tail.
  Samples wetLeft = Reverb(send.left, rate, 0.8, 0.35, song.seed + 1);
  Samples wetRight = Reverb(send.right, rate, 0.8, 0.35, song.seed + 2);
  for (size_t i = 0; i < bufferFrames; ++i) {
    dry.left[i] += wetLeft[i] * 0.35f;
    dry.right[i] += wetRight[i] * 0.35f;
  }

  // Seamless loop: whatever rings past the loop's end is what would ring into its start
  // on the next pass, so fold the tail back onto the beginning.
  for (Samples* channel : {&dry.left, &dry.right}) {
    // Frame loopFrames + 100 lands on frame 100. This must come before the resize, which drops the
    // tail, and the loop must last at least TAIL_SECONDS for one fold to be enough.
    for (size_t i = loopFrames; i < bufferFrames && i < channel->size(); ++i) (*channel)[i - loopFrames] += (*channel)[i];
    channel->resize(loopFrames);
  }

  Sound sound;
  sound.name = song.name;
  sound.use = song.use;
  sound.sampleRate = MUSIC_RATE;
  sound.channels = 2;
  sound.encoding = Encoding::OggVorbis;
  sound.loops = true;
  sound.samples.resize(loopFrames * 2);
  for (size_t i = 0; i < loopFrames; ++i) {
    sound.samples[2 * i] = dry.left[i];
    sound.samples[2 * i + 1] = dry.right[i];
  }
  // Runs after the fold, because the added tail can raise the peaks, and on both channels
  // together.
  Normalize(sound.samples, -1.0);
  return sound;
}

// Doubles each bar's chord into two half-bar entries: {"C", "G"} becomes C, C, G, G. Four chords
// repeated four times give the 32 entries that 16 bars need.
std::vector<std::string> Progression(const std::vector<std::string>& perBar, int repeats) {
  std::vector<std::string> halves;
  for (int r = 0; r < repeats; ++r)
    for (const std::string& chord : perBar) halves.insert(halves.end(), {chord, chord});
  return halves;
}

Song Sunny() {
  Song song;
  song.name = "music_sunny";
  song.use = "music loop, bright and upbeat (C major, 124 BPM)";
  song.bpm = 124;
  song.bars = 16;
  song.seed = 1001;
  song.mellow = false;
  song.chordTable = {{"C", {36, {64, 67, 72}}}, {"G", {43, {62, 67, 71}}},
                     {"Am", {45, {64, 69, 72}}}, {"F", {41, {65, 69, 72}}}};
  song.halfBarChords = Progression({"C", "G", "Am", "F"}, 4);
  song.halfBarChords.back() = "G";  // turnaround into the loop's start
  // Each literal is one bar and its lengths add up to 16. The literals are joined into one string,
  // so the space at the end of each keeps the tokens apart.
  song.melody =
      "E5:4 G5:2 E5:2 C5:4 D5:2 E5:2 "   "D5:4 B4:2 D5:2 G5:6 r:2 "
      "C5:4 E5:2 A5:2 G5:4 E5:2 C5:2 "   "A4:2 C5:2 F5:4 E5:4 D5:4 "
      "E5:4 G5:2 E5:2 C6:4 B5:2 G5:2 "   "A5:2 G5:2 D5:4 B4:4 D5:4 "
      "E5:2 A5:2 C6:4 B5:2 A5:2 E5:4 "   "F5:4 E5:2 D5:2 C5:8 "
      "G5:2 G5:2 A5:2 G5:2 E5:4 C5:4 "   "D5:2 D5:2 E5:2 D5:2 B4:8 "
      "C5:2 E5:2 A5:2 C6:2 B5:4 A5:4 "   "A5:2 G5:2 F5:2 E5:2 F5:4 G5:4 "
      "E5:4 G5:2 E5:2 C5:4 D5:2 E5:2 "   "D5:4 B4:2 D5:2 G5:6 r:2 "
      "C6:4 B5:2 A5:2 G5:4 E5:2 D5:2 "   "C5:6 r:2 D5:2 B4:2 D5:4";
  song.bass = "1.8.1.8.5.8.1.8.";
  song.chordRhythm = "..x...x...x...x.";
  song.kick = "X...x...X...x...";
  song.snare = "....X.......X...";
  song.lastBarSnare = "....X.....x.xxXx";
  song.hats = "x.x.x.x.x.x.x.x.";
  song.extra = "..............o.";
  return song;
}

Song Breeze() {
  Song song;
  song.name = "music_breeze";
  song.use = "music loop, relaxed and warm (A minor, 108 BPM)";
  song.bpm = 108;
  song.bars = 16;
  song.seed = 2002;
  song.mellow = true;
  song.chordTable = {{"Am7", {45, {57, 60, 64, 67}}}, {"Fmaj7", {41, {57, 60, 64, 65}}},
                     {"Cmaj7", {48, {55, 59, 60, 64}}}, {"G6", {43, {55, 59, 62, 64}}}};
  song.halfBarChords = Progression({"Am7", "Fmaj7", "Cmaj7", "G6"}, 4);
  song.melody =
      "A4:3 C5:3 E5:2 D5:4 C5:4 "   "A4:6 G4:2 A4:4 C5:4 "
      "E5:3 D5:3 C5:2 G4:4 E5:4 "   "D5:8 r:4 B4:2 D5:2 "
      "E5:3 G5:3 A5:2 G5:4 E5:4 "   "F5:3 E5:3 C5:2 A4:8 "
      "G4:2 C5:2 E5:2 G5:2 E5:4 D5:4 "   "D5:6 B4:2 G4:8 "
      "r:4 A5:2 G5:2 E5:4 D5:2 E5:2 "   "C5:4 A4:4 C5:2 D5:2 E5:4 "
      "r:4 G5:2 E5:2 D5:4 C5:2 D5:2 "   "B4:8 D5:4 G5:4 "
      "A5:4 G5:2 E5:2 D5:4 C5:2 D5:2 "   "E5:6 C5:2 A4:8 "
      "G4:2 A4:2 C5:2 E5:2 G5:4 E5:4 "   "D5:8 B4:4 r:4";
  song.bass = "1.....1...8..5..";
  song.chordRhythm = "x.....x...x.....";
  song.kick = "X......x..x.....";
  song.snare = "....x.......x...";
  song.lastBarSnare = "....x.......x.xx";
  song.hats = "x.X.x.X.x.X.x.X.";
  song.extra = "............x...";
  return song;
}
}  // namespace

// Each song has its own seed and generator, so adding or reordering songs leaves the others
// unchanged.
std::vector<Sound> RenderMusic() { return {RenderSong(Sunny()), RenderSong(Breeze())}; }

}  // namespace SoundSynth
