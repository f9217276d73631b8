#pragma once
// Easing curves: each maps progress t in [0, 1] to an eased progress (overshooting where the
// curve's name says so: InBack dips below 0 before rising to 1).

namespace Engine {

enum class Ease {
  Linear,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InSine,
  OutSine,
  InOutSine,
  InBack,
  OutBack,
  InOutBack,
  OutBounce,
};

float Evaluate(Ease ease, float t);

}  // namespace Engine
