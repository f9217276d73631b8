// Decoding clips into the device: formats, channel layouts and folders.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <fstream>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioDevice.h"
#include "platform/runtime/Log.h"
#include "tests/platform/audio/AudioTestSupport.h"

using namespace Engine::Audio;

namespace {

// Gives each test an open audio device and a temporary folder for the files it writes.
class AudioClipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings have to be in place before the device is opened. OpenAL Soft's wave driver
    // writes to a file, so no sound card is needed.
    AudioTest::ConfigureOpenAl("drivers=wave\nfrequency=44100\nchannels=stereo\n");
    device = std::make_unique<AudioDevice>();
    ASSERT_TRUE(device->IsOpen());
  }

  // Writes `frames` of a quiet sine in the given libsndfile format.
  std::filesystem::path Write(const std::string& name, int format, int channels, int rate, int frames) {
    // The name may include a subfolder, which must already exist.
    auto path = dir.Path() / name;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
    // With a null handle, libsndfile reports why the last open failed.
    EXPECT_NE(out, nullptr) << sf_strerror(nullptr);
    // EXPECT does not stop the function, and writing through a null handle must be avoided.
    if (out == nullptr) return path;
    // Samples are interleaved: in a stereo file, frame 3 of channel 1 is at 3 * 2 + 1 = 7.
    std::vector<float> samples(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
      for (int c = 0; c < channels; ++c) samples[i * channels + c] = 0.3f * std::sin(0.05f * static_cast<float>(i));
    // This call counts frames, not single samples, so the channel count is not multiplied in.
    sf_writef_float(out, samples.data(), frames);
    // Closing completes the file; it must happen before a clip is loaded from the path.
    sf_close(out);
    return path;
  }

  AudioTest::TempDir dir;
  // Declared after the folder, so the device closes before the folder goes. Clips are local to the
  // test bodies and are released earlier still.
  std::unique_ptr<AudioDevice> device;
};

