#pragma once
// The skin inspect screen's preview: its MeshPreview turns about its own downward axis at
// rotationSpeed degrees per second, on physics steps.

#include "platform/runtime/Component.h"

class SkinInspectorObjectScript : public Engine::Component {
 public:
  float rotationSpeed = 50.0f;
  void FixedUpdate() override;
};
