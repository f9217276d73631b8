/*
 * Tracks the pressed and interactable flags from pointer events and turns them into a subtree
 * tint.
 */
#include "platform/ui/Button.h"

namespace Engine::UI {

void Button::SetInteractable(bool value) {
  interactable = value;
  // Otherwise a button disabled while held would look pressed once enabled again.
  if (!value) pressed = false;
}

void Button::OnPointerDown(const PointerEventData&) {
  if (interactable) pressed = true;
}

void Button::OnPointerUp(const PointerEventData&) { pressed = false; }

void Button::OnPointerClick(const PointerEventData&) {
  if (interactable) onClick.Invoke();
}

glm::vec4 Button::SubtreeTint() const {
  if (!interactable) return disabledColor;
  return pressed ? pressedColor : normalColor;
}

}  // namespace Engine::UI
