#pragma once
// Closes the app when Escape is pressed (the designer's tool scenes).

#include "platform/runtime/Component.h"
#include "platform/runtime/Event.h"

class QuitOnEscape : public Engine::Component {
 public:
  void OnEnable() override;
  void OnDisable() override;

 private:
  Engine::SubscriptionId subscription = 0;
};
