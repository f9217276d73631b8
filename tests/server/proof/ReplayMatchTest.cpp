#include <gtest/gtest.h>

#include "platform/runtime/Log.h"
#include "platform/storage/PreferenceStore.h"
#include "server/replay/ReplayRun.h"
#include "tools/levelcheck/LevelRun.h"

TEST(ReplayMatch, FullFlowWinsReplayInTheWorker) {
  Engine::Log::SetEchoToStderr(false);
  LevelRun::FlowOptions options;
  options.plays = 30;
  options.multiplyChance = 1.0;
  options.seed = 4;
  options.record = std::make_shared<InputTimeline>();
  LevelRun::FlowResult run = LevelRun::RunFlow(options);
  ASSERT_EQ(options.record->plays.size(), run.reports.size());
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

