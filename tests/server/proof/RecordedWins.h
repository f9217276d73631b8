#pragma once
// One autoplay win per level, recorded once per process (the 30 levels take well under a
// second to simulate) and shared by the tests and the benchmark that prove wins to a backend.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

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

// The autoplay's first single-play win of the level from RECORD_SEED on; nothing when it wins
// none of a few seeds.
inline const std::optional<RecordedWin>& RecordWin(int levelIndex) {
  static std::map<int, std::optional<RecordedWin>> wins;
  auto it = wins.find(levelIndex);
  if (it != wins.end()) return it->second;
  Engine::Log::SetEchoToStderr(false);
  for (std::uint64_t attempt = 0; attempt <= 6; ++attempt) {
    LevelRun::Options options;
    options.levelIndex = levelIndex;
    options.seed = RECORD_SEED + attempt;
    options.record = std::make_shared<InputTimeline>();
    LevelRun::Result run = LevelRun::Run(options);
    if (run.report.won && options.record->plays.size() == 1) {
      RecordedWin win{*options.record, *options.record->plays[0].seed, run.report.steps, run.report.score};
      return wins.emplace(levelIndex, std::move(win)).first->second;
    }
  }
  return wins[levelIndex];
}

}  // namespace ProofTest
