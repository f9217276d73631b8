// The headless game end to end, as `ringfall --autoplay` runs it: the real scenes and start-up
// modules (the embedded local backend on a loopback port, the advertising front with the
// stand-in network and its simulated viewer, the autoplay driver), from the start scene's
// login into the game. The driver plays through the screen: it closes the challenge page,
// wins level 1 and collects the level's coins on the win panel; the backend's ledger then
// holds exactly that credit with its source, and the game scene comes back at level 2.
// A second case plays on until the stand-in network has shown a rewarded video (the coin
// multiplier) and an interstitial (on the replay path), and writes offscreen screenshots of
// both and of the game mid-combo to $RINGFALL_SCREENSHOT_DIR (default /tmp/ringfall-flow-shots).

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/AppModules.h"
#include "app/AppOptions.h"
#include "app/AppRunner.h"
#include "app/SceneCatalog.h"
#include "economy/MyGameControllerScript.h"
#include "economy/MyPlayfabAPI.h"
#include "gameplay/AutoplayDriver.h"
#include "gameplay/GameController.h"
#include "gameplay/PlayerController.h"
#include "platform/ads/StandInAdNetwork.h"
#include "platform/device/ServiceSettings.h"
#include "platform/net/HttpService.h"
#include "platform/render/Renderer.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Window.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Random.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/PreferenceStore.h"

namespace {

constexpr double FRAME = 1.0 / 60.0;

struct LedgerRow {
  std::string currency;
  long long delta = 0;
  std::string source;
  bool operator==(const LedgerRow&) const = default;
  friend void PrintTo(const LedgerRow& row, std::ostream* out) {
    *out << row.currency << " " << row.delta << " (" << row.source << ")";
  }
};

// The player's ledger rows, read straight from the backend's SQLite file.
std::vector<LedgerRow> Ledger(const std::filesystem::path& dataDir, const std::string& playFabId) {
  std::vector<LedgerRow> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2((dataDir / "backend.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    const char* sql = "SELECT currency, delta, source FROM ledger WHERE playfab_id = ?1 ORDER BY id";
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(stmt, 1, playFabId.c_str(), -1, SQLITE_TRANSIENT);
      while (sqlite3_step(stmt) == SQLITE_ROW)
        rows.push_back({reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), sqlite3_column_int64(stmt, 1),
                        reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2))});
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return rows;
}

std::filesystem::path ShotDir() {
  const char* env = std::getenv("RINGFALL_SCREENSHOT_DIR");
  std::filesystem::path dir = env && *env ? env : "/tmp/ringfall-flow-shots";
  std::filesystem::create_directories(dir);
  return dir;
}

Engine::Window& SharedWindow() {
  static Engine::Window* window = [] {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    auto* w = new Engine::Window();  // one GL context for the process
    Engine::WindowSettings settings;
    settings.width = 540;
    settings.height = 960;
    settings.vsync = false;
    settings.headless = true;
    w->Open(settings);
    return w;
  }();
  return *window;
}

