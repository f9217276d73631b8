// Playback through OpenAL Soft's wave-file device: what the sources do is checked in the
// recorded mix. The mixer runs at real speed, so each case plays well under a second.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioSource.h"
#include "platform/runtime/Log.h"
#include "tests/platform/audio/AudioTestSupport.h"

using namespace Engine::Audio;
using AudioTest::Recording;

namespace {

// Absolute sample level above which a frame counts as heard. A clip of amplitude 0.5 at 440 Hz and
// 44100 frames per second already reaches about 0.031 on its second sample, so the edges found by
// SoundingRange lie within a few frames of the real start and end.
constexpr float SOUNDING = 0.02f;

// Gives each test its own clip directory and an open device. The recording path is shared by the
// whole process, so a test must close its device and read the mix before another device is opened.
class AudioPlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the first call in a process writes the configuration. Later tests get the same path
    // back and their lines are ignored, so they must ask for the same setup.
    mixFile = AudioTest::ConfigureOpenAl("drivers=wave\nfrequency=44100\nchannels=stereo\n");
    OpenDevice();
  }

  // A failed ASSERT leaves only this helper. During SetUp gtest then skips the test body, while a
  // call from inside a test records the failure and carries on.
  void OpenDevice() {
    device = std::make_unique<AudioDevice>();
    ASSERT_TRUE(device->IsOpen()) << "the wave-file device should open";
  }

  // Closes the device (which finalizes the WAV header) and reads what was mixed.
  Recording CloseAndRecord() {
    // The order matters: the file can be read as a complete WAV only after the device has closed
    // it. Sources and clips that are still alive in the test outlive the device here.
    device.reset();
    return AudioTest::ReadRecording(mixFile);
  }

  // Writes a mono clip and loads it through the real loader. The device must be open already,
  // because a clip loaded without one is not audible. Names must differ within a test, since the
  // name is also the file name.
  std::shared_ptr<AudioClip> Sine(const std::string& name, double frequency, double seconds, double amplitude = 0.5) {
    auto file = dir.Path() / (name + ".wav");
    AudioTest::WriteSine(file, frequency, seconds, amplitude);
    auto clip = AudioClip::Load(file.string());
    EXPECT_TRUE(clip->IsAudible());
    return clip;
  }

  // Declared before the device so that it is destroyed after it: the clip files are removed only
  // once the device is gone.
  AudioTest::TempDir dir;
  std::filesystem::path mixFile;
  std::unique_ptr<AudioDevice> device;
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(AudioPlaybackTest, PitchScalesFrequencyAndShortensPlay) {
  struct Case {
    float pitch;
    double clipSeconds;
    double expectedHz;
    double expectedSeconds;
  };
  // Pitch works like playback speed: 2.0 turns 440 Hz into 880 Hz and 1.0 s into 0.5 s, and 1.5
  // gives 660 Hz and 0.6 / 1.5 = 0.4 s.
  const Case cases[] = {{2.0f, 1.0, 880.0, 0.5}, {1.5f, 0.6, 660.0, 0.4}};
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pitch " << c.pitch);
    // SetUp opened the device for the first case and CloseAndRecord closed it, so each later case
    // needs a new one and gets a recording of its own.
    if (!first) OpenDevice();
    first = false;
    AudioSource source;
    source.SetClip(Sine("tone", 440.0, c.clipSeconds));
    source.SetPitch(c.pitch);
    source.Play();
    EXPECT_TRUE(source.IsPlaying());
    // The limit is far above the expected 0.5 s. It only keeps a source that never ends from
    // hanging the test, and the next check then reports it.
    AudioTest::WaitForMixer([&] { return !source.IsPlaying(); }, 2.0);
    EXPECT_FALSE(source.IsPlaying());
    // Leaves 50 ms for the end of the sound to reach the file before the device closes.
    AudioTest::SleepSeconds(0.05);
    Recording mix = CloseAndRecord();

    auto [begin, end] = AudioTest::SoundingRange(mix.samples, SOUNDING);
    ASSERT_GT(end, begin) << "nothing was heard";
    double seconds = static_cast<double>(end - begin) / mix.sampleRate;
    EXPECT_NEAR(seconds, c.expectedSeconds, 0.03);
    double hz = AudioTest::ZeroCrossingFrequency(mix.samples, begin, end, mix.sampleRate);
    // One percent is 8.8 Hz at 880 Hz, far too narrow for an unshifted 440 Hz tone to pass.
    EXPECT_NEAR(hz, c.expectedHz, c.expectedHz * 0.01);
  }
}

