#pragma once
// When the autoplay finger goes down and comes up: a pure function of what the ball sees at a
// step boundary. The driver gathers the view (the ball's state, the finger as decided, the
// reaction delay) and answers the questions about the rings below through two probes; the
// policy holds no state of its own, so a table of views pins every choice it makes.

#include <cstdint>
#include <functional>
#include <optional>

namespace autoplay {

// Checks beyond the first unpreventable one that a release also keeps clear of.
inline constexpr int RELEASE_MARGIN_STEPS = 2;

struct BallView {
  std::int64_t now = 0;           // the play step of this boundary
  std::int64_t reactionSteps = 0; // from deciding to the press or release landing
  // How many steps either way the landing may miss reactionSteps by (a human finger): a press
  // is made only when every landing in that window is safe, a release early enough for all.
  std::int64_t uncertaintySteps = 0;
  std::int64_t dropSteps = 1;     // steps one drop through a ring takes
  int lookAheadRings = 0;         // rings to keep clear below the next one before pressing

  bool enabled = true;            // the ball takes input
  bool ringsQueued = true;        // a tower with rings still to drop through
  bool dropping = false;          // a drop is under way
  std::int64_t dropCheck = 0;     // while dropping: the play step its landing is checked at
  bool comboReached = false;      // a full combo meter (it smashes obstacles)

  bool fingerDown = false;        // the finger as the driver has decided it
  bool actionPending = false;     // a decided press or release has not landed yet
  std::optional<std::int64_t> pendingPress;  // the landing step of the last one, when a press

  // A careless press is due (a slip); headHasObstacle: the next ring has an obstacle at all.
  bool slipping = false;
  bool headHasObstacle = false;

  // Whether the drop check at play step `check`, on the ring `depth` places below the head,
  // would meet an obstacle (or a ring that is still squashing).
  std::function<bool(std::int64_t check, int depth)> unsafe;
  // Whether the ball's own ground test meets an obstacle on the next ring at play step `at`.
  std::function<bool(std::int64_t at)> obstacleUnderBall;
};

enum class PressChoice { Keep, Press, Release };

PressChoice ChoosePress(const BallView& view);

}  // namespace autoplay
