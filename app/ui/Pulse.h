#pragma once
// Gently pulses its object's scale on the real clock, so a hint reads as an invitation.

#include "platform/runtime/Component.h"

namespace Kit {

class Pulse : public Engine::Component {
 public:
  float period = 1.4f;   // seconds per beat
  float amount = 0.06f;  // the scale swings by this much either way
  void Update() override;
};

}  // namespace Kit