TEST_F(AudioPlaybackTest, VolumeAndMuteReachAPlayingSource) {
  AudioSource source;
  source.SetClip(Sine("hum", 440.0, 0.5));
  // The four phases take at least 0.8 s and the clip lasts 0.5 s, so without looping the source
  // would fall silent before the last phase.
  source.SetLoop(true);
  source.Play();
  auto start = std::chrono::steady_clock::now();
  // Each phase lasts PHASE seconds of real time; the mix is measured in its middle.
  constexpr double PHASE = 0.2;
  AudioTest::SleepSeconds(PHASE);
  // A sleep may overrun, so the phase borders are taken from the clock and not assumed to be
  // multiples of PHASE.
  double toQuiet = SecondsSince(start);
  source.SetVolume(0.25f);
  AudioTest::SleepSeconds(PHASE);
  double toMuted = SecondsSince(start);
  source.SetMute(true);
  EXPECT_TRUE(source.IsPlaying()) << "a muted source still plays";
  AudioTest::SleepSeconds(PHASE);
  double toUnmuted = SecondsSince(start);
  source.SetMute(false);
  AudioTest::SleepSeconds(PHASE);
  double stop = SecondsSince(start);
  Recording mix = CloseAndRecord();

  // Ties the clock to the recording: the first audible frame stands for time zero, whatever
  // silence was mixed before playback began.
  size_t playStart = AudioTest::SoundingRange(mix.samples, SOUNDING).first;
  // Measures a phase without its edges. A phase from 0.0 to 0.2 s is read from 0.05 to 0.15 s,
  // which at 44100 Hz is about frames 2205 to 6615 after playStart.
  auto window = [&](double from, double to) {
    constexpr double MARGIN = 0.05;  // mixer latency and gain ramps
    return AudioTest::Rms(mix.samples, playStart + static_cast<size_t>((from + MARGIN) * mix.sampleRate),
                          playStart + static_cast<size_t>((to - MARGIN) * mix.sampleRate));
  };
  double loud = window(0.0, toQuiet);
  double quiet = window(toQuiet, toMuted);
  double muted = window(toMuted, toUnmuted);
  double unmuted = window(toUnmuted, stop);
  // Guards the divisions below: with next to nothing recorded, the ratios would mean nothing.
  ASSERT_GT(loud, 0.1);
  EXPECT_NEAR(quiet / loud, 0.25, 0.03);
  EXPECT_LT(muted, 1e-4);
  EXPECT_NEAR(unmuted / loud, 0.25, 0.03) << "unmuting restores the volume that was set";
}

TEST_F(AudioPlaybackTest, MutedFromTheStartIsSilent) {
  AudioSource source;
  source.SetClip(Sine("hum", 440.0, 0.3));
  // Muting comes before Play, so not even the first mixed frames may carry sound. The one-shot
  // started afterwards must respect the mute as well.
  source.SetMute(true);
  source.Play();
  source.PlayOneShot(Sine("blip", 660.0, 0.3));
  EXPECT_TRUE(source.IsPlaying());
  AudioTest::WaitForMixer([&] { return !source.IsPlaying(); }, 1.0);
  Recording mix = CloseAndRecord();
  // Measured over the whole recording with no margins, since there is no audible moment to leave
  // out.
  EXPECT_LT(AudioTest::Rms(mix.samples, 0, mix.samples.size()), 1e-5);
}

TEST_F(AudioPlaybackTest, OneShotsOverlapEachOtherAndTheMainClip) {
  AudioSource source;
  // The low amplitudes keep the sum of the clips under full scale: 0.25 + 0.25 + 0.5 x 0.25 =
  // 0.625. Clipping would distort the tone levels compared below.
  source.SetClip(Sine("music", 330.0, 0.6, 0.25));
  source.Play();
  source.PlayOneShot(Sine("coin", 440.0, 0.4, 0.25), 1.0f);
  source.PlayOneShot(Sine("click", 660.0, 0.4, 0.25), 0.5f);
  EXPECT_TRUE(source.IsPlaying());
  AudioTest::WaitForMixer([&] { return !source.IsPlaying(); }, 2.0);
  Recording mix = CloseAndRecord();

  auto [begin, end] = AudioTest::SoundingRange(mix.samples, SOUNDING);
  ASSERT_GT(end, begin);
  // The first 0.3 s after the start: all three sound together.
  size_t overlapEnd = begin + static_cast<size_t>(0.3 * mix.sampleRate);
  // The structured binding is copied under a new name because not every compiler accepts capturing
  // one directly.
  auto tone = [&, from = begin](double hz) {
    return AudioTest::ToneAmplitude(mix.samples, from, overlapEnd, hz, mix.sampleRate);
  };
  // No clip contains 1000 Hz, so its level serves as the noise floor. In 0.3 s the four
  // frequencies complete 99, 132, 198 and 300 whole cycles, which keeps one tone from leaking into
  // the measurement of another.
  double music = tone(330.0), coin = tone(440.0), click = tone(660.0), absent = tone(1000.0);
  EXPECT_GT(music, 20 * absent) << "the one-shots must not stop the main clip";
  EXPECT_GT(coin, 20 * absent);
  EXPECT_GT(click, 20 * absent);
  EXPECT_NEAR(coin / music, 1.0, 0.1);
  EXPECT_NEAR(click / coin, 0.5, 0.05) << "a one-shot plays at volume x volumeScale";
  // The main clip is longer than the one-shots and sounds alone at the end.
  double tail = static_cast<double>(end - begin) / mix.sampleRate;
  EXPECT_NEAR(tail, 0.6, 0.03);
}

