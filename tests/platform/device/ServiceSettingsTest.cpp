// The service settings: file, bad values and environment overrides.
#include "platform/device/ServiceSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/runtime/Content.h"
#include "platform/runtime/Log.h"

namespace {

// Tests here share two things that outlive a test object: the process environment and the settings
// behind Current(). The fixture clears the overrides before each test, so values exported in the
// developer's shell do not count, and clears them again afterwards together with Current(), so
// nothing leaks into the next test.
class ServiceSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearEnvironment(); }
  void TearDown() override {
    ClearEnvironment();
    Engine::ServiceSettings::ResetCurrent();
  }
  static void ClearEnvironment() {
    // A new test that sets another variable must add it here or restore it itself, as the
    // open-links test does for RINGFALL_OPEN_LINKS.
    for (const char* name : {"RINGFALL_BACKEND", "RINGFALL_TITLE_ID", "RINGFALL_PLAYFAB_URL", "RINGFALL_PROBE_URL"})
      ::unsetenv(name);
  }
};

TEST_F(ServiceSettingsTest, TheShippedFileSelectsTheEmbeddedBackendForTheShippedTitle) {
  Engine::ServiceSettings settings = Engine::ServiceSettings::Load(Engine::Content::Path("settings.json"));
  EXPECT_TRUE(settings.embeddedBackend);
  EXPECT_EQ(settings.titleId, "4F2A1");
  EXPECT_EQ(settings.customId.size(), 11u);
  EXPECT_EQ(settings.EffectivePlayFabBaseUrl(), "https://4F2A1.playfabapi.com");
  EXPECT_FALSE(settings.probeUrl.empty());
}

// Each row pairs one bad document with a fragment of the message it must log. Lower-case "4f2a1"
// and the number 7 fail differently: the first is text with a bad value, the second is not text at
// all.
TEST_F(ServiceSettingsTest, BadValuesAreLoggedAndTheDefaultsKept) {
  const struct {
    const char* json;
    const char* logged;
  } cases[] = {
      {"[1,2]", "not a JSON object"},
      {"{\"backend\":\"cloud\"}", "\"backend\" must be"},
      {"{\"titleId\":\"4f2a1\"}", "\"titleId\" has a value"},
      {"{\"titleId\":7}", "\"titleId\" must be text"},
      {"{\"probeUrl\":\"ftp://x\"}", "\"probeUrl\" has a value"},
      {"{\"playFabBaseUrl\":\"http://evil host\"}", "\"playFabBaseUrl\" has a value"},
      {"{\"customId\":\"12ab\"}", "\"customId\" has a value"},
      {"{\"values\":{\"list\":[1]}}", "values.list must be"},
  };
  // A default-constructed object is the reference, so the comparisons still hold when a built-in
  // value changes.
  Engine::ServiceSettings defaults;
  for (const auto& c : cases) {
    // A new capture for each row keeps a message logged by an earlier row from satisfying this
    // one.
    Engine::LogCapture capture;
    Engine::ServiceSettings settings = Engine::ServiceSettings::Parse(c.json);
    EXPECT_TRUE(capture.Contains(c.logged)) << c.json;
    EXPECT_TRUE(settings.embeddedBackend) << c.json;
    EXPECT_EQ(settings.titleId, defaults.titleId) << c.json;
    EXPECT_EQ(settings.probeUrl, defaults.probeUrl) << c.json;
    EXPECT_EQ(settings.playFabBaseUrl, defaults.playFabBaseUrl) << c.json;
    EXPECT_EQ(settings.customId, defaults.customId) << c.json;
  }
}

