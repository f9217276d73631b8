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

// Live input (presses between frames at 60 fps, as the platform delivers them) recorded by a
// watching driver replays to the same play at 10 fps.
#include "app/modules/AutoplayDriver.h"
#include "platform/runtime/GameObject.h"
#include "tests/gameplay/core/CoreSceneFixture.h"

namespace {

class LiveReplay : public CoreTest::CoreScene {
 protected:
  AutoplayDriver* AddDriver(AutoplayDriver::Mode mode) {
    Engine::GameObject* host = Engine::GameObject::Create("Autoplay");
    Engine::GameObject::DontDestroyOnLoad(host);
    auto* driver = host->AddComponent<AutoplayDriver>();
    driver->mode = mode;
    driver->continueAfterPlay = false;
    return driver;
  }
  struct Outcome {
    int broken;
    int score;
    bool died;
    bool operator==(const Outcome&) const = default;
  };
  Outcome Now() const { return {RingsBroken(), GameController::Score(), player->HasDied()}; }
};

TEST_F(LiveReplay, LiveInputReplaysTheSameAtAnotherFrameRate) {
  std::vector<std::string> rings = CoreTest::Rings(120);
  for (std::size_t i = 4; i < rings.size(); i += 5) rings[i] = "111111000000";
  const nlohmann::json database = CoreTest::Database({rings});

  // Record: presses and releases between 60 fps frames at uneven moments.
  Load(database);
  AutoplayDriver* watcher = AddDriver(AutoplayDriver::Mode::Watch);
  watcher->record = std::make_shared<InputTimeline>();
  const std::vector<std::pair<int, bool>> script{{7, true}, {19, false}, {23, true}, {24, false}, {31, true},
                                                 {58, false}, {61, true}, {95, false}, {140, true}, {141, false},
                                                 {150, true}, {230, false}};
  std::size_t next = 0;
  for (int frame = 0; frame < 300; ++frame) {
    while (next < script.size() && script[next].first == frame) {
      if (script[next].second) player->MouseDown();
      else player->MouseUp();
      ++next;
    }
    runtime->Tick(1.0 / 60.0);
  }
  const Outcome recorded = Now();
  const std::shared_ptr<const InputTimeline> timeline = watcher->record;
  ASSERT_EQ(timeline->plays.size(), 1u);
  ASSERT_GE(timeline->plays[0].events.size(), 6u);
  EXPECT_GT(recorded.broken, 3);
  const double seconds = runtime->GameTime();
  runtime->Shutdown();
  runtime.reset();

  // Replay at 10 fps for the same game time, from the same stored state.
  store->SetInt(GameController::CURRENT_SCORE_PREFS_NAME, 0);
  Engine::Random::InitState(3);
  Load(database);
  AutoplayDriver* replayer = AddDriver(AutoplayDriver::Mode::Replay);
  replayer->replay = timeline;
  while (runtime->GameTime() < seconds) runtime->Tick(0.1);
  EXPECT_EQ(Now(), recorded);
}

}  // namespace
