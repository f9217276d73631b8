// The autoplay's tape on its own: what it keeps of a play's input, and how it gives it back.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/modules/TimelineFeeder.h"

namespace {

using autoplay::TimelineFeeder;

// Recording keeps the first level the game names, drops repeats and a leading release, and
// notes the run's seed and step only on the first play.
TEST(TimelineFeeder, RecordsAMinimalTape) {
  auto tape = std::make_shared<InputTimeline>();
  TimelineFeeder feeder;
  feeder.BeginRecord(tape, 41u, 7u, 0.02, 0);
  EXPECT_FALSE(feeder.LevelNoted());
  feeder.NoteLevel(3, 12);
  feeder.NoteLevel(5, 99);  // the level is known once: a later look changes nothing
  EXPECT_TRUE(feeder.LevelNoted());
  for (auto [step, down] : std::vector<std::pair<std::int64_t, bool>>{
           {2, false}, {10, true}, {11, true}, {20, false}, {21, false}, {30, true}})
    feeder.NoteFinger(step, down);
  feeder.NoteRevive(44);
  feeder.BeginRecord(tape, 42u, 8u, 0.01, 50);

  ASSERT_EQ(tape->plays.size(), 2u);
  EXPECT_EQ(tape->seed, 7u);
  EXPECT_EQ(tape->fixedDelta, 0.02);
  const InputTimeline::Play& first = tape->plays[0];
  EXPECT_EQ(first.levelIndex, 3);
  EXPECT_EQ(first.startScore, 12);
  EXPECT_EQ(first.seed, 41u);
  EXPECT_EQ(first.events, (std::vector<InputTimeline::Event>{{10, true}, {20, false}, {30, true}}));
  EXPECT_EQ(first.revives, (std::vector<std::int64_t>{44}));
  EXPECT_EQ(tape->plays[1].startScore, 50);
  EXPECT_EQ(tape->plays[1].seed, 42u);
}

// Feeding gives each event once, at or after its step, play by play, and a revive once it is
// due; the tape ends after the last play's last revive.
TEST(TimelineFeeder, FeedsEachEventAndReviveOnceAtItsStep) {
  auto tape = std::make_shared<InputTimeline>();
  tape->BeginPlay(0).seed = 5u;
  tape->plays[0].events = {{3, true}, {6, false}, {6, true}};
  tape->plays[0].revives = {8};
  tape->BeginPlay(1);
  tape->plays[1].events = {{1, true}};

  TimelineFeeder feeder;
  EXPECT_EQ(feeder.BeginReplay(tape, 0), std::optional<std::uint64_t>(5u));
  std::vector<std::pair<std::int64_t, bool>> fed;
  for (std::int64_t now = 0; now <= 7; ++now) feeder.Feed(now, [&](bool down) { fed.emplace_back(now, down); });
  EXPECT_EQ(fed, (std::vector<std::pair<std::int64_t, bool>>{{3, true}, {6, false}, {6, true}}));
  EXPECT_TRUE(feeder.ReviveLeft());
  EXPECT_EQ(feeder.TakeDueRevive(7), std::nullopt);
  EXPECT_EQ(feeder.TakeDueRevive(9), std::optional<std::int64_t>(8));
  EXPECT_EQ(feeder.TakeDueRevive(9), std::nullopt);
  EXPECT_FALSE(feeder.ReviveLeft());
  EXPECT_FALSE(feeder.AtEnd());

  EXPECT_EQ(feeder.BeginReplay(tape, 1), std::nullopt);
  fed.clear();
  feeder.Feed(4, [&](bool down) { fed.emplace_back(4, down); });  // a late event still comes
  EXPECT_EQ(fed, (std::vector<std::pair<std::int64_t, bool>>{{4, true}}));
  EXPECT_TRUE(feeder.AtEnd());

  // A play past the tape's end feeds nothing.
  EXPECT_EQ(feeder.BeginReplay(tape, 2), std::nullopt);
  feeder.Feed(100, [&](bool) { ADD_FAILURE() << "fed past the tape"; });
  EXPECT_TRUE(feeder.AtEnd());
}

}  // namespace
