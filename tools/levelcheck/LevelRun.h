#pragma once
// Plays one level of the real game scene headless on the manual clock, driven by the autoplay
// driver (or a recorded timeline), and reports what happened. Each run has its own runtime and
// an in-memory preference store, so runs never disturb each other or the player's data.
// Used by the level checker, the gameplay tests and the benchmarks.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/modules/AutoplayDriver.h"
#include "gameplay/InputTimeline.h"

namespace LevelRun {

struct Options {
  int levelIndex = 0;
  double reactionSeconds = 0.15;
  // Play with the driver's human finger (reactions drawn around reactionSeconds, some releases
  // late or early) instead of its steady one.
  bool human = false;
  // Frame length of the manual clock (several physics steps per frame are fine).
  double frameSeconds = 0.1;
  std::uint64_t seed = 1;
  // Score carried in from earlier wins ("playerScore").
  int startScore = 0;
  // Record the run's input here / feed this timeline instead of deciding.
  std::shared_ptr<InputTimeline> record;
  std::shared_ptr<const InputTimeline> replay;
  // Safety stop in game seconds (the level timer ends a slow play long before).
  double maxGameSeconds = 400.0;
  // Also build the scene parts other folders add to the game scene.
  bool withExtensions = false;
};

struct Result {
  AutoplayDriver::PlayReport report;
  bool finished = false;        // the play ended (won or lost) before the safety stop
  std::int64_t frames = 0;
  std::int64_t physicsSteps = 0;
};

Result Run(const Options& options);

// Several plays back to back in the whole game scene (with the parts other folders add: the
// challenge page, the reward pages, the lucky wheel ...) and, when asked, the advertising front
// with the desktop stand-in network, so the driver goes through the pages between plays as a
// player does. Each run has its own in-memory store.
struct FlowOptions {
  int levelIndex = 0;
  int startScore = 0;  // carried into the first play ("playerScore")
  // A fresh player: the challenge starts (page first, at level 1 whatever levelIndex says).
  // Otherwise a player on the challenge with `lives` lives left.
  bool firstRun = true;
  int lives = 5;
  std::uint64_t seed = 1;
  double frameSeconds = 1.0 / 60.0;
  // Ends of play to reach (a revived play ends twice).
  int plays = 3;
  double reactionSeconds = 0.15;
  double slipChance = 0.0;
  double reviveChance = 0.0;
  double multiplyChance = 0.0;
  std::uint64_t choiceSeed = 0;
  // The stand-in ad network's settings (as RINGFALL_ADS takes them); empty: no advertising
  // front at all (videos never pay, no interstitials).
  std::string ads = "fills-at-once,user=watches,seed=5";
  std::shared_ptr<InputTimeline> record;
  std::shared_ptr<const InputTimeline> replay;
  double maxGameSeconds = 900.0;
  // Called after the scene first loaded and after every frame (tests look in here); a true
  // answer stops the run.
  std::function<bool(AutoplayDriver&)> onFrame;
};

struct FlowResult {
  std::vector<AutoplayDriver::PlayReport> reports;
  std::map<std::string, int> taps;
  int revives = 0;
  bool finished = false;  // the plays were reached (or onFrame stopped the run)
  std::int64_t frames = 0;
  int lastLevelIndex = -1;  // the level of the game scene loaded when the run stopped
};

FlowResult RunFlow(const FlowOptions& options);

}  // namespace LevelRun