TEST_F(ServiceSettingsTest, TheFileSwitchesToRemoteServicesAndTheEnvironmentOverridesIt) {
  Engine::ServiceSettings settings = Engine::ServiceSettings::Parse(
      R"({"backend":"remote","titleId":"ABC12","probeUrl":"https://probe.example/","values":{"pollfishKey":"k","n":3}})");
  EXPECT_FALSE(settings.embeddedBackend);
  EXPECT_EQ(settings.EffectivePlayFabBaseUrl(), "https://ABC12.playfabapi.com");
  EXPECT_EQ(settings.values.at("pollfishKey"), "k");
  // The JSON holds the number 3, which is kept as the text "3". A list under "values" is refused
  // instead, as the values.list row above shows.
  EXPECT_EQ(settings.values.at("n"), "3");

  ::setenv("RINGFALL_BACKEND", "embedded", 1);
  ::setenv("RINGFALL_TITLE_ID", "00FF0", 1);
  ::setenv("RINGFALL_PLAYFAB_URL", "http://127.0.0.1:9000", 1);
  ::setenv("RINGFALL_PROBE_URL", "not a url", 1);
  Engine::LogCapture capture;
  // The overrides change the object that was already parsed, so the variables have to be set
  // before this call. Three are valid and replace the file's values; the fourth is refused and
  // leaves probeUrl as parsed.
  settings.ApplyEnvironment();
  EXPECT_TRUE(settings.embeddedBackend);
  EXPECT_EQ(settings.titleId, "00FF0");
  EXPECT_EQ(settings.EffectivePlayFabBaseUrl(), "http://127.0.0.1:9000");
  EXPECT_EQ(settings.probeUrl, "https://probe.example/") << "a bad override is ignored";
  EXPECT_TRUE(capture.Contains("RINGFALL_PROBE_URL is not an http(s) address"));
}

TEST_F(ServiceSettingsTest, AMissingFileGivesTheBuiltInSettings) {
  Engine::LogCapture capture;
  Engine::ServiceSettings settings = Engine::ServiceSettings::Load("/nonexistent/settings.json");
  EXPECT_TRUE(settings.embeddedBackend);
  EXPECT_EQ(settings.titleId, "4F2A1");
  EXPECT_TRUE(capture.Contains("[Settings] No settings file"));
}

TEST_F(ServiceSettingsTest, CurrentCanBeReplaced) {
  Engine::ServiceSettings mine;
  mine.probeUrl = "http://127.0.0.1:1/probe";
  Engine::ServiceSettings::SetCurrent(mine);
  EXPECT_EQ(Engine::ServiceSettings::Current().probeUrl, "http://127.0.0.1:1/probe");
  Engine::ServiceSettings::ResetCurrent();
  EXPECT_EQ(Engine::ServiceSettings::Current().titleId, "4F2A1");
}

}  // namespace

TEST_F(ServiceSettingsTest, TheOpenLinksSettingAndItsEnvironmentOverrideTurnTheSystemBrowserOff) {
  const char* kept = std::getenv("RINGFALL_OPEN_LINKS");
  // The text is copied now because the pointer from getenv may stop being valid once setenv or
  // unsetenv runs. Afterwards the pointer serves just to tell whether the variable was set.
  const std::string before = kept ? kept : "";
  struct Case {
    const char* json;
    const char* environment;  // null: unset
    bool openLinks;
  };
  const Case cases[] = {
      {"{}", nullptr, true},
      {"{\"openLinks\":false}", nullptr, false},
      {"{\"openLinks\":\"no\"}", nullptr, true},  // not a boolean: logged, links open
      {"{\"openLinks\":true}", "0", false},
      {"{\"openLinks\":false}", "1", true},
      {"{\"openLinks\":false}", "maybe", false},  // a bad override is ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.json) + " / " + (c.environment ? c.environment : "unset"));
    if (c.environment)
      ::setenv("RINGFALL_OPEN_LINKS", c.environment, 1);
    else
      ::unsetenv("RINGFALL_OPEN_LINKS");
    Engine::ServiceSettings settings = Engine::ServiceSettings::Parse(c.json);
    settings.ApplyEnvironment();
    EXPECT_EQ(settings.openLinks, c.openLinks);
  }
  // An unset variable and an empty one both leave an empty copy, so the pointer decides between
  // setting and unsetting.
  if (kept)
    ::setenv("RINGFALL_OPEN_LINKS", before.c_str(), 1);
  else
    ::unsetenv("RINGFALL_OPEN_LINKS");
}
