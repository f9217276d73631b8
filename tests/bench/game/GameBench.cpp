// Game scene benchmarks (logic only, no renderer):
//   BM_FrameHeld / BM_FrameBouncing   CPU per 1/60 s frame with 19 live rings, the finger held
//                                     (a ring breaks every three steps) or up (the ball bounces);
//                                     counter allocs/frame: heap allocations per frame after
//                                     warm-up, counted by the operator new replaced below.
//   BM_LoadScene100Rings              building the game scene and its first frame for a 100-ring level.
//   BM_AutoplayShippedLevels          every shipped level played headless by the autoplay driver
//                                     (150 ms reaction); counter realtime_x: game seconds played per
//                                     wall-clock second.
// Run: build/default/tests/bench/game/ringfall_game_bench

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>

#include <nlohmann/json.hpp>

#include "app/SceneCatalog.h"
#include "gameplay/GameController.h"
#include "gameplay/TimerController.h"
#include "gameplay/LevelContentLoader.h"
#include "gameplay/LevelController.h"
#include "gameplay/PlayerController.h"
#include "platform/render/Renderer.h"
#include "platform/runtime/Content.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Random.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/PreferenceStore.h"
#include "services/GameSettingsPrefs.h"
#include "tools/levelcheck/LevelRun.h"

// ---- allocation counting ---------------------------------------------------------------------

namespace {
std::atomic<long long> allocations{0};
}

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
// GCC sees free() of what an operator new returned; here both are ours and pair malloc/free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

constexpr double FRAME = 1.0 / 60.0;

// A database whose last level is long and clean (so a held finger breaks rings for the whole
// run) and has a level number high enough that the level timer never ends the play. The loader
// refuses levels of more than 1,000 rings, so the held run has a fixed frame count
// that a level of that length outlasts (about 3.6 frames a ring).
std::filesystem::path WriteDatabase(int rings, int levelIndex) {
  nlohmann::json levels = nlohmann::json::array();
  for (int i = 0; i < levelIndex; ++i) levels.push_back({{"template", 0}, {"ringsFromTop", {"000000000000"}}});
  levels.push_back({{"template", 0}, {"ringsFromTop", std::vector<std::string>(static_cast<std::size_t>(rings), "000000000000")}});
  nlohmann::json data = {{"templates", {{{"name", "Classic 12"}, {"segments", 12}}}},
                         {"presets", {{{"name", "B"}, {"start", "#ffb347"}, {"end", "#ff5e62"},
                                       {"cameraStart", "#2b1b4a"}, {"cameraEnd", "#8e5aa8"}}}},
                         {"levels", levels}};
  auto file = std::filesystem::temp_directory_path() /
                    ("ringfall-bench-" + std::to_string(rings) + "-" + std::to_string(levelIndex) + ".json");
  std::ofstream(file) << data.dump();
  return file;
}

struct GameScene {
  std::unique_ptr<Engine::PreferenceStore> store;
  std::unique_ptr<Engine::Runtime> runtime;

  GameScene(const std::filesystem::path& database, int levelIndex) {
    store = Engine::PreferenceStore::OpenInMemory();
    Engine::PreferenceStore::SetCurrent(store.get());
    Corvane::GameSettingsPrefs::Reload();
    store->SetInt(GameController::LAST_LEVEL_PREFS_NAME, levelIndex);
    Engine::Random::InitState(5);
    LevelContentLoader::SetShippedFile(database);
    runtime = std::make_unique<Engine::Runtime>();
    for (const App::SceneEntry& entry : App::SceneCatalog())
      if (entry.name == "Game") runtime->RegisterScene(entry.name, entry.build);
  }
  void Load() {
    runtime->LoadSceneImmediately("Game");
    runtime->Tick(FRAME);
  }
  ~GameScene() {
    runtime->Shutdown();
    runtime.reset();
    Engine::PreferenceStore::SetCurrent(nullptr);
  }
};

