/*
 * Compares the runtime's screen size with the cached one each frame and re-reads both dimensions
 * when either differs.
 */
#include "services/WorldScreenScaler.h"

#include "platform/runtime/Runtime.h"

namespace Corvane {

void WorldScreenScaler::Refresh() {
  CachedWidth = runtime().ScreenWidth();
  CachedHeight = runtime().ScreenHeight();
}

void WorldScreenScaler::Update() {
  if (runtime().ScreenWidth() != CachedWidth || runtime().ScreenHeight() != CachedHeight) Refresh();
}

}  // namespace Corvane
