/*
 * Computes eased progress from raw progress with closed-form curves. Evaluate holds no state and
 * does not clamp t, so callers keep it in range.
 */
#include "platform/tween/Ease.h"

#include <cmath>
#include <numbers>

namespace Engine {
namespace {
constexpr float BACK = 1.70158f;
// The larger constant is for the in-out curve, whose halves are each squeezed into half the time
// and height.
constexpr float BACK_IN_OUT = BACK * 1.525f;
constexpr float PI = std::numbers::pi_v<float>;

// Four parabolas of equal steepness, each shifted to its own low point. At t = 0.5 the second
// applies: t becomes about -0.045, giving 0.0156 + 0.75 = 0.766.
float Bounce(float t) {
  const float n = 7.5625f, d = 2.75f;
  if (t < 1 / d) return n * t * t;
  if (t < 2 / d) return t -= 1.5f / d, n * t * t + 0.75f;
  if (t < 2.5f / d) return t -= 2.25f / d, n * t * t + 0.9375f;
  return t -= 2.625f / d, n * t * t + 0.984375f;
}
}  // namespace

float Evaluate(Ease ease, float t) {
  switch (ease) {
    case Ease::Linear: return t;
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return t * (2 - t);
    case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : -1 + (4 - 2 * t) * t;
    case Ease::InCubic: return t * t * t;
    case Ease::OutCubic: {
      float u = t - 1;
      return u * u * u + 1;
    }
    case Ease::InOutCubic: return t < 0.5f ? 4 * t * t * t : (t - 1) * (2 * t - 2) * (2 * t - 2) + 1;
    case Ease::InSine: return 1 - std::cos(t * PI / 2);
    case Ease::OutSine: return std::sin(t * PI / 2);
    case Ease::InOutSine: return -(std::cos(PI * t) - 1) / 2;
    case Ease::InBack: return t * t * ((BACK + 1) * t - BACK);
    case Ease::OutBack: {
      float u = t - 1;
      return u * u * ((BACK + 1) * u + BACK) + 1;
    }
    // Both halves give 0.5 at t = 0.5, so the curve has no jump there.
    case Ease::InOutBack:
      if (t < 0.5f) return (2 * t) * (2 * t) * ((BACK_IN_OUT + 1) * 2 * t - BACK_IN_OUT) / 2;
      return ((2 * t - 2) * (2 * t - 2) * ((BACK_IN_OUT + 1) * (t * 2 - 2) + BACK_IN_OUT) + 2) / 2;
    case Ease::OutBounce: return Bounce(t);
  }
  return t;
}

}  // namespace Engine
