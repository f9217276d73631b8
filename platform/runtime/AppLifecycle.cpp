/*
 * Folds the platform signals into three flags, derives one away state from them, and tells the
 * runtime only when that state flips.
 */
#include "platform/runtime/AppLifecycle.h"

#include "platform/runtime/Runtime.h"

namespace Engine {

AppLifecycle& AppLifecycle::Of(Runtime& runtime) { return runtime.Service<AppLifecycle>(); }

void AppLifecycle::Handle(Signal signal) {
  switch (signal) {
    case Signal::FocusLost:
      focused = false;
      break;
    case Signal::FocusGained:
      focused = true;
      break;
    case Signal::Minimized:
      minimized = true;
      break;
    case Signal::Restored:
      minimized = false;
      break;
    case Signal::EnterBackground:
      background = true;
      break;
    case Signal::EnterForeground:
      background = false;
      break;
  }
  // A window restored but not yet focused is still behind the player's other window.
  const bool nowAway = !focused || minimized || background;
  // A minimise that arrives as FocusLost then Minimized sends one pair of calls, since the second
  // signal leaves nowAway true. On the way back, Restored alone changes nothing until FocusGained
  // arrives.
  if (nowAway == away) return;
  away = nowAway;
  if (away) {
    runtime.SendApplicationFocus(false);
    runtime.SendApplicationPause(true);
  } else {
    runtime.SendApplicationPause(false);
    runtime.SendApplicationFocus(true);
  }
}

}  // namespace Engine
