// The audio service, the vibration service and the four settings toggles.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "economy/MySoundController.h"
#include "gameplay/AudioController.h"
#include "gameplay/AudioToggleButton.h"
#include "gameplay/MusicToggleButton.h"
#include "gameplay/SoundToggleButton.h"
#include "gameplay/Vibration.h"
#include "gameplay/VibrationToggleButton.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/Vibration.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/PreferenceStore.h"
#include "platform/ui/Image.h"
#include "platform/ui/SpriteFactory.h"
#include "services/GameSettingsPrefs.h"
#include "tests/support/ScopedPreferenceStore.h"

using namespace Engine;
using Corvane::AudioController;
using Corvane::AudioType;
using Corvane::GameSettingsPrefs;

namespace {

// The two tints differ in all four channels and are compared exactly, as the toggles should copy
// them unchanged.
const glm::vec4 ON{1.0f, 1.0f, 1.0f, 1.0f};
const glm::vec4 OFF{0.5f, 0.5f, 0.5f, 0.6f};

// The fixture's members are built in the order they are declared, so the in-memory store is
// current before the runtime exists and outlives it. SetUp reads the settings again from that
// empty store, so that nothing a previous test left behind shows through.
class AudioToggles : public ::testing::Test {
 protected:
  void SetUp() override {
    GameSettingsPrefs::Reload();
  }
  void TearDown() override {
    // Shutdown runs while the store is still in place, because TearDown comes before the fixture's
    // members are destroyed.
    runtime.Shutdown();
  }
  // Stored volumes as a previous run left them.
  void StoreVolumes(const char* music, const char* sound) {
    store->SetString("settings_music", music);
    store->SetString("settings_sound", sound);
    // The two volumes went straight into the store, past GameSettingsPrefs, so the settings must
    // be read again before a toggle or the controller asks for them.
    GameSettingsPrefs::Reload();
  }
  UI::Image* Graphic() { return GameObject::Create("Icon")->AddComponent<UI::Image>(); }

  TestSupport::ScopedPreferenceStore store;  // in memory, current while the fixture lives
  Runtime runtime;
  // Three separate sprites, so that comparing a graphic's sprite with one of them tells which icon
  // the toggle chose.
  UI::SpritePtr iconA = UI::SpriteFactory::Circle(16);
  UI::SpritePtr iconB = UI::SpriteFactory::Circle(18);
  UI::SpritePtr iconC = UI::SpriteFactory::Circle(20);
};

// ---- the three-state toggle ---------------------------------------------------------------------

TEST_F(AudioToggles, AudioToggleStartsFromTheStoredVolumes) {
  // The table fixes how two volumes become one of three states. Only full volume counts as on, so
  // 0.5 behaves like 0. Full music gives SoundsOn whatever the sound volume is; without it, full
  // sound gives MusicOff, and neither gives AudioOff.
  struct Case {
    const char* music;
    const char* sound;
    AudioToggleButton::State state;
    int icon;  // 0 sounds on, 1 music off, 2 audio off
    bool active;
  };
  const std::vector<Case> cases = {
      {"1", "1", AudioToggleButton::State::SoundsOn, 0, true},
      {"1", "0", AudioToggleButton::State::SoundsOn, 0, true},
      {"0", "1", AudioToggleButton::State::MusicOff, 1, true},
      {"0.5", "1", AudioToggleButton::State::MusicOff, 1, true},
      {"0", "0", AudioToggleButton::State::AudioOff, 2, false},
      {"0.5", "0.5", AudioToggleButton::State::AudioOff, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.music) + "/" + c.sound);
    StoreVolumes(c.music, c.sound);
    // The toggle is created after the volumes are stored and gets its graphic, icons and colours
    // before the tick. That first frame derives the state and paints it, so the checks come after
    // it.
    auto* toggle = GameObject::Create("Audio")->AddComponent<AudioToggleButton>();
    toggle->graphic = Graphic();
    toggle->soundsOnIcon = iconA;
    toggle->musicOffIcon = iconB;
    toggle->audioOffIcon = iconC;
    toggle->activeColor = ON;
    toggle->disableColor = OFF;
    runtime.Tick(0.02);
    EXPECT_EQ(toggle->GetState(), c.state);
    const UI::SpritePtr icons[] = {iconA, iconB, iconC};
    EXPECT_EQ(toggle->graphic->sprite, icons[c.icon]);
    EXPECT_EQ(toggle->graphic->color, c.active ? ON : OFF);
  }
}

