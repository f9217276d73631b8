// The app system controller end to end: the real scenes and start-up modules against a local
// backend on loopback (its own store, which takes a copy of the shipped title data file in, so
// the operator's edit stays in the test's folder). At level 10 the incentivized prompt shows; a store visit that is too short shows
// the failure page and credits nothing; a visit of 21 seconds (the window loses its focus to
// the store and gets it back) credits 500 coins once on the backend, and a second visit
// credits nothing more. An operator then forces an update and the game shows the update page
// after its next refresh. Offscreen screenshots of the data-use screen, the rating prompt, the
// failure page and the update page go to $RINGFALL_SCREENSHOT_DIR (default
// /tmp/ringfall-system-shots).

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <numeric>
#include <thread>

#include "app/AppModules.h"
#include "app/AppOptions.h"
#include "app/AppRunner.h"
#include "app/SceneCatalog.h"
#include "economy/MyGameControllerScript.h"
#include "economy/MyPlayfabAPI.h"
#include "platform/device/ServiceSettings.h"
#include "platform/net/HttpService.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Window.h"
#include "platform/runtime/AppLifecycle.h"
#include "platform/runtime/Content.h"
#include "platform/runtime/LocalClock.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Random.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Button.h"
#include "server/LocalBackend.h"
#include "server/TitleData.h"
#include "services/SceneLoader.h"
#include "shell/MyGameSystemController.h"
#include "tests/economy/LedgerRows.h"
#include "tests/support/OffscreenWindow.h"
#include "tests/support/ScopedPreferenceStore.h"
#include "tests/support/ScreenshotFixture.h"

