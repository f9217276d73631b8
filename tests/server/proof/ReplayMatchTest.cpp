// A whole challenge played by the autoplay in the full game (every scene part, the advertising
// front, the reward pages between plays, one runtime for all of it) replays play by play in the
// replay worker's fresh runtime with the same outcome at the same step: what the backend
// verifies is what the player's game did.

#include <gtest/gtest.h>

#include "platform/runtime/Log.h"
#include "server/replay/ReplayRun.h"
#include "tools/levelcheck/LevelRun.h"

TEST(ReplayMatch, FullFlowWinsReplayInTheWorker) {
  Engine::Log::SetEchoToStderr(false);
  LevelRun::FlowOptions options;
  options.plays = 30;
  options.multiplyChance = 1.0;
  options.seed = 4;
  options.maxGameSeconds = 3000.0;
  options.record = std::make_shared<InputTimeline>();
  LevelRun::FlowResult run = LevelRun::RunFlow(options);
  // No revives: one report per play.
  ASSERT_GE(options.record->plays.size(), run.reports.size());
  EXPECT_EQ(run.reports.size(), 30u);
  for (std::size_t i = 0; i < run.reports.size(); ++i) {
    if (!run.reports[i].won) continue;
    InputTimeline one;
    one.seed = options.record->seed;
    one.fixedDelta = options.record->fixedDelta;
    one.plays = {options.record->plays[i]};
    Replay::Job job{one.plays[0].levelIndex, *one.plays[0].seed, one.ToText()};
    Replay::Verdict verdict = Replay::ReplayPlay(job);
    EXPECT_TRUE(verdict.won) << "play " << i << " level " << job.levelIndex + 1 << ": " << verdict.reason;
    EXPECT_EQ(verdict.steps, run.reports[i].steps) << "play " << i;
  }
}

