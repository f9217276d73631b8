#include "economy/ConfettiRain.h"

#include "economy/ConfettiBurst.h"

ConfettiRain* ConfettiRain::instance = nullptr;

void ConfettiRain::Awake() { instance = this; }

void ConfettiRain::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void ConfettiRain::Start() {
  if (CoinConfettiRainPanel) CoinConfettiRainPanel->SetActive(false);
}

void ConfettiRain::ShowCoinConfettiRain() { StartCoroutine(RainRoutine()); }

Engine::Routine ConfettiRain::RainRoutine() {
  if (CoinConfettiRainPanel) {
    CoinConfettiRainPanel->SetActive(true);
    if (auto* burst = CoinConfettiRainPanel->GetComponentInChildren<ConfettiBurst>()) burst->Play();
  }
  co_await Engine::WaitForSeconds(SHOW_SECONDS);
  if (CoinConfettiRainPanel) CoinConfettiRainPanel->SetActive(false);
}
