// The device's toasts get their on-screen view at start-up, before the first scene: the
// overlay's canvas survives every scene change, so a message shows in every scene, over ads
// and panels alike, and keeps its real-time duration while the game is paused. The pill wears the kit's theme.

#include <optional>

#include "app/AppModules.h"
#include "app/ui/Builders.h"
#include "platform/device/Toasts.h"
#include "platform/ui/ToastOverlay.h"

namespace {

std::optional<Engine::UI::ToastView> VisibleSystemToast(double realTime) {
  const Engine::Toast* toast = Engine::Toasts::Visible(realTime);
  if (!toast) return std::nullopt;
  return Engine::UI::ToastView{toast->text, toast->shownAt, Engine::Toasts::Duration(toast->length)};
}

void StartSystemToasts(Engine::Runtime& /*runtime*/, const App::AppOptions& /*options*/) {
  Kit::Toast(VisibleSystemToast);
}

}  // namespace

// First of the modules, so that toasts raised while the others start are already drawn.
RINGFALL_APP_MODULE("SystemToasts", 0, StartSystemToasts);
