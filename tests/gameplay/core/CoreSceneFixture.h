#pragma once
// The real game scene on the manual clock with levels written for the case at hand: each case
// writes a small level database, points the shipped content at it and loads "Game" with the
// level it wants. One frame is exactly one physics step (0.02 s), so steps can be counted.

#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/SceneCatalog.h"
#include "gameplay/GameController.h"
#include "gameplay/LevelContentLoader.h"
#include "gameplay/LevelController.h"
#include "gameplay/Platforms.h"
#include "gameplay/PlayerController.h"
#include "platform/render/Renderer.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Random.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/PreferenceStore.h"
#include "services/GameSettingsPrefs.h"
#include "tests/support/ScopedPreferenceStore.h"

namespace CoreTest {

inline constexpr double STEP = 0.02;

// A ring string of the 12-segment template: all normal, all obstacle.
inline std::string Clean() { return std::string(12, '0'); }
inline std::string Wall() { return std::string(12, '1'); }
inline std::vector<std::string> Rings(int count, const std::string& ring = Clean()) {
  return std::vector<std::string>(static_cast<std::size_t>(count), ring);
}

inline nlohmann::json Database(const std::vector<std::vector<std::string>>& levelsFromTop) {
  nlohmann::json levels = nlohmann::json::array();
  for (const auto& rings : levelsFromTop) levels.push_back({{"template", 0}, {"ringsFromTop", rings}});
  return {{"templates", {{{"name", "Classic 12"}, {"segments", 12}}}},
          {"presets", {{{"name", "Test"}, {"start", "#ff0000"}, {"end", "#0000ff"}, {"cameraStart", "#000000"},
                        {"cameraEnd", "#ffffff"}}}},
          {"levels", levels}};
}

class CoreScene : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine::Log::SetEchoToStderr(false);
    Corvane::GameSettingsPrefs::Reload();
    Engine::Random::InitState(3);
    folder = std::filesystem::temp_directory_path() /
             ("ringfall-core-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    if (runtime) {
      runtime->Shutdown();
      runtime.reset();
    }
    LevelContentLoader::SetShippedFile({});
    Corvane::GameSettingsPrefs::Reload();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    Engine::Log::SetEchoToStderr(true);
  }

  // Writes the database, loads the game scene on level `index` and runs its first frame.
  void Load(const nlohmann::json& database, int index = 0) {
    const auto file = folder / "levels.json";
    {
      std::ofstream out(file);
      out << database.dump(1);
    }
    LevelContentLoader::SetShippedFile(file);
    store->SetInt(GameController::LAST_LEVEL_PREFS_NAME, index);
    runtime = std::make_unique<Engine::Runtime>();
    for (const App::SceneEntry& entry : App::SceneCatalog())
      if (entry.name == "Game") runtime->RegisterScene(entry.name, entry.build);
    runtime->LoadSceneImmediately("Game");
    runtime->Tick(STEP);
    player = PlayerController::instance;
    tower = player ? player->levelController : nullptr;
    ASSERT_NE(player, nullptr);
    ASSERT_NE(tower, nullptr);
  }
  void Steps(int count) { runtime->Advance(count, STEP); }
  int RingsBroken() const { return tower->RingCount() - (tower->lastSpawnedPlatformIndex + 1) - tower->PlatformsQueueCount(); }

  TestSupport::ScopedPreferenceStore store;  // in memory, current while the fixture lives
  std::unique_ptr<Engine::Runtime> runtime;
  std::filesystem::path folder;
  PlayerController* player = nullptr;
  LevelController* tower = nullptr;
};

}  // namespace CoreTest