void FrameBench(benchmark::State& state, bool held) {
  Engine::Log::SetEchoToStderr(false);
  const int levelIndex = 999;
  GameScene scene(WriteDatabase(1000, levelIndex), levelIndex);
  scene.Load();
  PlayerController* player = PlayerController::instance;
  player->MouseDown();
  if (!held) {
    scene.runtime->Advance(30, FRAME);
    player->MouseUp();
  }
  scene.runtime->Advance(600, FRAME);  // warm-up: pools, tween slots and lists at their size
  // The challenge's level number (not the database's) sets the time limit, so the countdown
  // would end a long bouncing run with a game over: this measures play, not its end.
  if (auto* timer = scene.runtime->FindObjectOfType<TimerController>()) timer->EndTimer();
  const int liveRings = player->levelController->PlatformsQueueCount();
  const long long allocationsBefore = allocations.load();
  long long frames = 0;
  for (auto _ : state) {
    scene.runtime->Tick(FRAME);
    ++frames;
  }
  const long long allocated = allocations.load() - allocationsBefore;
  state.counters["live_rings"] = liveRings;
  state.counters["allocs/frame"] = frames ? static_cast<double>(allocated) / static_cast<double>(frames) : 0.0;
  state.counters["rings_broken"] = GameController::Score();
  if (player->HasDied() || player->HasWon()) state.SkipWithError("the play ended during the benchmark");
}

void BM_FrameHeld(benchmark::State& state) { FrameBench(state, true); }
void BM_FrameBouncing(benchmark::State& state) { FrameBench(state, false); }

void BM_LoadScene100Rings(benchmark::State& state) {
  Engine::Log::SetEchoToStderr(false);
  const auto database = WriteDatabase(100, 0);
  LevelContentLoader::SetShippedFile(database);
  (void)LevelContentLoader::Shipped();  // the database is read once per run of the app
  {
    // So are the interface kit's icons and shapes: one untimed load paints them, whichever
    // benchmark runs first.
    GameScene warmUp(database, 0);
    warmUp.Load();
  }
  for (auto _ : state) {
    state.PauseTiming();
    {
      auto scene = std::make_unique<GameScene>(database, 0);
      (void)LevelContentLoader::Shipped();
      state.ResumeTiming();
      scene->Load();
      state.PauseTiming();
      if (!PlayerController::instance || PlayerController::instance->levelController->PlatformsQueueCount() != 19)
        state.SkipWithError("the tower was not built");
    }
    state.ResumeTiming();
  }
}

void BM_AutoplayShippedLevels(benchmark::State& state) {
  Engine::Log::SetEchoToStderr(false);
  Engine::Log::SetMinimumLevel(Engine::LogLevel::Error);
  LevelContentLoader::SetShippedFile({});
  const int levels = LevelContentLoader::Shipped().database->LevelCount();
  double played = 0, wall = 0;
  int won = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int index = 0; index < levels; ++index) {
      LevelRun::Options options;
      options.levelIndex = index;
      options.seed = 1000 + static_cast<std::uint64_t>(index);
      const LevelRun::Result run = LevelRun::Run(options);
      played += static_cast<double>(run.physicsSteps) * Engine::Runtime::DEFAULT_FIXED_DELTA;
      won += run.report.won;
    }
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["levels"] = levels;
  state.counters["won"] = static_cast<double>(won) / static_cast<double>(state.iterations());
  state.counters["game_s"] = played / static_cast<double>(state.iterations());
  state.counters["realtime_x"] = wall > 0 ? played / wall : 0.0;
}

}  // namespace

BENCHMARK(BM_FrameHeld)->Unit(benchmark::kMicrosecond)->Iterations(1500)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FrameBouncing)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_LoadScene100Rings)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_AutoplayShippedLevels)->Unit(benchmark::kSecond)->Iterations(1);

BENCHMARK_MAIN();
