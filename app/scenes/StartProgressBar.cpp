#include "app/scenes/StartProgressBar.h"

#include <algorithm>

#include "platform/runtime/Runtime.h"
#include "platform/ui/Image.h"

namespace {
float lastFill = 0.0f;
}  // namespace

float StartProgressBar::LastFill() { return lastFill; }
void StartProgressBar::ResetLastFill() { lastFill = 0.0f; }

void StartProgressBar::Start() {
  // Seconds after which the curve stands at the last bar's fill: this bar starts there.
  const float from = std::clamp(lastFill, 0.0f, MAX_FILL * 0.999f);
  startedAt = Engine::Runtime::Current().RealTime() - from * HALF_WAY_SECONDS / (MAX_FILL - from);
}

void StartProgressBar::Update() {
  if (!fill) return;
  const float seconds = static_cast<float>(Engine::Runtime::Current().RealTime() - startedAt);
  lastFill = MAX_FILL * seconds / (seconds + HALF_WAY_SECONDS);
  fill->SetFillAmount(lastFill);
}