TEST_F(AudioPlaybackTest, UnreadableFilesLogOnceAndStaySilent) {
  std::ofstream(dir.Path() / "garbage.wav") << "this is not a sound";
  // Opening and closing the stream at once leaves a file of zero bytes.
  std::ofstream(dir.Path() / "empty.ogg").close();
  const std::string files[] = {(dir.Path() / "missing.wav").string(), (dir.Path() / "garbage.wav").string(),
                               (dir.Path() / "empty.ogg").string()};
  AudioSource source;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    // A new capture for each file starts the counts at zero, so one line per file can be checked
    // exactly.
    Engine::LogCapture capture;
    auto clip = AudioClip::Load(file);
    EXPECT_EQ(capture.Count(file), 1) << "one line naming the file";
    EXPECT_EQ(capture.Entries().size(), 1u);
    EXPECT_FALSE(clip->IsLoaded());
    EXPECT_FALSE(clip->IsAudible());
    EXPECT_EQ(clip->Length(), 0.0f);
    // The name comes from the path alone, so it is there even when loading failed.
    EXPECT_EQ(clip->Name(), std::filesystem::path(file).stem().string());
    source.SetClip(clip);
    source.Play();
    source.PlayOneShot(clip);
    EXPECT_FALSE(source.IsPlaying());
  }
  // Gives the mixer time to write some frames, so that any stray sound from the failed clips would
  // be recorded.
  AudioTest::SleepSeconds(0.1);
  Recording mix = CloseAndRecord();
  EXPECT_LT(AudioTest::Rms(mix.samples, 0, mix.samples.size()), 1e-6);
}

// Checked through the state of the source alone; the mix is not read. A paused source reports
// IsPaused and not IsPlaying, and UnPause turns that round.
TEST_F(AudioPlaybackTest, PauseHoldsThePlaceAndStopEndsEverything) {
  AudioSource source;
  source.SetClip(Sine("hum", 440.0, 0.4));
  source.Play();
  source.Pause();
  EXPECT_TRUE(source.IsPaused());
  EXPECT_FALSE(source.IsPlaying());
  source.UnPause();
  EXPECT_TRUE(source.IsPlaying());
  // Started so that Stop has both the main clip and a one-shot to end.
  source.PlayOneShot(Sine("blip", 660.0, 0.4));
  source.Stop();
  EXPECT_FALSE(source.IsPlaying()) << "Stop ends the one-shots too";
}

TEST_F(AudioPlaybackTest, ClosingTheDeviceSilencesLiveClipsAndSources) {
  auto clip = Sine("hum", 440.0, 0.5);
  AudioSource source;
  source.SetClip(clip);
  source.SetLoop(true);
  source.Play();
  source.PlayOneShot(clip);
  // The clip and the source are still alive here, and both must notice that their device has gone.
  device.reset();
  EXPECT_FALSE(clip->IsAudible());
  EXPECT_FALSE(source.IsPlaying());
  source.Play();  // no device: a no-op, never a crash
  source.SetVolume(0.5f);
  EXPECT_FALSE(source.IsPlaying());

  // A new device gives the same source fresh voices for clips loaded into it.
  OpenDevice();
  auto again = Sine("hum2", 440.0, 0.2);
  // The clip is replaced by one loaded after the reopening, because the old one became inaudible
  // together with its device.
  source.SetClip(again);
  source.Play();
  EXPECT_TRUE(source.IsPlaying());
}

}  // namespace
