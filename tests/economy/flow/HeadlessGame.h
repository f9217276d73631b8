#pragma once
// The app's start-up headless in a fresh data folder, as `ringfall --autoplay` runs it: the real
// scenes and start-up modules (the embedded local backend on a loopback port, the advertising
// front with the stand-in network, the autoplay driver), on the manual clock.

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/AppModules.h"
#include "app/AppOptions.h"
#include "app/AppRunner.h"
#include "app/SceneCatalog.h"
#include "app/modules/AutoplayDriver.h"
#include "gameplay/GameController.h"
#include "platform/device/ServiceSettings.h"
#include "platform/net/HttpService.h"
#include "platform/render/Window.h"
#include "platform/runtime/Random.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/PreferenceStore.h"
#include "tests/support/OffscreenWindow.h"
#include "tests/support/ScopedPreferenceStore.h"
#include "tests/support/ScreenshotFixture.h"

namespace FlowTest {

constexpr double FRAME = 1.0 / 60.0;

inline std::filesystem::path ShotDir() { return TestSupport::ScreenshotDir("ringfall-flow-shots"); }

inline Engine::Window& SharedWindow() { return TestSupport::OffscreenWindow(540, 960); }

// The app's start-up in a fresh data folder: store, runtime, scenes, start-up modules, first scene.
class HeadlessGame {
 public:
  HeadlessGame(const std::string& name, std::uint64_t seed, bool headless) {
    folder = std::filesystem::temp_directory_path() / ("ringfall-flow-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    unsetenv("RINGFALL_ADS");
    store.Use(Engine::PreferenceStore::Open(folder / App::PREFERENCES_FILE));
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
    store->Flush();
    store.Reset();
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
    runtime->Tick(frameSeconds);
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
  TestSupport::ScopedPreferenceStore store{nullptr};
  std::unique_ptr<Engine::Runtime> runtime;
  App::AppOptions options;
  AutoplayDriver* driver = nullptr;
  bool ready = false;
  // The manual clock's frame (the autoplay decides in physics steps: any length plays alike).
  double frameSeconds = FRAME;
};

inline int LoadedLevelIndex() {
  return GameController::instance && GameController::instance->CurrentLevel() ? GameController::CurrentLevelIndex()
                                                                               : -1;
}

}  // namespace FlowTest