namespace {

constexpr double FRAME = 1.0 / 60.0;

std::filesystem::path ShotDir() { return TestSupport::ScreenshotDir("ringfall-system-shots"); }

class SystemGame {
 public:
  SystemGame() {
    folder = std::filesystem::temp_directory_path() / ("ringfall-system-e2e-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "title");
    std::filesystem::copy_file(Engine::Content::Path("backend/title.json"), folder / "title" / "title.json");
    std::filesystem::copy_file(Engine::Content::Path("backend/title-data.json"), TitleDataFile());
    Server::BackendOptions backendOptions;
    backendOptions.dataDir = folder / "backend";
    backendOptions.titleConfigPath = folder / "title" / "title.json";
    backend = std::make_unique<Server::LocalBackend>(backendOptions);
    ready = backend->Start();
    // The game plays against that backend as against a remote one.
    setenv("RINGFALL_BACKEND", "remote", 1);
    setenv("RINGFALL_PLAYFAB_URL", backend->BaseUrl().c_str(), 1);
    setenv("RINGFALL_PROBE_URL", (backend->BaseUrl() + "/probe").c_str(), 1);
    unsetenv("RINGFALL_ADS");
    store.Use(Engine::PreferenceStore::Open(folder / App::PREFERENCES_FILE));
    store->SetInt("lastLevel", 9);  // level 10 of a challenge under way
    store->SetInt("LivesKey", 5);
    Engine::ServiceSettings::ResetCurrent();
    Engine::Random::InitState(5);
    runtime = std::make_unique<Engine::Runtime>();
    Engine::LocalClock::Of(*runtime).SetClock([this] { return now; });
    App::RegisterCatalogScenes(*runtime);
    options.noRender = true;
    options.dataDir = folder;
    ready = ready && runtime->HasScene("Game") && runtime->HasScene("StartScene");
    if (ready) App::RunAppModules(*runtime, options);
  }
  ~SystemGame() {
    runtime->Shutdown();
    runtime.reset();
    store->Flush();
    store.Reset();
    backend->Stop();
    unsetenv("RINGFALL_BACKEND");
    unsetenv("RINGFALL_PLAYFAB_URL");
    unsetenv("RINGFALL_PROBE_URL");
    Engine::ServiceSettings::ResetCurrent();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::filesystem::path TitleDataFile() const { return folder / "title" / Server::TitleData::FILE_NAME; }
  void Start() { runtime->LoadSceneImmediately(App::FirstScene(*runtime, options)); }
  void Frame() {
    if (Engine::HttpService::Of(*runtime).Client().PendingCount() > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    runtime->Tick(FRAME);
    now += FRAME;
  }
  bool FramesUntil(const std::function<bool()>& done, int maxFrames = 6000) {
    for (int i = 0; i < maxFrames; ++i) {
      if (done()) return true;
      Frame();
    }
    return done();
  }
  // The window loses its focus to the store page, the player stays `seconds`, and comes back.
  void StoreVisit(double seconds) {
    Engine::AppLifecycle& life = Engine::AppLifecycle::Of(*runtime);
    life.Handle(Engine::AppLifecycle::Signal::FocusLost);
    now += seconds;
    life.Handle(Engine::AppLifecycle::Signal::FocusGained);
  }
  MyGameSystemController* System() const { return runtime->FindObjectOfType<MyGameSystemController>(); }
  static bool Shown(Engine::GameObject* page) { return page && page->ActiveInHierarchy(); }
  static void Press(Engine::GameObject* page, const std::string& button) {
    for (auto* candidate : page->GetComponentsInChildren<Engine::UI::Button>(true))
      if (candidate->gameObject().Name() == button) return candidate->onClick.Invoke();
    ADD_FAILURE() << "no button " << button << " on " << page->Name();
  }
  long long Coins(const std::string& source) const {
    long long sum = 0;
    for (const auto& row : EconomyTest::Ledger(folder / "backend", MyPlayfabAPI::instance->GetPlayfabId()))
      if (row.currency == "CO" && row.source == source) sum += row.delta;
    return sum;
  }
  long long Marker() const {
    long long sum = 0;
    for (const auto& row : EconomyTest::Ledger(folder / "backend", MyPlayfabAPI::instance->GetPlayfabId()))
      if (row.currency == "RS") sum += row.delta;
    return sum;
  }
  // The fade into the scene and the economy's loading cover are gone: what the player sees.
  void Settle() {
    FramesUntil(
        [] {
          Corvane::SceneLoader* loader = Corvane::SceneLoader::instance;
          MyGameControllerScript* economy = MyGameControllerScript::instance;
          return (!loader || !loader->FadePanelShown()) &&
                 (!economy || !economy->LoadingScreen || !economy->LoadingScreen->ActiveInHierarchy());
        },
        1200);
  }
  bool Screenshot(const std::string& name) {
    Engine::Window& window = TestSupport::OffscreenWindow(540, 960);
    if (!window.IsOpen()) return false;
    runtime->SetScreenSize(window.DrawableWidth(), window.DrawableHeight());
    Engine::RenderSystem::DrawFrame(*runtime, window.DrawableWidth(), window.DrawableHeight());
    return window.Screenshot((ShotDir() / (name + ".png")).string());
  }

  std::filesystem::path folder;
  std::unique_ptr<Server::LocalBackend> backend;
  TestSupport::ScopedPreferenceStore store{nullptr};
  std::unique_ptr<Engine::Runtime> runtime;
  App::AppOptions options;
  double now = 1'750'000'000.0;
  bool ready = false;
};

}  // namespace

TEST(RatingEndToEnd, AStoreVisitOf21SecondsCreditsFiveHundredCoinsOnceAndAnOperatorsUpdateShows) {
  Engine::Log::SetEchoToStderr(false);
  SystemGame game;
  if (!game.ready) GTEST_SKIP() << "the game scenes or the local backend are not in this build";
  Engine::LogCapture log(Engine::LogLevel::Debug);
  game.Start();

  ASSERT_TRUE(game.FramesUntil([&] { return game.System() && game.Shown(game.System()->IncentivizeRatingScreen); }))
      << "the incentivized prompt did not show at level 10: " << [&] {
           std::string all;
           for (const auto& e : log.Entries()) all += e.message + "\n";
           return all;
         }();
  MyGameSystemController& system = *game.System();
  EXPECT_EQ(system.CurrentLevelForShowRatingScreen(), 10);
  EXPECT_FALSE(game.Shown(system.NormalRatingScreen));
  // A first start: the data-use screen is over everything until it is accepted.
  ASSERT_TRUE(game.Shown(system.DataConcentScreen));
  game.Settle();
  game.Screenshot("data-use-screen");
  SystemGame::Press(system.DataConcentScreen, "Data Use Continue Button");
  EXPECT_FALSE(game.Shown(system.DataConcentScreen));
  game.Screenshot("rating-prompt");

  // Back too soon: the failure page, nothing credited.
  SystemGame::Press(system.IncentivizeRatingScreen, "Rating Rate Now Button");
  game.Frame();
  game.StoreVisit(5.0);
  ASSERT_TRUE(game.FramesUntil([&] { return game.Shown(system.FailedToGetIncentivizeRatingCoinsPage); }, 200));
  game.Screenshot("rating-failed");
  SystemGame::Press(system.FailedToGetIncentivizeRatingCoinsPage, "Rating Failed OK Button");
  EXPECT_TRUE(game.Shown(system.IncentivizeRatingScreen));

  // 21 seconds in the store: 500 coins and the rating marker, once.
  SystemGame::Press(system.IncentivizeRatingScreen, "Rating Rate Now Button");
  game.Frame();
  game.StoreVisit(21.0);
  ASSERT_TRUE(game.FramesUntil([&] { return log.Contains(MyGameSystemController::CreditedToast()); }))
      << "the coins were not shown as credited";
  EXPECT_FALSE(game.Shown(system.IncentivizeRatingScreen));
  EXPECT_EQ(game.Coins("rating"), 500);
  EXPECT_EQ(game.Marker(), 100);
  EXPECT_GE(MyPlayfabAPI::instance->CoinsBalance(), 500);

  // A second visit (the prompt opened again): the backend pays a rating once.
  system.IncentivizeRatingScreen->SetActive(true);
  SystemGame::Press(system.IncentivizeRatingScreen, "Rating Rate Now Button");
  game.Frame();
  game.StoreVisit(21.0);
  ASSERT_TRUE(game.FramesUntil([&] { return log.Contains("could not be credited"); }))
      << "the refused second rating was not told";
  ASSERT_TRUE(game.FramesUntil([&] { return MyPlayfabAPI::instance->Outbox().Empty(); }));
  EXPECT_EQ(game.Coins("rating"), 500);
  EXPECT_EQ(game.Marker(), 100);
  EXPECT_EQ(log.Count(MyGameSystemController::CreditedToast()), 1);

  // The operator forces an update; the game's next refresh shows the update page.
  std::string error;
  ASSERT_TRUE(game.backend->SetTitleData("AppLatestVersion", "1.1.0", error)) << error;
  ASSERT_TRUE(game.backend->SetTitleData("AppForceUpdate", "true", error)) << error;
  EXPECT_FALSE(game.Shown(system.AppUpdateScreen));
  system.InvokeRemoteSettings();
  ASSERT_TRUE(game.FramesUntil([&] { return game.Shown(system.AppUpdateScreen); }, 600));
  EXPECT_EQ(system.AppLatestVersion, "1.1.0");
  game.Screenshot("update-page");
}
