// The input timeline's file: play seeds and revives round-trip, version 1 files still read, and
// the new items are refused where they cannot be.

#include <gtest/gtest.h>

#include "gameplay/InputTimeline.h"

namespace {

// Revives and events sit in separate lists of a play, and this test adds them out of step order to
// show that ToText merges the two by step: the revive at 900 goes in before the press at 420, yet
// is expected after it.
TEST(TimelineFormat, SeedsAndRevivesRoundTripInOrder) {
  InputTimeline timeline;
  timeline.seed = 5;
  InputTimeline::Play& first = timeline.BeginPlay(2, 0);
  first.seed = 5;
  timeline.Add(10, true);
  timeline.Add(40, false);
  timeline.AddRevive(40);  // granted at the step of a release: written before it
  timeline.AddRevive(900);
  timeline.Add(420, true);
  // The largest unsigned 64-bit value: a seed that went through a signed integer or a double on
  // its way to text and back would not survive this.
  timeline.BeginPlay(3, 61).seed = 0xFFFFFFFFFFFFFFFFull;
  timeline.BeginPlay(3, 0);  // no seed of its own
  const std::string text = timeline.ToText();
  EXPECT_EQ(text.find("ringfall-input 2\n"), 0u);
  // One string holds the whole body of the first play, so the order of the lines is checked as
  // well as their presence. At step 40 both lists have an entry, and the revive has to win the
  // tie.
  EXPECT_NE(text.find("play 2 0 5\ndown 10\nrevive 40\nup 40\ndown 420\nrevive 900\n"), std::string::npos) << text;
  EXPECT_NE(text.find("play 3 61 18446744073709551615\n"), std::string::npos);
  std::string error;
  auto parsed = InputTimeline::Parse(text, "run.txt", &error);
  ASSERT_TRUE(parsed) << error;
  EXPECT_EQ(*parsed, timeline);
  // A play with no seed has to come back with none. Zero would not do, since zero is a seed of its
  // own.
  EXPECT_FALSE(parsed->plays[2].seed.has_value());
}

// Both ends of the range belong to it: 0.001 and 0.1 are read here, while 0.0009 and 0.5 are
// refused in the last test.
TEST(TimelineFormat, StepLengthsAtTheEdgesOfTheRangeRead) {
  for (const char* step : {"0.001", "0.02", "0.1"}) {
    std::string error;
    auto parsed = InputTimeline::Parse(std::string("ringfall-input 2\nfixed-delta ") + step + "\nplay 0\n", "run.txt", &error);
    ASSERT_TRUE(parsed) << step << ": " << error;
    EXPECT_DOUBLE_EQ(parsed->fixedDelta, std::stod(step));
  }
}

TEST(TimelineFormat, VersionOneFilesStillRead) {
  std::string error;
  auto old = InputTimeline::Parse("ringfall-input 1\nseed 77\nfixed-delta 0.02\nplay 2 0\ndown 12\nup 30\nplay 3\n",
                                  "old.txt", &error);
  ASSERT_TRUE(old) << error;
  ASSERT_EQ(old->plays.size(), 2u);
  // The file's seed 77 stays with the timeline and is not copied into its plays.
  EXPECT_FALSE(old->plays[0].seed.has_value());
  EXPECT_TRUE(old->plays[0].revives.empty());
  EXPECT_EQ(old->plays[0].events, (std::vector<InputTimeline::Event>{{12, true}, {30, false}}));
  EXPECT_EQ(old->seed, 77u);
}

TEST(TimelineFormat, RefusesNewItemsInOldFilesAndBrokenOnes) {
  struct Broken {
    const char* text;
    const char* mentions;
  };
  // Each text is paired with a fragment of the message it must produce, so a file refused for the
  // wrong reason still fails the case. A third number after "play" is a seed under a version 2
  // header, but under version 1 it is an error that names version 2.
  for (const Broken& b : {Broken{"ringfall-input 1\nplay 0 0 9\n", "version 2"},
                          Broken{"ringfall-input 1\nplay 0\nrevive 9\n", "version 2"},
                          Broken{"ringfall-input 2\nrevive 9\n", "before the first"},
                          Broken{"ringfall-input 2\nplay 0\nrevive 9\nrevive 3\n", "backwards"},
                          Broken{"ringfall-input 2\nplay 0\nrevive -1\n", "step number"},
                          Broken{"ringfall-input 2\nplay 0 0 x\n", "seed"},
                          Broken{"ringfall-input 2\nplay 0 0 1 2\n", "takes a level index"},
                          Broken{"ringfall-input 3\n", "version 3"},
                          // Steps so short that one frame would run billions of them, or too long.
                          Broken{"ringfall-input 2\nfixed-delta 1e-300\nplay 0\n", "fixed-delta"},
                          Broken{"ringfall-input 2\nfixed-delta 1e-6\nplay 0\n", "fixed-delta"},
                          Broken{"ringfall-input 2\nfixed-delta 1e-7\nplay 0\n", "fixed-delta"},
                          Broken{"ringfall-input 2\nfixed-delta 0.0009\nplay 0\n", "from 0.001 to 0.1 seconds"},
                          Broken{"ringfall-input 2\nfixed-delta 0.5\nplay 0\n", "fixed-delta"},
                          Broken{"ringfall-input 2\nfixed-delta nan\nplay 0\n", "fixed-delta"},
                          Broken{"ringfall-input 2\nfixed-delta inf\nplay 0\n", "fixed-delta"}}) {
    std::string error;
    EXPECT_FALSE(InputTimeline::Parse(b.text, "run.txt", &error)) << b.text;
    EXPECT_NE(error.find(b.mentions), std::string::npos) << b.text << " -> " << error;
  }
}

}  // namespace
