/*
 * Runs the game scene on a fixed frame length instead of real time and reports what the autoplay
 * driver did. Both entry points take the same path: make a fresh in-memory store current, write
 * the starting level and score into it, load the scene with a driver object in place, tick until
 * enough plays have ended or the frame limit is reached, copy the results, shut down and put the
 * caller's store back. The current store, the game settings and the random generator are shared
 * beyond one run, so two runs must not overlap.
 */
#include "tools/levelcheck/LevelRun.h"

#include <string>

#include "app/SceneCatalog.h"
#include "gameplay/GameController.h"
#include "economy/MyGameControllerScript.h"
#include "monetization/AdsScript.h"
#include "platform/ads/StandInAdNetwork.h"
#include "platform/ads/StandInAdOptions.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Random.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/PreferenceStore.h"
#include "services/GameSettingsPrefs.h"

namespace LevelRun {

Result Run(const Options& options) {
  Result result;
  auto store = Engine::PreferenceStore::OpenInMemory();
  Engine::PreferenceStore* previousStore =
      Engine::PreferenceStore::HasCurrent() ? &Engine::PreferenceStore::Current() : nullptr;
  Engine::PreferenceStore::SetCurrent(store.get());
  store->SetInt(GameController::LAST_LEVEL_PREFS_NAME, options.levelIndex);
  store->SetInt(GameController::CURRENT_SCORE_PREFS_NAME, options.startScore);
  // Reads the settings again from the new store; otherwise values from the caller's store could
  // stay in force.
  Corvane::GameSettingsPrefs::Reload();
  Engine::Random::InitState(options.seed);
  {
    // The inner block destroys the runtime while the run's own store is still current.
    Engine::Runtime runtime;
    if (options.withExtensions) {
      App::RegisterCatalogScenes(runtime);
    } else {
      for (const App::SceneEntry& entry : App::SceneCatalog())
        if (entry.name == "Game") runtime.RegisterScene(entry.name, entry.build);
    }

    Engine::GameObject* host = Engine::GameObject::Create("Autoplay");
    // Keeps the driver alive through the scene load below.
    Engine::GameObject::DontDestroyOnLoad(host);
    auto* driver = host->AddComponent<AutoplayDriver>();
    driver->mode = options.replay ? AutoplayDriver::Mode::Replay : AutoplayDriver::Mode::Autoplay;
    driver->reactionSeconds = options.reactionSeconds;
    driver->human = options.human;
    driver->continueAfterPlay = false;
    driver->record = options.record;
    driver->replay = options.replay;

    runtime.LoadSceneImmediately("Game");
    // The limit is counted in frames: 400 game seconds at 0.1 per frame give 4000 ticks.
    const auto limit = static_cast<std::int64_t>(options.maxGameSeconds / options.frameSeconds);
    while (driver->PlaysFinished() == 0 && result.frames < limit) {
      runtime.Tick(options.frameSeconds);
      ++result.frames;
    }
    result.finished = driver->PlaysFinished() > 0;
    if (result.finished) result.report = driver->Reports().front();
    result.physicsSteps = static_cast<std::int64_t>(runtime.PhysicsStepCount());
    runtime.Shutdown();
  }
  // Put back before the local store is destroyed, so the current one is not left pointing at it;
  // null when there was none before.
  Engine::PreferenceStore::SetCurrent(previousStore);
  Corvane::GameSettingsPrefs::Reload();
  return result;
}

FlowResult RunFlow(const FlowOptions& options) {
  FlowResult result;
  auto store = Engine::PreferenceStore::OpenInMemory();
  Engine::PreferenceStore* previousStore =
      Engine::PreferenceStore::HasCurrent() ? &Engine::PreferenceStore::Current() : nullptr;
  Engine::PreferenceStore::SetCurrent(store.get());
  store->SetInt(GameController::LAST_LEVEL_PREFS_NAME, options.levelIndex);
  store->SetInt(GameController::CURRENT_SCORE_PREFS_NAME, options.startScore);
  // A first run leaves both keys unset, as for a fresh player; otherwise the gift is marked as
  // given and the lives are set.
  if (!options.firstRun) {
    store->SetBool(MyGameControllerScript::STARTING_GIFT_KEY, true);
    store->SetInt(MyGameControllerScript::LIVES_KEY, options.lives);
  }
  Corvane::GameSettingsPrefs::Reload();
  Engine::Random::InitState(options.seed);
  {
    Engine::Runtime runtime;
    App::RegisterCatalogScenes(runtime);
    if (!options.ads.empty()) {
      Engine::Ads::StandInAdOptions adOptions;
      std::string error;
      if (!Engine::Ads::StandInAdOptions::ApplyOverrides(options.ads, adOptions, error))
        Engine::Log::Error("[LevelRun] " + error);
      Engine::Ads::StandInAdNetwork::Current().SetOptions(adOptions);
      Engine::GameObject::Create("AdsScript")->AddComponent<AdsScript>();
    }

    Engine::GameObject* host = Engine::GameObject::Create("Autoplay");
    Engine::GameObject::DontDestroyOnLoad(host);
    auto* driver = host->AddComponent<AutoplayDriver>();
    driver->mode = options.replay ? AutoplayDriver::Mode::Replay : AutoplayDriver::Mode::Autoplay;
    driver->reactionSeconds = options.reactionSeconds;
    driver->slipChance = options.slipChance;
    driver->reviveChance = options.reviveChance;
    driver->multiplyChance = options.multiplyChance;
    driver->choiceSeed = options.choiceSeed;
    driver->maxPlays = options.plays;
    driver->record = options.record;
    driver->replay = options.replay;

    runtime.LoadSceneImmediately("Game");
    const auto limit = static_cast<std::int64_t>(options.maxGameSeconds / options.frameSeconds);
    // Asked once before the first tick, so a callback can end the run with zero frames; an empty
    // callback never stops it.
    bool stopped = options.onFrame && options.onFrame(*driver);
    while (!stopped && driver->PlaysFinished() < options.plays && result.frames < limit) {
      runtime.Tick(options.frameSeconds);
      ++result.frames;
      if (options.onFrame && options.onFrame(*driver)) stopped = true;
    }
    // A stop by the callback counts as finished too; running into the frame limit before enough
    // plays have ended does not.
    result.finished = stopped || driver->PlaysFinished() >= options.plays;
    result.reports = driver->Reports();
    result.taps = driver->Taps();
    result.revives = driver->Revives();
    // Read before the shutdown, while the scene's controller can still exist; -1 means there was
    // none.
    result.lastLevelIndex = GameController::instance ? GameController::CurrentLevelIndex() : -1;
    runtime.Shutdown();
  }
  Engine::PreferenceStore::SetCurrent(previousStore);
  Corvane::GameSettingsPrefs::Reload();
  return result;
}

}  // namespace LevelRun
