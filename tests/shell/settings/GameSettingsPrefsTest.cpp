// The player's settings: defaults on a fresh install, the stored text forms, a restart that
// reads them back from the real SQLite file, and unknown keys.

#include "services/GameSettingsPrefs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "platform/runtime/Log.h"
#include "platform/storage/PreferenceStore.h"
#include "tests/support/ScopedPreferenceStore.h"

namespace fs = std::filesystem;
using Corvane::GameSettingsPrefs;
using Engine::PreferenceStore;

namespace {

// One "run of the app": a store opened on the file and the settings table loaded from it.
class SettingsRun {
 public:
  // The store is opened before the reload. The settings table is shared by the whole process and
  // would otherwise keep the values of an earlier run.
  explicit SettingsRun(const fs::path& file) : store(file) {
    GameSettingsPrefs::Reload();
  }
  // Order matters: pending changes are written while the store is open, then it is closed, and the
  // last reload keeps this file's values from lingering in the shared table.
  ~SettingsRun() {
    store->Flush();
    store.Reset();
    GameSettingsPrefs::Reload();
  }
  // Goes around the settings table, so tests can inspect the stored text or plant their own.
  PreferenceStore& Store() { return *store; }

 private:
  TestSupport::ScopedPreferenceStore store;
};

class GameSettingsPrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ringfall-settings-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so it needs the string's writable buffer.
    dir = mkdtemp(pattern.data());
    file = dir / "prefs.sqlite";
  }
  void TearDown() override {
    std::error_code error;
    // With an error code passed in, a failed cleanup neither throws nor fails the test.
    fs::remove_all(dir, error);
  }
  fs::path dir, file;
};

TEST_F(GameSettingsPrefsTest, FreshInstallHasTheDefaults) {
  SettingsRun run(file);
  EXPECT_FLOAT_EQ(GameSettingsPrefs::Get<float>("music"), 1.0f);
  EXPECT_FLOAT_EQ(GameSettingsPrefs::Get<float>("sound"), 1.0f);
  EXPECT_TRUE(GameSettingsPrefs::Get<bool>("vibration"));
  EXPECT_FALSE(GameSettingsPrefs::Get<bool>("no_ads"));
  // Reading alone writes nothing.
  EXPECT_FALSE(run.Store().HasKey("settings_music"));
}

TEST_F(GameSettingsPrefsTest, ChangesAreStoredAsTextAndReadBackOnTheNextRun) {
  {
    // The inner scope ends this run, which flushes and closes the file before the next run opens
    // it.
    SettingsRun run(file);
    GameSettingsPrefs::Set("vibration", false);
    GameSettingsPrefs::Set("music", 0.0f);
    GameSettingsPrefs::Set("sound", 0.5f);
    EXPECT_EQ(run.Store().GetString("settings_vibration"), "False");
    // Whole numbers are stored without a fraction: 0.0f becomes 0, and 1.0f below becomes 1.
    EXPECT_EQ(run.Store().GetString("settings_music"), "0");
    EXPECT_EQ(run.Store().GetString("settings_sound"), "0.5");
    EXPECT_FALSE(GameSettingsPrefs::Get<bool>("vibration"));
  }
  SettingsRun next(file);
  EXPECT_FALSE(GameSettingsPrefs::Get<bool>("vibration"));
  EXPECT_FLOAT_EQ(GameSettingsPrefs::Get<float>("music"), 0.0f);
  EXPECT_FLOAT_EQ(GameSettingsPrefs::Get<float>("sound"), 0.5f);
  GameSettingsPrefs::Set("music", 1.0f);
  EXPECT_EQ(next.Store().GetString("settings_music"), "1");
  GameSettingsPrefs::Set("vibration", true);
  EXPECT_EQ(next.Store().GetString("settings_vibration"), "True");
}

TEST_F(GameSettingsPrefsTest, TheTableIsReadOnceAndThenOnlyWritten) {
  SettingsRun run(file);
  EXPECT_FLOAT_EQ(GameSettingsPrefs::Get<float>("music"), 1.0f);
  run.Store().SetString("settings_music", "0");  // someone else writing the store mid-run
  // The store now says 0, but the answer still comes from the table loaded at the start of the
  // run.
  EXPECT_FLOAT_EQ(GameSettingsPrefs::Get<float>("music"), 1.0f);
}

TEST_F(GameSettingsPrefsTest, EmptyOrUnreadableStoredTextKeepsTheDefault) {
  {
    SettingsRun run(file);
    // Planted behind the table's back, these texts take effect only when the second run loads the
    // file.
    run.Store().SetString("settings_music", "");
    run.Store().SetString("settings_vibration", "maybe");
    run.Store().SetString("settings_sound", "0.25");
    run.Store().SetString("settings_no_ads", "true");  // any letter case, as the stored form is parsed
  }
  // Created before the run, because unreadable text is reported while the table loads.
  Engine::LogCapture log;
  SettingsRun run(file);
  EXPECT_FLOAT_EQ(GameSettingsPrefs::Get<float>("music"), 1.0f);
  EXPECT_TRUE(GameSettingsPrefs::Get<bool>("vibration"));
  EXPECT_FLOAT_EQ(GameSettingsPrefs::Get<float>("sound"), 0.25f);
  EXPECT_TRUE(GameSettingsPrefs::Get<bool>("no_ads"));
  EXPECT_TRUE(log.Contains("\"maybe\" for vibration"));
}

TEST_F(GameSettingsPrefsTest, UnknownKeysLogAndChangeNothing) {
  SettingsRun run(file);
  Engine::LogCapture log;
  EXPECT_FALSE(GameSettingsPrefs::Get<bool>("language"));
  // Keys are matched by letter case, so Music is unknown and yields 0, not the default of 1 that
  // music has.
  EXPECT_FLOAT_EQ(GameSettingsPrefs::Get<float>("Music"), 0.0f);
  GameSettingsPrefs::Set("language", true);
  // One message for each of the two reads and one for the write.
  EXPECT_EQ(log.Count("[GameSettings]: Unknown setting key!"), 3);
  EXPECT_FALSE(run.Store().HasKey("settings_language"));
  // The refused write is not even queued, so a later flush has nothing to save.
  EXPECT_FALSE(run.Store().HasPendingChanges());
}

}  // namespace
