// The whole start-up as the headless game runs it: the real scenes, the start-up modules (the
// embedded local backend on a loopback port, with its data in the player's folder), the probe
// of the backend's own page, the login, and the fade into the game scene. A second start with
// the same data folder signs into the same account.

#include <gtest/gtest.h>

#include <string>

#include "app/AppModules.h"
#include "app/AppOptions.h"
#include "app/AppRunner.h"
#include "app/SceneCatalog.h"
#include "economy/MyPlayfabAPI.h"
#include "platform/runtime/Log.h"
#include "platform/ui/Image.h"
#include "services/SceneLoader.h"
#include "tests/shell/startup/ShellTestWorld.h"
#include "tests/support/ScopedPreferenceStore.h"

namespace {

struct StartOutcome {
  bool reachedGame = false;
  bool opaqueWhenReplaced = false;  // the fade covered the screen when the game scene came in
  bool panelHiddenAfterwards = false;
  std::string playFabId;
  bool skipped = false;
  std::string skipReason;
};

StartOutcome StartTheGame(const std::filesystem::path& folder) {
  StartOutcome outcome;
  TestSupport::ScopedPreferenceStore store(folder / App::PREFERENCES_FILE);
  Engine::ServiceSettings::ResetCurrent();
  {
    Engine::Runtime runtime;
    App::RegisterCatalogScenes(runtime);
    if (!runtime.HasScene("Game") || !runtime.HasScene("StartScene")) {
      outcome.skipped = true;
      outcome.skipReason = "the game scene (app/scenes/GameScene.cpp) is not in this build";
    } else {
      App::AppOptions options;
      options.noRender = true;
      options.dataDir = folder;
      App::RunAppModules(runtime, options);
      runtime.LoadSceneImmediately(App::FirstScene(runtime, options));

      for (int frame = 0; frame < 1200 && !outcome.reachedGame; ++frame) {
        ShellTest::Frame(runtime);
        if (runtime.ActiveScene().Name() == "Game") {
          outcome.reachedGame = true;
          Corvane::SceneLoader* loader = Corvane::SceneLoader::instance;
          outcome.opaqueWhenReplaced = loader && loader->FadePanelShown() && loader->fadePanel->Alpha() == 1.0f;
        }
      }
      if (outcome.reachedGame) {
        ShellTest::Frames(runtime, 40);
        Corvane::SceneLoader* loader = Corvane::SceneLoader::instance;
        outcome.panelHiddenAfterwards = loader && !loader->FadePanelShown();
        EXPECT_EQ(Corvane::SceneLoader::CurrentScene(), Corvane::Scenes::Game);
        EXPECT_EQ(Corvane::SceneLoader::PrevScene(), Corvane::Scenes::StartScene);
        EXPECT_EQ(runtime.ActiveScene().Name(), "Game");
      }
      if (MyPlayfabAPI::instance) outcome.playFabId = MyPlayfabAPI::instance->GetPlayfabId();
    }
    runtime.Shutdown();
  }
  store->Flush();
  store.Reset();
  Engine::ServiceSettings::ResetCurrent();
  return outcome;
}

}  // namespace

TEST(StartUp, TheHeadlessGameProbesLogsInAndFadesIntoTheGameThenASecondStartUsesTheSameAccount) {
  const std::filesystem::path folder = ShellTest::FreshFolder("e2e");
  Engine::LogCapture log;
  StartOutcome first = StartTheGame(folder);
  if (first.skipped) GTEST_SKIP() << first.skipReason;

  EXPECT_TRUE(log.Contains("[EmbeddedBackend] Local backend"));
  EXPECT_TRUE(ShellTest::HasLine(log, "Connected"));
  EXPECT_FALSE(ShellTest::HasLine(log, " No connection"));
  EXPECT_TRUE(log.Contains("[SceneLoader] Loading scene: Game"));
  ASSERT_TRUE(first.reachedGame);
  EXPECT_TRUE(first.opaqueWhenReplaced);
  EXPECT_TRUE(first.panelHiddenAfterwards);
  ASSERT_FALSE(first.playFabId.empty());

  log.Clear();
  StartOutcome second = StartTheGame(folder);
  ASSERT_TRUE(second.reachedGame);
  EXPECT_TRUE(ShellTest::HasLine(log, "Connected"));
  EXPECT_EQ(second.playFabId, first.playFabId);
  std::filesystem::remove_all(folder);
}