TEST_F(AudioToggles, AudioToggleCyclesThroughItsThreeStates) {
  // Starting with the sound at 0 shows what a tap leaves alone: going to MusicOff must not bring
  // the sound back.
  StoreVolumes("1", "0");
  auto* toggle = GameObject::Create("Audio")->AddComponent<AudioToggleButton>();
  toggle->graphic = Graphic();
  toggle->soundsOnIcon = iconA;
  toggle->musicOffIcon = iconB;
  toggle->audioOffIcon = iconC;
  toggle->activeColor = ON;
  toggle->disableColor = OFF;
  runtime.Tick(0.02);
  ASSERT_EQ(toggle->GetState(), AudioToggleButton::State::SoundsOn);

  struct Step {
    AudioToggleButton::State state;
    UI::SpritePtr icon;
    glm::vec4 tint;
    float music, sound;
    const char* storedMusic;
    const char* storedSound;
  };
  // The first and last rows reach the same state with different sound volumes. Tap 1 starts from
  // music 1, sound 0 and ends at 0 and 0; tap 3 writes 1 to both, so tap 4 ends at music 0, sound
  // 1. MusicOff therefore writes the music volume alone.
  const std::vector<Step> steps = {
      {AudioToggleButton::State::MusicOff, iconB, ON, 0.0f, 0.0f, "0", "0"},  // sound stays 0
      {AudioToggleButton::State::AudioOff, iconC, OFF, 0.0f, 0.0f, "0", "0"},  // sound off (already 0)
      {AudioToggleButton::State::SoundsOn, iconA, ON, 1.0f, 1.0f, "1", "1"},   // both on
      {AudioToggleButton::State::MusicOff, iconB, ON, 0.0f, 1.0f, "0", "1"},
  };
  int tap = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(++tap);
    toggle->SwitchState();
    EXPECT_EQ(toggle->GetState(), step.state);
    EXPECT_EQ(toggle->graphic->sprite, step.icon);
    EXPECT_EQ(toggle->graphic->color, step.tint);
    // Each tap is checked twice, in the volume the audio service reports and in the text that
    // reaches the store, because the next run starts from the latter.
    EXPECT_FLOAT_EQ(AudioController::GetMusicVolume(), step.music);
    EXPECT_FLOAT_EQ(AudioController::GetSoundVolume(), step.sound);
    EXPECT_EQ(store->GetString("settings_music"), step.storedMusic);
    EXPECT_EQ(store->GetString("settings_sound"), step.storedSound);
  }
}

// ---- two-state toggles --------------------------------------------------------------------------

TEST_F(AudioToggles, MusicToggleCountsOnlyFullVolumeAsOn) {
  // Half volume reads as off, so the first tap raises the music to 1 instead of silencing it.
  StoreVolumes("0.5", "1");
  auto* toggle = GameObject::Create("Music")->AddComponent<MusicToggleButton>();
  toggle->graphic = Graphic();
  toggle->graphic->sprite = iconC;  // as authored
  toggle->musicOnIcon = iconA;
  toggle->musicOffIcon = iconB;
  toggle->activeColor = ON;
  toggle->disableColor = OFF;
  runtime.Tick(0.02);
  EXPECT_FALSE(toggle->IsActive());
  EXPECT_EQ(toggle->graphic->color, OFF);
  EXPECT_EQ(toggle->graphic->sprite, iconC);  // the first frame leaves the icon alone
  toggle->SwitchState();
  EXPECT_TRUE(toggle->IsActive());
  EXPECT_FLOAT_EQ(AudioController::GetMusicVolume(), 1.0f);
  EXPECT_EQ(toggle->graphic->sprite, iconA);
  EXPECT_EQ(toggle->graphic->color, ON);
  toggle->SwitchState();
  EXPECT_FLOAT_EQ(AudioController::GetMusicVolume(), 0.0f);
  EXPECT_EQ(store->GetString("settings_music"), "0");
  EXPECT_EQ(toggle->graphic->sprite, iconB);
  EXPECT_FLOAT_EQ(AudioController::GetSoundVolume(), 1.0f);  // sound untouched
}

