// Determinism: a recorded autoplay run replayed at other frame rates ends with the same score,
// the same rings broken and the same outcome; the driver wins the first shipped levels.

#include <gtest/gtest.h>

#include "platform/runtime/Log.h"
#include "tools/levelcheck/LevelRun.h"

namespace {

TEST(Replay, RecordedRunReplaysTheSameAtAnyFrameRate) {
  Engine::Log::SetEchoToStderr(false);
  for (int level : {2, 9}) {
    LevelRun::Options record;
    record.levelIndex = level;
    record.seed = 77;
    record.frameSeconds = 1.0 / 60.0;
    record.record = std::make_shared<InputTimeline>();
    const LevelRun::Result original = LevelRun::Run(record);
    ASSERT_TRUE(original.finished);
    ASSERT_EQ(record.record->plays.size(), 1u);
    ASSERT_FALSE(record.record->plays[0].events.empty());
    EXPECT_EQ(record.record->plays[0].levelIndex, level);

    for (double frame : {1.0 / 30.0, 1.0 / 144.0, 0.1, 0.02}) {
      LevelRun::Options replay;
      replay.levelIndex = level;
      replay.seed = 77;
      replay.frameSeconds = frame;
      replay.replay = record.record;
      const LevelRun::Result again = LevelRun::Run(replay);
      ASSERT_TRUE(again.finished) << "frame " << frame;
      EXPECT_EQ(again.report.won, original.report.won) << "frame " << frame;
      EXPECT_EQ(again.report.score, original.report.score) << "frame " << frame;
      EXPECT_EQ(again.report.ringsBroken, original.report.ringsBroken) << "frame " << frame;
      EXPECT_EQ(again.report.steps, original.report.steps) << "frame " << frame;
    }
  }
}

TEST(Replay, ATimelineWithAnotherPressLosesWhereTheRecordWon) {
  Engine::Log::SetEchoToStderr(false);
  LevelRun::Options record;
  record.levelIndex = 5;
  record.record = std::make_shared<InputTimeline>();
  const LevelRun::Result original = LevelRun::Run(record);
  ASSERT_TRUE(original.report.won);
  // Holding from the first press to the end is what the recorded releases avoided.
  auto held = std::make_shared<InputTimeline>(*record.record);
  auto& events = held->plays[0].events;
  events.erase(events.begin() + 1, events.end());
  LevelRun::Options replay;
  replay.levelIndex = 5;
  replay.replay = held;
  const LevelRun::Result changed = LevelRun::Run(replay);
  ASSERT_TRUE(changed.finished);
  EXPECT_FALSE(changed.report.won);
  EXPECT_TRUE(changed.report.died);
}

}  // namespace
