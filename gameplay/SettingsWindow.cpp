/*
 * Records the open state even without a panel, then switches any panel to match.
 */
#include "gameplay/SettingsWindow.h"

void SettingsWindow::SetState(bool state) {
  isOpened = state;
  if (panel) panel->SetActive(state);
}
