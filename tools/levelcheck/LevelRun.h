#pragma once
// Plays one level of the real game scene headless on the manual clock, driven by the autoplay
// driver (or a recorded timeline), and reports what happened. Each run has its own runtime and
// an in-memory preference store, so runs never disturb each other or the player's data.
// Used by the level checker, the gameplay tests and the benchmarks.

#include <cstdint>
#include <filesystem>
#include <memory>

#include "gameplay/AutoplayDriver.h"
#include "gameplay/InputTimeline.h"

namespace LevelRun {

struct Options {
  int levelIndex = 0;
  double reactionSeconds = 0.15;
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

}  // namespace LevelRun
