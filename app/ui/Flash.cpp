/*
 * Update polls the watched number, restarts the flash on a fall, then advances the elapsed time
 * and lets Apply set the scale and colour for that moment.
 */
#include "app/ui/Flash.h"

#include <algorithm>
#include <cmath>

#include "platform/runtime/GameObject.h"
#include "platform/runtime/Time.h"
#include "platform/ui/Image.h"

namespace Kit {

void Flash::Start() {
  if (count) {
    last = count();
    watching = true;
  }
}

void Flash::Trigger() {
  // Saved once only: a second trigger in mid-flash would otherwise take the half-flashed colour as
  // the resting one.
  if (!haveRest && graphic) {
    restColor = graphic->color;
    haveRest = true;
  }
  running = true;
  elapsed = 0.0f;
  Apply(0.0f);
}

void Flash::Update() {
  if (count) {
    const int now = count();
    // A count set after Start gives its first reading as the baseline, with no flash.
    if (!watching) {
      last = now;
      watching = true;
    } else if (now < last) {
      last = now;
      Trigger();
      if (onDrop) onDrop();
    } else {
      last = now;
    }
  }
  if (!running) return;
  elapsed += Engine::Time::DeltaTime();
  const float t = elapsed / std::max(duration, 0.01f);
  if (t >= 1.0f) {
    running = false;
    Apply(1.0f);
    return;
  }
  Apply(t);
}

void Flash::Apply(float t) {
  // Up fast, down slowly: a bump that peaks at a fifth of the way.
  const float k = t < 0.2f ? t / 0.2f : std::max(0.0f, 1.0f - (t - 0.2f) / 0.8f);
  const float s = 1.0f + swell * k;
  transform().SetLocalScale(glm::vec3(s, s, 1.0f));
  if (graphic && haveRest) graphic->color = glm::mix(restColor, flashColor, k);
}

}  // namespace Kit
