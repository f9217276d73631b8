/*
 * Turns the object's MeshPreview by rotationSpeed times the physics step: 50 at a 0.02 s step
 * gives 1 degree.
 */
#include "monetization/SkinInspectorObjectScript.h"

#include "platform/runtime/GameObject.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/MeshPreview.h"

void SkinInspectorObjectScript::FixedUpdate() {
  if (auto* preview = gameObject().GetComponent<Engine::UI::MeshPreview>())
    preview->Turn(rotationSpeed * static_cast<float>(Engine::Runtime::Current().FixedDeltaTime()));
}
