// --autoplay, --reaction-ms, --record FILE, --replay FILE: the autoplay driver on a persistent
// object made before the first scene, so it plays (or replays, or records) every game scene of
// the run, and goes through the pages between plays as a player does (challenge page, reward
// pages, revive offer, game-over panel, ad cards). A replay takes its seed and physics step
// from the file and starts at its first play's level. Each finished play and each page tap is
// printed as it happens, and a summary when the run ends.

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "app/AppModules.h"
#include "app/modules/AutoplayDriver.h"
#include "gameplay/GameController.h"
#include "gameplay/InputTimeline.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Random.h"
#include "platform/storage/PreferenceStore.h"

namespace {

// Autoplay now and then holds on through an obstacle, as a careless player does, so that a
// long run loses lives, takes revives and replays too.
constexpr double AUTOPLAY_SLIP_CHANCE = 0.12;

struct RunTally {
  int plays = 0, won = 0, lostOnObstacle = 0, lostOnTime = 0, slips = 0;
  int highestLevel = 0;
};

// Prints the tally when the runtime goes (its services outlive its objects).
struct AutoplaySummary {
  explicit AutoplaySummary(Engine::Runtime&) {}
  ~AutoplaySummary() {
    if (!tally || !driver) return;
    const RunTally& t = *tally;
    std::string tapped;
    for (const auto& [name, count] : *driver) tapped += fmt::format("{}{} x{}", tapped.empty() ? "" : ", ", name, count);
    std::printf("[Autoplay] run: %d play ends, %d won, %d lost on an obstacle (%d on purpose), %d lost on time, "
                "%d revive(s), highest level %d; taps: %s\n",
                t.plays, t.won, t.lostOnObstacle, t.slips, t.lostOnTime, revives, t.highestLevel,
                tapped.empty() ? "none" : tapped.c_str());
    std::fflush(stdout);
  }
  std::shared_ptr<RunTally> tally;
  std::shared_ptr<std::map<std::string, int>> driver;
  int revives = 0;
};

void StartAutoplay(Engine::Runtime& runtime, const App::AppOptions& options) {
  const bool replaying = !options.replayPath.empty();
  const bool recording = !options.recordPath.empty();
  if (!options.autoplay && !replaying && !recording) return;

  std::shared_ptr<InputTimeline> replay;
  if (replaying) {
    std::string error;
    // The app refuses an unreadable replay before it starts (exit 2); this covers other hosts.
    std::optional<InputTimeline> loaded = InputTimeline::LoadReplayable(options.replayPath, &error);
    if (!loaded) {
      Engine::Log::Error("[Autoplay] Cannot replay: " + error);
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
  if (driver->mode == AutoplayDriver::Mode::Autoplay) driver->slipChance = AUTOPLAY_SLIP_CHANCE;
  driver->replay = replay;
  if (recording) {
    driver->record = std::make_shared<InputTimeline>();
    driver->record->seed = Engine::Random::Seed();
    driver->record->fixedDelta = runtime.FixedDeltaTime();
    driver->recordFile = options.recordPath;
  }
  auto deaths = std::make_shared<int>(0);
  auto tally = std::make_shared<RunTally>();
  auto tapCounts = std::make_shared<std::map<std::string, int>>();
  AutoplaySummary& summary = runtime.Service<AutoplaySummary>();
  summary.tally = tally;
  summary.driver = tapCounts;
  driver->onTap = [tapCounts, &summary, driver](const std::string& button) {
    ++(*tapCounts)[button];
    summary.revives = driver->Revives();
  };
  driver->onPlayEnded = [deaths, tally, &summary, driver](const AutoplayDriver::PlayReport& r) {
    if (r.died) ++*deaths;
    ++tally->plays;
    tally->won += r.won;
    tally->lostOnObstacle += r.died;
    tally->lostOnTime += !r.won && !r.died;
    tally->slips += r.slipped;
    tally->highestLevel = std::max(tally->highestLevel, r.levelIndex + 1);
    summary.revives = driver->Revives();
    const std::string outcome = r.won ? "won" : r.died ? (r.slipped ? "lost on an obstacle (slipped)" : "lost on an obstacle")
                                                       : "lost on time";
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
