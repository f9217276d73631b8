// The autoplay's press policy on hand-made views of the ball: each row is one situation a
// player meets and the choice the finger must make in it.
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/modules/PressPolicy.h"

namespace {

using autoplay::BallView;
using autoplay::ChoosePress;
using autoplay::PressChoice;

// A drop check (play step, ring depth below the head) that meets an obstacle.
using Cell = std::pair<std::int64_t, int>;

struct Case {
  std::string name;
  BallView view;                     // probes filled in from the two fields below
  std::set<Cell> unsafe;             // checks that meet an obstacle
  std::set<std::int64_t> underBall;  // steps at which an obstacle is under the resting ball
  PressChoice expected;
};

BallView Resting(std::int64_t now = 100, std::int64_t reaction = 8, std::int64_t drop = 3) {
  BallView v;
  v.now = now;
  v.reactionSteps = reaction;
  v.dropSteps = drop;
  return v;
}

template <typename Fn>
BallView With(BallView v, Fn change) {
  change(v);
  return v;
}

std::vector<Case> Cases() {
  const BallView rest = Resting();  // press lands at 108, one drop is 3 steps
  return {
      {"a clear ring below a resting ball: press", rest, {}, {}, PressChoice::Press},
      {"an obstacle where the press lands: wait", rest, {{108, 0}}, {}, PressChoice::Keep},
      {"an obstacle just after the press lands does not stop it", rest, {{109, 0}}, {}, PressChoice::Press},
      {"looking one ring ahead sees the obstacle below the next",
       With(rest, [](BallView& v) { v.lookAheadRings = 1; }), {{111, 1}}, {}, PressChoice::Keep},
      {"without looking ahead the ring below the next is not seen", rest, {{111, 1}}, {}, PressChoice::Press},
      {"a disabled ball takes no press", With(rest, [](BallView& v) { v.enabled = false; }), {}, {},
       PressChoice::Keep},
      {"no ring left to drop through", With(rest, [](BallView& v) { v.ringsQueued = false; }), {}, {},
       PressChoice::Keep},
      {"a drop under way with the finger up: wait for it to land",
       With(rest, [](BallView& v) { v.dropping = true; v.dropCheck = 102; }), {}, {}, PressChoice::Keep},
      {"a release still in flight: wait for it",
       With(rest, [](BallView& v) { v.actionPending = true; }), {}, {}, PressChoice::Keep},
      {"a human finger that may land two steps early sees the obstacle before its landing",
       With(rest, [](BallView& v) { v.uncertaintySteps = 2; }), {{106, 0}}, {}, PressChoice::Keep},
      {"... and one three steps early does not stop it", With(rest, [](BallView& v) { v.uncertaintySteps = 2; }),
       {{105, 0}}, {}, PressChoice::Press},
      {"a human finger that may land late releases earlier",
       With(rest, [](BallView& v) { v.fingerDown = true; v.dropping = true; v.dropCheck = 108; v.dropSteps = 1;
                                    v.uncertaintySteps = 2; }),
       {{113, 6}}, {}, PressChoice::Release},
      {"no reaction delay: the check is the current step",
       Resting(100, 0), {{100, 0}}, {}, PressChoice::Keep},

      // Holding: the coming checks with the finger down decide a release.
      {"held through a drop whose next ring is clear: keep holding",
       With(rest, [](BallView& v) { v.fingerDown = true; v.dropping = true; v.dropCheck = 102; }), {}, {},
       PressChoice::Keep},
      {"held, and the first check after the release could land is an obstacle: release",
       With(rest, [](BallView& v) { v.fingerDown = true; v.dropping = true; v.dropCheck = 102; }),
       {{111, 4}}, {}, PressChoice::Release},
      {"held, an obstacle on a check the release can no longer stop: nothing to gain",
       With(rest, [](BallView& v) { v.fingerDown = true; v.dropping = true; v.dropCheck = 102; }),
       {{105, 2}}, {}, PressChoice::Keep},
      {"held, an obstacle within the release margin: release",
       With(rest, [](BallView& v) { v.fingerDown = true; v.dropping = true; v.dropCheck = 108; v.dropSteps = 1; }),
       {{111, 4}}, {}, PressChoice::Release},
      {"held, an obstacle past the margin: keep holding",
       With(rest, [](BallView& v) { v.fingerDown = true; v.dropping = true; v.dropCheck = 108; v.dropSteps = 1; }),
       {{112, 5}}, {}, PressChoice::Keep},
      {"a press in flight: its own landing check counts from the head ring",
       With(rest, [](BallView& v) { v.fingerDown = true; v.pendingPress = 109; v.actionPending = true; }),
       {{109, 0}}, {}, PressChoice::Release},
      {"held but neither dropping nor pressing (an obstacle's grace): release",
       With(rest, [](BallView& v) { v.fingerDown = true; }), {}, {}, PressChoice::Release},
      {"held on a ball that went disabled: release",
       With(rest, [](BallView& v) { v.fingerDown = true; v.enabled = false; v.dropping = true; }), {}, {},
       PressChoice::Release},

      // Slips: a careless press onto an obstacle coming under the ball.
      {"a slip presses when an obstacle comes under the ball",
       With(rest, [](BallView& v) { v.slipping = true; v.headHasObstacle = true; }), {{108, 0}}, {108},
       PressChoice::Press},
      {"a slip waits while the obstacle is not under the ball yet",
       With(rest, [](BallView& v) { v.slipping = true; v.headHasObstacle = true; }), {}, {}, PressChoice::Keep},
      {"a slip waits for a full combo meter to drain",
       With(rest, [](BallView& v) { v.slipping = true; v.headHasObstacle = true; v.comboReached = true; }), {},
       {108}, PressChoice::Keep},
      {"a slip on a ring without obstacles plays it as usual",
       With(rest, [](BallView& v) { v.slipping = true; }), {}, {}, PressChoice::Press},
      {"a slip does not press onto a ring while a drop is under way",
       With(rest, [](BallView& v) { v.slipping = true; v.headHasObstacle = true; v.dropping = true; }), {}, {108},
       PressChoice::Keep},
  };
}

TEST(PressPolicy, ChoosesAsAPlayerWould) {
  for (Case c : Cases()) {
    c.view.unsafe = [&](std::int64_t check, int depth) { return c.unsafe.count({check, depth}) > 0; };
    c.view.obstacleUnderBall = [&](std::int64_t at) { return c.underBall.count(at) > 0; };
    EXPECT_EQ(ChoosePress(c.view), c.expected) << c.name;
  }
}

// While holding, the policy walks the drop checks one drop apart from the next one due, each a
// ring deeper, up to the last one a release could still stop.
TEST(PressPolicy, HoldingWalksTheChecksADropApart) {
  BallView v = Resting(100, 8, 3);
  v.fingerDown = true;
  v.dropping = true;
  v.dropCheck = 102;
  std::vector<Cell> asked;
  v.unsafe = [&](std::int64_t check, int depth) {
    asked.emplace_back(check, depth);
    return false;
  };
  v.obstacleUnderBall = [](std::int64_t) { return false; };
  EXPECT_EQ(ChoosePress(v), PressChoice::Keep);
  EXPECT_EQ(asked, (std::vector<Cell>{{111, 4}}));

  v.dropSteps = 1;
  asked.clear();
  ChoosePress(v);
  EXPECT_EQ(asked, (std::vector<Cell>{{109, 8}, {110, 9}, {111, 10}}));
}

}  // namespace