TEST_F(AudioClipTest, DecodesTheFormatsTheGameShips) {
  struct Case {
    std::string file;
    int format;
    int channels;
    int rate;
    int frames;
    // Differs from the file's own count for the four-channel case, which is expected to come out
    // as mono.
    int expectedChannels;
  };
  const Case cases[] = {
      {"mono16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 11025, 1},
      {"stereo16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 22050, 2},
      {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 48000, 4800, 1},
      {"music.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 44100, 44100, 2},
      {"quad.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4, 44100, 4410, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto clip = AudioClip::Load(Write(c.file, c.format, c.channels, c.rate, c.frames).string());
    EXPECT_TRUE(clip->IsLoaded());
    EXPECT_TRUE(clip->IsAudible());
    EXPECT_EQ(clip->Name(), std::filesystem::path(c.file).stem().string());
    EXPECT_EQ(clip->Channels(), c.expectedChannels);
    EXPECT_EQ(clip->SampleRate(), c.rate);
    EXPECT_EQ(clip->Frames(), c.frames);
    // Length is frames over rate: 11025 / 22050 = 0.5 s for the first case.
    EXPECT_NEAR(clip->Length(), static_cast<float>(c.frames) / c.rate, 1e-4);
  }
}

TEST_F(AudioClipTest, FolderGivesReadableClipsSortedByName) {
  auto folder = dir.Path() / "Audio";
  std::filesystem::create_directory(folder);
  // Written in the order b, a, c, so the sorted result cannot come from the order of creation. The
  // third file also checks that an upper-case extension is accepted.
  Write("Audio/b_wheel.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 44100, 4410);
  Write("Audio/a_coin.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 441);
  Write("Audio/c_click.WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 441);
  std::ofstream(folder / "notes.txt") << "not audio";
  // The extension promises audio but the content does not, so this file is left out with a log
  // entry, while the text file above is passed over silently.
  std::ofstream(folder / "broken.wav") << "not audio either";

  Engine::LogCapture capture;
  auto clips = AudioClip::LoadFolder(folder.string());
  ASSERT_EQ(clips.size(), 3u);
  EXPECT_EQ(clips[0]->Name(), "a_coin");
  EXPECT_EQ(clips[1]->Name(), "b_wheel");
  EXPECT_EQ(clips[2]->Name(), "c_click");
  EXPECT_TRUE(capture.Contains("broken.wav"));
  EXPECT_FALSE(capture.Contains("notes.txt"));

  // Cleared so that the count below covers the missing folder alone: an empty result and exactly
  // one log entry.
  capture.Clear();
  EXPECT_TRUE(AudioClip::LoadFolder((dir.Path() / "nowhere").string()).empty());
  EXPECT_EQ(capture.Count("nowhere"), 1);
}

TEST_F(AudioClipTest, GeneratedSamplesBecomeAClip) {
  // 2000 samples over two channels are 1000 frames, and at 8000 per second they last 0.125 s.
  std::vector<int16_t> stereo(2 * 1000, 1000);
  auto clip = AudioClip::FromSamples("generated", stereo, 2, 8000);
  EXPECT_TRUE(clip->IsAudible());
  EXPECT_EQ(clip->Frames(), 1000);
  EXPECT_FLOAT_EQ(clip->Length(), 0.125f);

  Engine::LogCapture capture;
  // 2000 samples also divide evenly into five channels, so it is the channel count that gets
  // refused. The result is still a clip, just a silent one.
  auto bad = AudioClip::FromSamples("five", stereo, 5, 8000);
  EXPECT_FALSE(bad->IsAudible());
  EXPECT_EQ(capture.Count("five"), 1);
}

}  // namespace

namespace {

// The sounds the game ships (rendered by tools/soundsynth) all load, and the music loops
// are long stereo tracks. Tests run from the repository root.
TEST_F(AudioClipTest, ShippedSoundsAllLoad) {
  // Captures from Warning upward; the final check needs it empty, so even a warning about one
  // sound fails the test.
  Engine::LogCapture capture(Engine::LogLevel::Warning);
  auto clips = AudioClip::LoadFolder("content/sounds");
  std::vector<std::string> names;
  for (const auto& clip : clips) {
    names.push_back(clip->Name());
    EXPECT_TRUE(clip->IsAudible()) << clip->Name();
    bool music = clip->Name().starts_with("music_");
    // The name prefix decides what is expected: music is stereo and longer than 20 s, the other
    // sounds are mono and shorter than 4 s.
    EXPECT_EQ(clip->Channels(), music ? 2 : 1) << clip->Name();
    if (music) EXPECT_GT(clip->Length(), 20.0f) << clip->Name();
    else EXPECT_LT(clip->Length(), 4.0f) << clip->Name();
  }
  // The exact list in sorted order, so adding, removing or renaming a sound means changing it here
  // too.
  const std::vector<std::string> expected = {"button_click", "coin_land",         "coins_collect", "coins_multiplied",
                                             "combo_full",   "combo_smash",       "finish_land",   "game_over",
                                             "game_win",     "music_breeze",      "music_sunny",   "platform_bounce",
                                             "platform_destruct", "player_hit",   "revive"};
  EXPECT_EQ(names, expected);
  EXPECT_TRUE(capture.Entries().empty());
}

}  // namespace

// A damaged Ogg Vorbis file must give a silent clip and a line naming it, and must not reach
// the decoder's header reader, which keeps its codec state when a header is cut off (the
// sanitizer build reports that as a leak at exit).
TEST_F(AudioClipTest, CutOffOrBrokenVorbisHeadersGiveASilentClipAndReleaseEverything) {
  // 4 * 22050 frames at 22050 per second make four seconds, enough for several audio pages.
  auto whole = Write("whole.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 22050, 4 * 22050);
  std::string bytes;
  {
    std::ifstream in(whole, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Pages start with "OggS": the first holds the identification header, the next ones the
  // comment and setup headers, then audio follows.
  std::vector<size_t> pages;
  // Collects the offset of each page marker; moving on by 4 skips the marker just found.
  for (size_t at = bytes.find("OggS"); at != std::string::npos; at = bytes.find("OggS", at + 4)) pages.push_back(at);
  // The cases need two header pages, then the first audio page at index 2 and a later one to cut
  // into.
  ASSERT_GE(pages.size(), 4u);
  // Holds just the two header pages; the untouched audio is added back in the table below.
  std::string brokenSetup = bytes.substr(0, pages[2]);
  // The middle of the second page: with pages at 58 and 4058, byte 2058 is changed.
  brokenSetup[pages[1] + (pages[2] - pages[1]) / 2] ^= 0x5A;  // a flipped byte: the page's checksum fails
  struct Case {
    const char* name;
    std::string content;
    // A word the log must contain, which tells a file that ends too soon from one with a bad
    // checksum.
    const char* expected;
  };
  // The first page is 58 bytes long, so 40 ends inside it. Adding 20 to the second page's offset
  // stops within that page's own 27-byte header, and the third cut takes the last 3 bytes off the
  // headers.
  const Case cases[] = {
      {"cut inside the identification header", bytes.substr(0, 40), "cut off"},
      {"cut after the identification header", bytes.substr(0, pages[1] + 20), "cut off"},
      {"cut just before the audio", bytes.substr(0, pages[2] - 3), "cut off"},
      {"a damaged header page", brokenSetup + bytes.substr(pages[2]), "damaged"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    auto path = dir.Path() / "broken.ogg";
    { std::ofstream(path, std::ios::binary) << test.content; }
    // Started after the file is written, and new for each case, so a message from an earlier case
    // cannot satisfy the checks.
    Engine::LogCapture capture;
    auto clip = AudioClip::Load(path.string());
    EXPECT_FALSE(clip->IsLoaded());
    EXPECT_FALSE(clip->IsAudible());
    EXPECT_TRUE(capture.Contains(path.string()));
    EXPECT_TRUE(capture.Contains(test.expected)) << "log: " << (capture.Entries().empty() ? "" : capture.Entries().back().message);
  }
  // Cut inside the last audio page: the headers are whole, so the pages before it play.
  auto cut = dir.Path() / "cut-audio.ogg";
  { std::ofstream(cut, std::ios::binary) << bytes.substr(0, pages.back() + 10); }
  auto partial = AudioClip::Load(cut.string());
  EXPECT_TRUE(partial->IsAudible());
  // Part of the four seconds is lost with the last page, so the length must lie strictly between 0
  // and 4.
  EXPECT_GT(partial->Length(), 0.0f);
  EXPECT_LT(partial->Length(), 4.0f);
}
