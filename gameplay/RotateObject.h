#pragma once
// Spins a decorative object about its own vertical axis at a constant speed (physics steps).

#include "platform/runtime/Component.h"

class RotateObject : public Engine::Component {
 public:
  float rotationSpeed = 50.0f;  // degrees per second

  void FixedUpdate() override;
};