// A tap has to change two things together: the stored sound volume, and the flag behind
// GetGameSoundStatus. That flag runs the other way from what its name suggests, as true means
// muted, so it is expected to be true when the toggle is off.
TEST_F(AudioToggles, SoundToggleWritesTheVolumeAndTheAppLayersMuteSwitch) {
  StoreVolumes("1", "1");
  // The sound controller has to exist first. The toggle looks it up as it wakes, which happens
  // inside AddComponent here, so the pointer is already set on the line after.
  auto* sounds = GameObject::Create("Sounds")->AddComponent<MySoundController>();
  auto* toggle = GameObject::Create("Sound")->AddComponent<SoundToggleButton>();
  EXPECT_EQ(toggle->mySoundController, sounds);  // found when it woke
  toggle->graphic = Graphic();
  toggle->audioOnIcon = iconA;
  toggle->audioOffIcon = iconB;
  toggle->activeColor = ON;
  toggle->disableColor = OFF;
  runtime.Tick(0.02);
  EXPECT_TRUE(toggle->IsActive());
  // Unlike the music toggle, this one sets its icon on the first frame.
  EXPECT_EQ(toggle->graphic->sprite, iconA);
  toggle->SwitchState();
  EXPECT_FALSE(toggle->IsActive());
  EXPECT_FLOAT_EQ(AudioController::GetSoundVolume(), 0.0f);
  EXPECT_TRUE(MySoundController::GetGameSoundStatus());  // muted
  EXPECT_EQ(toggle->graphic->sprite, iconB);
  EXPECT_EQ(toggle->graphic->color, OFF);
  toggle->SwitchState();
  EXPECT_FLOAT_EQ(AudioController::GetSoundVolume(), 1.0f);
  EXPECT_FALSE(MySoundController::GetGameSoundStatus());
}

// This toggle has no icons to set, so its state shows in the tint alone. The setting is stored as
// the words "True" and "False", with a capital letter, and a saved file depends on that spelling.
TEST_F(AudioToggles, VibrationToggleFollowsAndWritesTheSetting) {
  GameSettingsPrefs::Set("vibration", false);
  auto* toggle = GameObject::Create("Vibration")->AddComponent<VibrationToggleButton>();
  toggle->graphic = Graphic();
  toggle->activeColor = ON;
  toggle->disableColor = OFF;
  runtime.Tick(0.02);
  EXPECT_FALSE(toggle->IsActive());
  EXPECT_EQ(toggle->graphic->color, OFF);
  toggle->SwitchState();
  EXPECT_TRUE(GameSettingsPrefs::Get<bool>("vibration"));
  EXPECT_EQ(store->GetString("settings_vibration"), "True");
  EXPECT_EQ(toggle->graphic->color, ON);
  toggle->SwitchState();
  EXPECT_EQ(store->GetString("settings_vibration"), "False");
}

// ---- the audio service --------------------------------------------------------------------------

AudioClipPtr Tone(const std::string& name, double seconds) {
  // The length is cut to whole samples: 0.1 seconds gives 4410 of them and 5 seconds gives 220500.
  std::vector<int16_t> samples(static_cast<size_t>(44100 * seconds));
  // A sawtooth that repeats every 100 samples, 441 times a second, and climbs from -10000 to 9800.
  // The sum is done in size_t, so for small i it wraps below zero, and the cast to int16_t brings
  // the negative value back.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>((i % 100) * 200 - 10000);
  return Audio::AudioClip::FromSamples(name, samples, 1, 44100);
}

// Both master switches are on and no music clips are listed. The result is shared, so a test that
// keeps its pointer can flip a switch after the controller has taken the settings.
std::shared_ptr<AudioSettings> Settings() {
  auto settings = std::make_shared<AudioSettings>();
  settings->isAudioEnabled = true;
  settings->isMusicEnabled = true;
  return settings;
}

