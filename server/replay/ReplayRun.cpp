/*
 * Replays one recorded play in the real game scene, without a player, and reports whether it wins.
 * ReplayPlay first compares the timeline with the job and the game's own physics step; Simulate
 * then feeds it to an AutoplayDriver inside a fresh runtime until the play is over or a limit of
 * game time is reached. The current preference store and the random state are shared by the whole
 * process, so replays must run one after another.
 */
#include "server/replay/ReplayRun.h"

#include <cmath>
#include <memory>

#include <fmt/format.h>

#include "app/SceneCatalog.h"
#include "app/modules/AutoplayDriver.h"
#include "gameplay/GameController.h"
#include "gameplay/InputTimeline.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Random.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/PreferenceStore.h"
#include "services/GameSettingsPrefs.h"

namespace Replay {
namespace {

// Several physics steps per frame: the outcome does not depend on the frame length.
constexpr double FRAME_SECONDS = 0.1;

Verdict Refuse(std::string reason) {
  Verdict verdict;
  verdict.reason = std::move(reason);
  return verdict;
}

}  // namespace

namespace {

// The timeline's one play, simulated in a runtime of its own.
Verdict Simulate(const InputTimeline& timeline) {
  // ReplayPlay has made sure that there is exactly one play and that it carries a seed; both are
  // used here without a check.
  const InputTimeline::Play& play = timeline.plays.front();
  Verdict verdict;
  // An empty store in memory keeps saved settings out of the result. It has to be current, with
  // the play's level and score in it, before the settings are reloaded and the scene is loaded.
  auto store = Engine::PreferenceStore::OpenInMemory();
  Engine::PreferenceStore::SetCurrent(store.get());
  store->SetInt(GameController::LAST_LEVEL_PREFS_NAME, play.levelIndex);
  store->SetInt(GameController::CURRENT_SCORE_PREFS_NAME, play.startScore);
  Corvane::GameSettingsPrefs::Reload();
  // Seeded before the scene loads, so that random draws made while the level is built follow the
  // play's seed too.
  Engine::Random::InitState(*play.seed);
  auto fed = std::make_shared<const InputTimeline>(timeline);
  {
    Engine::Runtime runtime;
    for (const App::SceneEntry& entry : App::SceneCatalog())
      if (entry.name == "Game") runtime.RegisterScene(entry.name, entry.build);

    Engine::GameObject* host = Engine::GameObject::Create("Replay");
    // The driver is created before the scene is loaded and must outlive that load.
    Engine::GameObject::DontDestroyOnLoad(host);
    auto* driver = host->AddComponent<AutoplayDriver>();
    driver->mode = AutoplayDriver::Mode::Replay;
    driver->continueAfterPlay = false;
    driver->replay = fed;

    runtime.LoadSceneImmediately("Game");
    // Ten frames make one second of game time. The limit ends the loop for a play that would
    // otherwise go on forever.
    const auto limit = static_cast<std::int64_t>(MAX_REPLAY_GAME_SECONDS / FRAME_SECONDS);
    std::int64_t frames = 0;
    // A revived play ends twice: the replay is over once its last recorded revive was fed and
    // the play ended after it.
    while (!driver->ReplayFinished() && frames < limit) {
      runtime.Tick(FRAME_SECONDS);
      ++frames;
    }
    if (driver->PlaysFinished() == 0) {
      verdict.reason = "the play did not end within the level's time";
    } else {
      // The last report counts, since a revived play leaves an earlier one. The check above
      // guarantees that there is one.
      const AutoplayDriver::PlayReport& report = driver->Reports().back();
      verdict.score = report.score;
      verdict.steps = report.steps;
      verdict.revives = report.revives;
      verdict.startScore = play.startScore;
      // Counted in physics steps, not frames, so it is not rounded to 0.1 s: 3000 steps of 0.02 s
      // give 60000 ms.
      verdict.simulatedMs = std::llround(static_cast<double>(report.steps) * runtime.FixedDeltaTime() * 1000.0);
      if (!driver->ReplayFinished())
        verdict.reason = "the recorded revives did not all take place";
      else if (report.won)
        verdict.won = true;
      else
        verdict.reason = fmt::format("the replay does not win: {} after {} of {} rings at step {}",
                                     report.died ? "the ball broke on an obstacle" : "the time ran out",
                                     report.ringsBroken, report.rings, report.steps);
    }
    runtime.Shutdown();
  }
  // The store dies with this function, so it must not stay current. The runtime is already gone by
  // now, and the reload comes after the switch so that the settings are not read from the old
  // store.
  Engine::PreferenceStore::SetCurrent(nullptr);
  Corvane::GameSettingsPrefs::Reload();
  return verdict;
}

}  // namespace

Verdict ReplayPlay(const Job& job) {
  std::string error;
  std::optional<InputTimeline> parsed = InputTimeline::Parse(job.timeline, "the play's timeline", &error);
  if (!parsed) return Refuse(error);
  if (parsed->plays.size() != 1)
    return Refuse(fmt::format("the timeline must hold exactly one play, not {}", parsed->plays.size()));
  const InputTimeline::Play& play = parsed->plays.front();
  if (play.levelIndex != job.levelIndex)
    return Refuse(fmt::format("the timeline plays level {}, the play was issued for level {}", play.levelIndex + 1,
                              job.levelIndex + 1));
  // A timeline without a seed is refused as well, which is what lets Simulate dereference it.
  if (!play.seed || *play.seed != job.seed) return Refuse("the timeline's random seed is not the play's seed");
  if (play.startScore < 0) return Refuse("the timeline carries a negative score in");
  // The physics step is the game's, never the client's: a longer step would make every
  // obstacle easier to pass.
  if (std::abs(parsed->fixedDelta - Engine::Runtime::DEFAULT_FIXED_DELTA) > 1e-9)
    return Refuse(fmt::format("the timeline's physics step {} s is not the game's {} s", parsed->fixedDelta,
                              Engine::Runtime::DEFAULT_FIXED_DELTA));

  return Simulate(*parsed);
}

}  // namespace Replay
