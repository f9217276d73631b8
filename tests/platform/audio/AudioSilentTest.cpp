// A machine without a usable output: the game runs silent, says so once and never fails.

#include <gtest/gtest.h>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioSource.h"
#include "platform/runtime/Log.h"
#include "tests/platform/audio/AudioTestSupport.h"

using namespace Engine::Audio;

namespace {

TEST(AudioSilentTest, NoDeviceLogsOnceAndEverythingIsANoOp) {
  // Names a driver that does not exist, so opening fails on every machine. This works only if no
  // earlier call in the process has configured OpenAL.
  AudioTest::ConfigureOpenAl("drivers=nosuchdriver\n");
  AudioTest::TempDir dir;
  AudioTest::WriteSine(dir.Path() / "ring.wav", 440.0, 0.25, 0.5, 22050);

  // Must exist before the device, which logs its message while it is being constructed.
  Engine::LogCapture capture;
  AudioDevice device;
  EXPECT_FALSE(device.IsOpen());
  EXPECT_EQ(AudioDevice::Current(), nullptr);
  ASSERT_EQ(capture.Entries().size(), 1u);
  EXPECT_TRUE(capture.Contains("runs silent"));

  // Clips keep their metadata for whoever asks (lengths, names), but play nothing.
  auto clip = AudioClip::Load((dir.Path() / "ring.wav").string());
  EXPECT_TRUE(clip->IsLoaded());
  EXPECT_FALSE(clip->IsAudible());
  EXPECT_EQ(clip->Name(), "ring");
  // At 22050 Hz the clip holds 5512 whole frames out of 5512.5, so its length is about 0.24998 s
  // and the tolerance has to cover the lost half frame.
  EXPECT_NEAR(clip->Length(), 0.25f, 1e-4);

  AudioSource source;
  source.SetClip(clip);
  source.SetVolume(0.5f);
  source.SetPitch(2.0f);
  source.SetLoop(true);
  source.Play();
  source.PlayOneShot(clip, 0.5f);
  source.SetMute(true);
  source.Pause();
  source.UnPause();
  EXPECT_FALSE(source.IsPlaying());
  source.Stop();
  device.SetMasterVolume(0.5f);
  device.SetPaused(true);
  EXPECT_EQ(capture.Entries().size(), 1u) << "silence is reported once, not per sound";
}

// No device is created at all: the values live in the source and can be read back without one.
// Volume is held to 0..1, so 1.7 becomes 1 and -0.2 becomes 0.
TEST(AudioSilentTest, SourceSettingsAreClampedAndKept) {
  AudioTest::ConfigureOpenAl("drivers=nosuchdriver\n");
  AudioSource source;
  EXPECT_EQ(source.Volume(), 1.0f);
  EXPECT_EQ(source.Pitch(), 1.0f);
  source.SetVolume(1.7f);
  EXPECT_EQ(source.Volume(), 1.0f);
  source.SetVolume(-0.2f);
  EXPECT_EQ(source.Volume(), 0.0f);
  source.SetPitch(0.0f);
  // Zero must be replaced by some positive pitch. The exact lower bound is left open here.
  EXPECT_GT(source.Pitch(), 0.0f);
  source.SetPitch(1.5f);
  EXPECT_EQ(source.Pitch(), 1.5f);
}

}  // namespace