TEST_F(AudioToggles, ControllerWithoutSettingsLogsAndPlaysNothing) {
  // The capture has to be in place before AddComponent, because the controller wakes inside that
  // call and logs the missing settings there.
  LogCapture capture;
  auto* controller = GameObject::Create("Audio")->AddComponent<AudioController>();
  EXPECT_TRUE(capture.Contains("[AudioController]: Audio Settings is NULL!"));
  EXPECT_EQ(AudioController::instance, controller);
  // Without settings both calls must return quietly, and not even the pool of sources is created.
  AudioController::PlaySound(Tone("hit", 0.1), AudioType::Sound, 1.0f);
  AudioController::PlayRandomMusic();
  EXPECT_TRUE(controller->Sources().empty());
  EXPECT_TRUE(controller->ActiveSounds().empty());
}

// Adds an audio device to the toggles' fixture for the cases that need real sources. Those cases
// skip themselves when the device did not open.
class AudioService : public AudioToggles {
 protected:
  void SetUp() override {
    AudioToggles::SetUp();
    // The last argument, 0, keeps a driver already chosen in the environment; otherwise OpenAL
    // Soft gets its null driver, which needs no sound hardware. The variable has to be set before
    // the device is opened on the next line.
    setenv("ALSOFT_DRIVERS", "null", 0);
    device = std::make_unique<Audio::AudioDevice>();
  }
  void TearDown() override {
    // The order is the reverse of SetUp: the runtime shuts down first, so the controller's sources
    // go while the device they play on is still open.
    AudioToggles::TearDown();
    device.reset();
  }
  AudioController* MakeController(std::shared_ptr<AudioSettings> settings) {
    // Between BeginBuild and EndBuild a new component does not wake yet, which leaves room to
    // assign the settings. Without the pair, the controller would wake inside AddComponent and
    // find no settings, as the test above shows.
    runtime.BeginBuild();
    auto* controller = GameObject::Create("Audio")->AddComponent<AudioController>();
    controller->audioSettings = std::move(settings);
    runtime.EndBuild();
    return controller;
  }
  std::unique_ptr<Audio::AudioDevice> device;
};

TEST_F(AudioService, SoundsPlayAtTheStoredVolumeTimesTheirShareAndFollowVolumeChanges) {
  if (!device->IsOpen()) GTEST_SKIP() << "no OpenAL device";
  StoreVolumes("1", "1");
  auto* controller = MakeController(Settings());
  // The pool is filled as the controller wakes, before any sound is asked for.
  EXPECT_EQ(controller->Sources().size(), static_cast<size_t>(AudioController::AUDIO_SOURCES_AMOUNT));
  // The stored volume 1 times the share 0.5 gives the 0.5 expected below. The clips last five
  // seconds so that none of them ends and leaves the active list during the test.
  AudioController::PlaySound(Tone("hit", 5.0), AudioType::Sound, 0.5f);
  AudioController::PlaySound(Tone("break", 5.0), AudioType::Sound, 1.0f, 1.5f);
  ASSERT_EQ(controller->ActiveSounds().size(), 2u);
  EXPECT_FLOAT_EQ(controller->ActiveSounds()[0]->Volume(), 0.5f);
  EXPECT_FALSE(controller->ActiveSounds()[0]->Loop());
  EXPECT_FLOAT_EQ(controller->ActiveSounds()[1]->Pitch(), 1.5f);
  EXPECT_TRUE(controller->ActiveSounds()[0]->IsPlaying());
  // Sound off while they play: silent at once.
  AudioController::SetSoundVolume(0.0f);
  for (auto* source : controller->ActiveSounds()) EXPECT_FLOAT_EQ(source->Volume(), 0.0f);
  // Later sounds take the new volume too.
  AudioController::PlaySound(Tone("bounce", 5.0), AudioType::Sound, 1.0f);
  // New sounds join the end of the active list, so back() is the bounce. Its share is 1, but 1
  // times the stored 0 is still silent.
  EXPECT_FLOAT_EQ(controller->ActiveSounds().back()->Volume(), 0.0f);
}

