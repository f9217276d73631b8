#pragma once
// A pressable control. Put it on an object with a raycast-target graphic (usually an Image);
// its state tints the whole subtree (background and label): normal, pressed while held, and
// a dimmed look while not interactable. A click (press and release on the button) fires
// onClick, unless the button is not interactable.

#include <glm/glm.hpp>

#include "platform/runtime/Component.h"
#include "platform/runtime/Event.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/PointerEvents.h"

namespace Engine::UI {

class Button : public Engine::Component, public PointerReceiver, public SubtreeModifier {
 public:
  glm::vec4 normalColor{1.0f};
  glm::vec4 pressedColor{0.78f, 0.78f, 0.78f, 1.0f};
  glm::vec4 disabledColor{0.55f, 0.55f, 0.55f, 0.5f};

  Engine::Event<> onClick;

  bool Interactable() const { return interactable; }
  void SetInteractable(bool value);
  bool IsPressed() const { return pressed; }

  void OnPointerDown(const PointerEventData&) override;
  void OnPointerUp(const PointerEventData&) override;
  void OnPointerClick(const PointerEventData&) override;
  glm::vec4 SubtreeTint() const override;
  void OnDisable() override { pressed = false; }

 private:
  bool interactable = true;
  bool pressed = false;
};

}  // namespace Engine::UI
