#pragma once
// One autoplay win per level, recorded once per test process (the 30 levels take well under a
// second to simulate) and shared by the tests that prove wins to a backend.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>

#include "platform/runtime/Log.h"
#include "tools/levelcheck/LevelRun.h"

namespace ProofTest {

constexpr std::uint64_t RECORD_SEED = 4242;

struct RecordedWin {
  InputTimeline timeline;
  std::uint64_t seed = 0;
  std::int64_t steps = 0;
  int score = 0;
};

inline const RecordedWin& WinOf(int levelIndex) {
  static std::map<int, RecordedWin> wins;
  auto it = wins.find(levelIndex);
  if (it != wins.end()) return it->second;
  Engine::Log::SetEchoToStderr(false);
  for (std::uint64_t attempt = 0;; ++attempt) {
    LevelRun::Options options;
    options.levelIndex = levelIndex;
    options.seed = RECORD_SEED + attempt;
    options.record = std::make_shared<InputTimeline>();
    LevelRun::Result run = LevelRun::Run(options);
    if (run.report.won && options.record->plays.size() == 1) {
      RecordedWin win{*options.record, *options.record->plays[0].seed, run.report.steps, run.report.score};
      return wins.emplace(levelIndex, std::move(win)).first->second;
    }
    if (attempt > 5) ADD_FAILURE() << "the autoplay wins no play of level " << levelIndex + 1;
    if (attempt > 5) return wins[levelIndex];
  }
}

}  // namespace ProofTest