TEST_F(AudioService, MusicLoopsAndAFifthVoiceAddsASource) {
  if (!device->IsOpen()) GTEST_SKIP() << "no OpenAL device";
  StoreVolumes("1", "1");
  auto settings = Settings();
  settings->musicAudioClips = {Tone("loop", 5.0)};
  auto* controller = MakeController(settings);
  AudioController::PlayRandomMusic();
  ASSERT_EQ(controller->ActiveMusic().size(), 1u);
  EXPECT_TRUE(controller->ActiveMusic()[0]->Loop());
  // The music already holds one source, so four sounds bring the voices to five. The pool grows
  // for the last one, and no playing sound is cut off to make room.
  for (int i = 0; i < 4; ++i) AudioController::PlaySound(Tone("s", 5.0), AudioType::Sound, 1.0f);
  EXPECT_EQ(controller->Sources().size(), 5u);
  // Music and sounds are kept in separate lists with separate volumes, so silencing one leaves the
  // other at 1.
  AudioController::SetMusicVolume(0.0f);
  EXPECT_FLOAT_EQ(controller->ActiveMusic()[0]->Volume(), 0.0f);
  EXPECT_FLOAT_EQ(controller->ActiveSounds()[0]->Volume(), 1.0f);
}

TEST_F(AudioService, MasterSwitchesAndMissingClips) {
  if (!device->IsOpen()) GTEST_SKIP() << "no OpenAL device";
  StoreVolumes("1", "1");
  auto settings = Settings();
  // With both switches off, a valid clip and a filled music list must still start nothing.
  settings->isAudioEnabled = false;
  settings->isMusicEnabled = false;
  settings->musicAudioClips = {Tone("loop", 5.0)};
  auto* controller = MakeController(settings);
  AudioController::PlaySound(Tone("hit", 5.0), AudioType::Sound, 1.0f);
  AudioController::PlayRandomMusic();
  EXPECT_TRUE(controller->ActiveSounds().empty());
  EXPECT_TRUE(controller->ActiveMusic().empty());
  for (auto& source : controller->Sources()) EXPECT_FALSE(source->IsPlaying());

  // The controller shares this settings object, so the change reaches it at once. Audio has to be
  // on again here for the call to get as far as the check for a null clip.
  settings->isAudioEnabled = true;
  LogCapture capture;
  AudioController::PlaySound(nullptr, AudioType::Sound, 1.0f);
  EXPECT_TRUE(capture.Contains("[AudioController]: Audio clip is null"));
  EXPECT_TRUE(controller->ActiveSounds().empty());
}

TEST_F(AudioService, SceneChangeStopsAndForgetsEverythingAndTheControllerSurvives) {
  if (!device->IsOpen()) GTEST_SKIP() << "no OpenAL device";
  StoreVolumes("1", "1");
  // The new scene builds nothing, so whatever is found after the change came through from before
  // it.
  runtime.RegisterScene("Empty", [](Scene&) {});
  auto settings = Settings();
  settings->musicAudioClips = {Tone("loop", 5.0)};
  auto* controller = MakeController(settings);
  AudioController::PlayRandomMusic();
  AudioController::PlaySound(Tone("hit", 5.0), AudioType::Sound, 1.0f);
  runtime.LoadScene("Empty");
  // LoadScene only asks for the change, and the tick carries it out, so the checks have to wait
  // for it.
  runtime.Tick(0.02);
  EXPECT_EQ(AudioController::instance, controller);
  EXPECT_TRUE(controller->ActiveMusic().empty());
  EXPECT_TRUE(controller->ActiveSounds().empty());
  for (auto& source : controller->Sources()) EXPECT_FALSE(source->IsPlaying());
  // A second scene's controller steps aside for the first.
  auto* duplicate = MakeController(settings);
  // The second controller is gone by the end of this frame. Counting the controllers before the
  // tick could still find two.
  runtime.Tick(0.02);
  EXPECT_EQ(AudioController::instance, controller);
  EXPECT_EQ(runtime.FindObjectsOfType<AudioController>().size(), 1u);
  (void)duplicate;
}

TEST_F(AudioToggles, VibrationServiceReachesThePlatformVibrator) {
  // The call counter is static and outlives a test, so it is cleared before counting.
  Engine::Vibration::ResetCount();
  Corvane::Vibration::Vibrate(40);
  EXPECT_EQ(Engine::Vibration::CallCount(), 1);
  EXPECT_EQ(Engine::Vibration::LastMilliseconds(), 40);
}

}  // namespace
