#pragma once
// The touch area over the play field: presses and releases become ball input. Put it on an
// interface object with an (invisible) raycast-target image that covers the play field.

#include "platform/runtime/Component.h"
#include "platform/ui/PointerEvents.h"

class PlayerController;
class SettingsWindow;

class MouseDownZone : public Engine::Component, public Engine::UI::PointerReceiver {
 public:
  PlayerController* playerController = nullptr;
  SettingsWindow* settingsWindow = nullptr;

  // Before the first press an open settings window only closes; otherwise the ball drops.
  void OnPointerDown(const Engine::UI::PointerEventData& eventData) override;
  // Lets the ball bounce again, once the play has started.
  void OnPointerUp(const Engine::UI::PointerEventData& eventData) override;
};
