#pragma once
// Holds its object's world rotation at none, whatever its parents turn to: the numbers and
// icons on a turning wheel stay upright and readable on every piece and while it turns.

#include "platform/runtime/Component.h"

class KeepUpright : public Engine::Component {
 public:
  void Apply();

  void Start() override { Apply(); }
  void LateUpdate() override { Apply(); }
};
