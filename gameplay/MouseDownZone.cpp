#include "gameplay/MouseDownZone.h"

#include "gameplay/PlayerController.h"
#include "gameplay/SettingsWindow.h"

void MouseDownZone::OnPointerDown(const Engine::UI::PointerEventData&) {
  if (!playerController) return;
  if (!playerController->IsGameStarted() && settingsWindow && settingsWindow->IsOpened()) {
    // A tap beside the open settings before the play only closes them.
    settingsWindow->SetState(false);
    return;
  }
  playerController->MouseDown();
}

void MouseDownZone::OnPointerUp(const Engine::UI::PointerEventData&) {
  if (playerController && playerController->IsGameStarted()) playerController->MouseUp();
}