// The app's start-up in a fresh data folder: store, runtime, scenes, start-up modules, first scene.
class HeadlessGame {
 public:
  HeadlessGame(const std::string& name, std::uint64_t seed, bool headless) {
    folder = std::filesystem::temp_directory_path() / ("ringfall-flow-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    unsetenv("RINGFALL_ADS");
    store = Engine::PreferenceStore::Open(folder / App::PREFERENCES_FILE);
    Engine::PreferenceStore::SetCurrent(store.get());
    Engine::ServiceSettings::ResetCurrent();
    Engine::Random::InitState(seed);
    runtime = std::make_unique<Engine::Runtime>();
    App::RegisterCatalogScenes(*runtime);
    options.noRender = !headless;
    options.headless = headless;
    options.autoplay = true;
    options.dataDir = folder;
    ready = runtime->HasScene("Game") && runtime->HasScene("StartScene");
    if (!ready) return;
    App::RunAppModules(*runtime, options);
    driver = runtime->FindObjectOfType<AutoplayDriver>();
    ready = driver != nullptr;
  }
  ~HeadlessGame() {
    runtime->Shutdown();
    runtime.reset();
    Engine::Renderer::ResetForTests();
    store->Flush();
    Engine::PreferenceStore::SetCurrent(nullptr);
    Engine::ServiceSettings::ResetCurrent();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  void Start() { runtime->LoadSceneImmediately(App::FirstScene(*runtime, options)); }
  // One frame of the manual clock; while web requests are out the loopback backend gets a
  // moment first (the manual clock does not wait for sockets by itself).
  void Frame() {
    if (Engine::HttpService::Of(*runtime).Client().PendingCount() > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    runtime->Tick(FRAME);
  }
  bool FramesUntil(const std::function<bool()>& done, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
      Frame();
      if (done()) return true;
    }
    return false;
  }
  std::filesystem::path BackendData() const { return folder / "backend"; }

  std::filesystem::path folder;
  std::unique_ptr<Engine::PreferenceStore> store;
  std::unique_ptr<Engine::Runtime> runtime;
  App::AppOptions options;
  AutoplayDriver* driver = nullptr;
  bool ready = false;
};

int LoadedLevelIndex() {
  return GameController::instance && GameController::instance->CurrentLevel() ? GameController::CurrentLevelIndex()
                                                                               : -1;
}

TEST(FlowEndToEnd, AutoplayWinsLevelOneCollectsItsCoinsOnTheBackendAndTheGameComesBackAtLevelTwo) {
  Engine::Log::SetEchoToStderr(false);
  // A seed whose win routine offers the level's coins (not the lucky wheel).
  HeadlessGame game("coins", 4, false);
  if (!game.ready) GTEST_SKIP() << "the game scenes or the autoplay module are not in this build";
  AutoplayDriver& driver = *game.driver;
  driver.slipChance = 0.0;
  driver.multiplyChance = 0.0;
  int collected = -1;
  int livesAtCollect = -1;
  std::vector<std::string> taps;
  auto previous = driver.onTap;
  driver.onTap = [&](const std::string& button) {
    if (previous) previous(button);
    taps.push_back(button);
    if (button == "Collect Button" && MyGameControllerScript::instance) {
      collected = MyGameControllerScript::instance->LevelCompleteCoins;
      livesAtCollect = MyGameControllerScript::instance->GetLives();
    }
  };
  game.Start();

  // Start-up, login, the challenge page, level 1, its win panel, the collect and the reload.
  ASSERT_TRUE(game.FramesUntil([&] { return driver.PlaysFinished() >= 1 && LoadedLevelIndex() == 1; }, 20000))
      << "plays " << driver.PlaysFinished() << ", level " << LoadedLevelIndex();
  ASSERT_EQ(driver.Reports().size(), 1u);
  EXPECT_TRUE(driver.Reports()[0].won);
  EXPECT_EQ(driver.Reports()[0].levelIndex, 0);
  ASSERT_FALSE(taps.empty());
  EXPECT_EQ(taps.front(), "Play Button");  // the first run's challenge page came first
  ASSERT_NE(collected, -1) << "the win routine did not offer the level's coins with this seed";
  EXPECT_GE(collected, 10);
  EXPECT_LE(collected, 21);
  EXPECT_EQ(std::count(taps.begin(), taps.end(), "NextLevelButton"), 0);

  // The credit went through the backend client; its answer is not awaited by the game.
  ASSERT_NE(MyPlayfabAPI::instance, nullptr);
  const std::string playFabId = MyPlayfabAPI::instance->GetPlayfabId();
  ASSERT_FALSE(playFabId.empty());
  const std::vector<LedgerRow> expected{{"CO", collected, "level"}};
  game.FramesUntil([&] { return Ledger(game.BackendData(), playFabId) == expected; }, 3000);
  EXPECT_EQ(Ledger(game.BackendData(), playFabId), expected);

  // The new play is level 2 of the challenge, with the lives it had.
  ASSERT_NE(MyGameControllerScript::instance, nullptr);
  EXPECT_EQ(MyGameControllerScript::instance->currentLevel, 2);
  EXPECT_EQ(MyGameControllerScript::instance->GetLives(), livesAtCollect);
  EXPECT_EQ(livesAtCollect, MyGameControllerScript::CHALLENGE_LIVES);
  game.FramesUntil([&] { return MyPlayfabAPI::instance && MyPlayfabAPI::instance->CoinsBalance() == collected; }, 600);
  EXPECT_EQ(MyPlayfabAPI::instance->CoinsBalance(), collected);
  Engine::Log::SetEchoToStderr(true);
}

// How many pixels of the last frame are close to `color`.
int PixelsNear(glm::vec3 color) {
  int width = 0, height = 0;
  auto rgba = SharedWindow().ReadPixels(width, height);
  int close = 0;
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    glm::vec3 px(rgba[i] / 255.0f, rgba[i + 1] / 255.0f, rgba[i + 2] / 255.0f);
    if (glm::length(px - color) < 0.1f) ++close;
  }
  return close;
}

TEST(FlowEndToEnd, TheStandInRewardedVideoAndInterstitialShowInTheFlowAndAreScreenshot) {
  if (!SharedWindow().IsOpen()) GTEST_SKIP() << "no offscreen GL context";
  Engine::Log::SetEchoToStderr(false);
  HeadlessGame game("ads", 4, true);
  if (!game.ready) GTEST_SKIP() << "the game scenes or the autoplay module are not in this build";
  Engine::Window& window = SharedWindow();
  game.runtime->SetScreenSize(window.DrawableWidth(), window.DrawableHeight());
  AutoplayDriver& driver = *game.driver;
  driver.slipChance = 0.0;
  driver.multiplyChance = 1.0;  // every coin reward is tripled through a rewarded video
  auto& ads = Engine::Ads::StandInAdNetwork::Current();
  const std::filesystem::path dir = ShotDir();

  // Only the frames that are photographed are drawn: the rest of the run is logic.
  auto shot = [&](const std::string& name) {
    Engine::RenderSystem::DrawFrame(window.DrawableWidth(), window.DrawableHeight());
    return window.Screenshot((dir / (name + ".png")).string());
  };
  bool videoShot = false, interstitialShot = false, comboShot = false;
  int comboFrames = 0, interstitialFrames = 0;
  int videoGold = 0, interstitialWhite = 0;
  game.Start();
  const bool done = game.FramesUntil(
      [&] {
        const auto card = ads.ShowingCard();
        if (card == Engine::Ads::StandInAdNetwork::Card::RewardedVideo && !videoShot &&
            ads.RewardedSecondsLeft() <= 3) {
          videoShot = shot("flow-rewarded-video");
          videoGold = PixelsNear({1.0f, 0.78f, 0.16f});
        }
        interstitialFrames = card == Engine::Ads::StandInAdNetwork::Card::Interstitial ? interstitialFrames + 1 : 0;
        if (interstitialFrames == 20 && !interstitialShot) {
          interstitialShot = shot("flow-interstitial");
          interstitialWhite = PixelsNear({1.0f, 1.0f, 1.0f});
        }
        PlayerController* ball = PlayerController::instance;
        const bool combo = ball && ball->isComboEnabled && ball->comboObject && ball->comboObject->ActiveInHierarchy();
        comboFrames = combo ? comboFrames + 1 : 0;
        if (comboFrames == 12 && !comboShot) comboShot = shot("flow-mid-combo");
        return videoShot && interstitialShot && comboShot;
      },
      60 * 400);
  EXPECT_TRUE(done) << "video " << videoShot << ", interstitial " << interstitialShot << ", combo " << comboShot
                    << " after " << driver.PlaysFinished() << " plays";
  EXPECT_TRUE(videoShot);
  EXPECT_TRUE(interstitialShot);
  EXPECT_TRUE(comboShot);
  // The cards really drew: the video's gold countdown ring, the interstitial's white card.
  EXPECT_GT(videoGold, 2000);
  EXPECT_GT(interstitialWhite, 20000);
  bool askedVideo = false, askedInterstitial = false;
  for (const auto& request : ads.Requests()) {
    askedVideo |= request.operation == "ShowRewardedVideo";
    askedInterstitial |= request.operation == "ShowInterstitial";
  }
  EXPECT_TRUE(askedVideo);
  EXPECT_TRUE(askedInterstitial);
  EXPECT_GE(driver.Taps().count("Collect x3 Button"), 1u);
  for (const char* name : {"flow-rewarded-video", "flow-interstitial", "flow-mid-combo"})
    EXPECT_TRUE(std::filesystem::exists(dir / (std::string(name) + ".png"))) << name;
  Engine::Log::SetEchoToStderr(true);
}

}  // namespace
