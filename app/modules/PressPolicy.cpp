#include "app/modules/PressPolicy.h"

namespace autoplay {
namespace {

bool SafeToPress(const BallView& v, std::int64_t pressStep) {
  if (!v.enabled || !v.ringsQueued) return false;
  // With the finger up a drop under way still completes, and its break may squash the next
  // ring: look again once the ball rests.
  if (v.dropping) return false;
  for (std::int64_t miss = -v.uncertaintySteps; miss <= v.uncertaintySteps; ++miss)
    for (int k = 0; k <= v.lookAheadRings; ++k)
      if (v.unsafe(pressStep + miss + k * v.dropSteps, k)) return false;
  return true;
}

// A slip is a press on purpose onto the obstacle coming under the resting ball.
bool SlipPress(const BallView& v, std::int64_t pressStep) {
  if (!v.ringsQueued || !v.enabled || v.dropping || v.comboReached) return false;
  return v.obstacleUnderBall(pressStep);
}

bool MustRelease(const BallView& v, std::int64_t releaseStep) {
  if (!v.enabled) return true;
  // The coming checks with the finger held: the drop under way completes and its ring breaks,
  // or a press still in flight starts at its landing step.
  std::int64_t check;
  int depth;
  if (v.dropping) {
    check = v.dropCheck;
    depth = 1;
  } else if (v.pendingPress) {
    check = *v.pendingPress;
    depth = 0;
  } else {
    return true;  // held but not dropping: over an obstacle's grace, or nothing below
  }
  // A release landing at releaseStep stops every check after it; waiting one more boundary
  // would let the check at releaseStep + 1 through, so that one (and a small margin) decides.
  const std::int64_t last = releaseStep + 1 + RELEASE_MARGIN_STEPS + v.uncertaintySteps;
  for (; check <= last; check += v.dropSteps, ++depth) {
    if (check <= releaseStep) continue;  // already committed
    if (v.unsafe(check, depth)) return true;
  }
  return false;
}

}  // namespace

PressChoice ChoosePress(const BallView& v) {
  const std::int64_t lands = v.now + v.reactionSteps;
  if (!v.fingerDown) {
    // A release still in flight leaves the ball dropping until it lands: look again then.
    // A slip waits for a full combo meter to drain; a ring without obstacles offers nothing
    // to slip on and is played as usual.
    if (v.slipping && v.comboReached) return PressChoice::Keep;
    if (v.actionPending) return PressChoice::Keep;
    const bool waitForSlip = v.slipping && v.headHasObstacle;
    return (waitForSlip ? SlipPress(v, lands) : SafeToPress(v, lands)) ? PressChoice::Press : PressChoice::Keep;
  }
  return MustRelease(v, lands) ? PressChoice::Release : PressChoice::Keep;
}

}  // namespace autoplay
