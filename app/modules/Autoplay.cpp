// --autoplay, --reaction-ms, --record FILE, --replay FILE: the autoplay driver on a persistent
// object made before the first scene, so it plays (or replays, or records) every game scene of
// the run. A replay takes its seed and physics step from the file and starts at its first
// play's level. Each finished play is printed as it happens.

#include <cstdio>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "app/AppModules.h"
#include "gameplay/AutoplayDriver.h"
#include "gameplay/GameController.h"
#include "gameplay/InputTimeline.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Random.h"
#include "platform/storage/PreferenceStore.h"

namespace {

void StartAutoplay(Engine::Runtime& runtime, const App::AppOptions& options) {
  const bool replaying = !options.replayPath.empty();
  const bool recording = !options.recordPath.empty();
  if (!options.autoplay && !replaying && !recording) return;

  std::shared_ptr<InputTimeline> replay;
  if (replaying) {
    std::string error;
    std::optional<InputTimeline> loaded = InputTimeline::Load(options.replayPath, &error);
    if (!loaded || loaded->plays.empty()) {
      const std::string message = loaded ? options.replayPath.string() + ": the timeline holds no play" : error;
      Engine::Log::Error("[Autoplay] Cannot replay: " + message);
      std::fprintf(stderr, "ringfall: cannot replay %s\n", message.c_str());
      runtime.RequestQuit();
      return;
    }
    replay = std::make_shared<InputTimeline>(std::move(*loaded));
    // The recorded run's conditions: its seed, its physics step, its first level and score.
    if (options.seed && *options.seed != replay->seed)
      Engine::Log::Warning("[Autoplay] --seed differs from the recorded seed; the recorded one is used");
    Engine::Random::InitState(replay->seed);
    runtime.SetFixedDeltaTime(replay->fixedDelta);
    if (Engine::PreferenceStore::HasCurrent()) {
      const InputTimeline::Play& first = replay->plays.front();
      if (first.levelIndex >= 0)
        Engine::PreferenceStore::Current().SetInt(GameController::LAST_LEVEL_PREFS_NAME, first.levelIndex);
      Engine::PreferenceStore::Current().SetInt(GameController::CURRENT_SCORE_PREFS_NAME, first.startScore);
    }
  }

  Engine::GameObject* host = Engine::GameObject::Create("Autoplay");
  Engine::GameObject::DontDestroyOnLoad(host);
  auto* driver = host->AddComponent<AutoplayDriver>();
  driver->mode = replaying ? AutoplayDriver::Mode::Replay
                 : options.autoplay ? AutoplayDriver::Mode::Autoplay
                                    : AutoplayDriver::Mode::Watch;
  if (options.reactionMs > 0) driver->reactionSeconds = options.reactionMs / 1000.0;
  driver->replay = replay;
  if (recording) {
    driver->record = std::make_shared<InputTimeline>();
    driver->record->seed = Engine::Random::Seed();
    driver->record->fixedDelta = runtime.FixedDeltaTime();
    driver->recordFile = options.recordPath;
  }
  auto deaths = std::make_shared<int>(0);
  driver->onPlayEnded = [deaths, driver](const AutoplayDriver::PlayReport& r) {
    if (r.died) ++*deaths;
    const std::string outcome = r.won ? "won" : r.died ? "lost on an obstacle" : "lost on time";
    const std::string line =
        fmt::format("[Autoplay] level {}: {} after {}/{} rings, score {}, {:.1f} s of {:.0f} s, deaths so far {}",
                    r.levelIndex + 1, outcome, r.ringsBroken, r.rings, r.score, r.secondsPlayed, r.timeLimit, *deaths);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    if (driver->ReplayFinished()) {
      std::printf("[Autoplay] replay finished\n");
      Engine::Runtime::Current().RequestQuit();
    }
  };
  Engine::Log::Info(fmt::format("[Autoplay] {} (reaction {} ms){}",
                                replaying ? "replaying " + options.replayPath.string()
                                : options.autoplay ? std::string("playing")
                                                   : std::string("watching"),
                                static_cast<int>(driver->reactionSeconds * 1000.0 + 0.5),
                                recording ? ", recording to " + options.recordPath.string() : std::string()));
}

}  // namespace

RINGFALL_APP_MODULE("Autoplay", 50, StartAutoplay);
