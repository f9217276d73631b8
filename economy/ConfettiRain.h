#pragma once
// The coin confetti layer shown for 5 seconds of game time whenever coins are credited. Calls
// are not merged: each starts its own routine, and the first routine's end hides the layer even
// while a later one's 5 seconds run.

#include "platform/runtime/Component.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/SingleInstance.h"

class ConfettiRain : public Engine::Component {
 public:
  static constexpr float SHOW_SECONDS = 5.0f;

  static inline Engine::SingleInstance<ConfettiRain> instance;

  Engine::GameObject* CoinConfettiRainPanel = nullptr;

  void ShowCoinConfettiRain();

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  Engine::Routine RainRoutine();
};
