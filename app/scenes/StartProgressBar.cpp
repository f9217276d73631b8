#include "app/scenes/StartProgressBar.h"

#include "platform/runtime/Runtime.h"
#include "platform/ui/Image.h"

void StartProgressBar::Start() { startedAt = Engine::Runtime::Current().RealTime(); }

void StartProgressBar::Update() {
  if (!fill) return;
  const float seconds = static_cast<float>(Engine::Runtime::Current().RealTime() - startedAt);
  fill->SetFillAmount(MAX_FILL * seconds / (seconds + HALF_WAY_SECONDS));
}
