/*
 * Shows the confetti panel for SHOW_SECONDS on request; Start() hides it beforehand.
 */
#include "economy/ConfettiRain.h"

#include "economy/ConfettiBurst.h"


void ConfettiRain::Awake() { instance.Set(this); }

void ConfettiRain::OnDestroy() {
  instance.Leave(this);
}

void ConfettiRain::Start() {
  if (CoinConfettiRainPanel) CoinConfettiRainPanel->SetActive(false);
}

void ConfettiRain::ShowCoinConfettiRain() { StartCoroutine(RainRoutine()); }

Engine::Routine ConfettiRain::RainRoutine() {
  if (CoinConfettiRainPanel) {
    // The panel goes on before Play(), because ConfettiBurst::OnEnable() hides all pieces and
    // would otherwise undo the start.
    CoinConfettiRainPanel->SetActive(true);
    if (auto* burst = CoinConfettiRainPanel->GetComponentInChildren<ConfettiBurst>()) burst->Play();
  }
  co_await Engine::WaitForSeconds(SHOW_SECONDS);
  if (CoinConfettiRainPanel) CoinConfettiRainPanel->SetActive(false);
}
