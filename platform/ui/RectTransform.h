#pragma once
// The rectangle of an interface object, laid out inside its parent's rectangle by the canvas.
//
// The transform's rotation and scale apply about the pivot (a rotating wheel turns about its
// centre); its local position is written by the layout (the pivot's place in the parent) and
// a change made to it from outside (a tween, gameplay code) is taken over into
// anchoredPosition, so moving the transform moves the element.

#include <array>

#include <glm/glm.hpp>

#include "platform/runtime/Component.h"
#include "platform/ui/RectLayout.h"

namespace Engine::UI {

class RectTransform : public Engine::Component {
 public:
  glm::vec2 anchorMin{0.5f};
  glm::vec2 anchorMax{0.5f};
  glm::vec2 pivot{0.5f};
  glm::vec2 anchoredPosition{0.0f};
  glm::vec2 sizeDelta{100.0f};

  // Fills the parent (anchors 0..1, no size delta, centred pivot), with optional insets.
  void Stretch(float left = 0, float bottom = 0, float right = 0, float top = 0);
  // Fixed size at one anchor point (anchorMin = anchorMax = anchor), pivot at the anchor too
  // unless given.
  void Place(glm::vec2 anchor, glm::vec2 position, glm::vec2 size);
  void Place(glm::vec2 anchor, glm::vec2 pivot, glm::vec2 position, glm::vec2 size);

  // ---- results of the canvas's last layout pass ----
  // The own rect in local units, relative to the pivot (x = -pivot.x * width).
  const Rect& LocalRect() const { return localRect; }
  // Local units to screen pixels (y up, origin bottom-left).
  const glm::mat4& LocalToScreen() const { return localToScreen; }
  // Corners in screen pixels (y up): bottom-left, bottom-right, top-right, top-left.
  std::array<glm::vec2, 4> ScreenCorners() const;
  // Screen pixels (y up) to local units; false when the transform cannot be inverted.
  bool ScreenToLocal(glm::vec2 screen, glm::vec2& local) const;
  bool ContainsScreenPoint(glm::vec2 screen) const;

  // Lays this rect out inside `parentRect` (parent local units) and composes the matrix.
  void ApplyLayout(const Rect& parentRect, const glm::mat4& parentToScreen);
  // Sets the results directly (the canvas's own root rect).
  void SetComputed(const Rect& rect, const glm::mat4& toScreen) {
    localRect = rect;
    localToScreen = toScreen;
  }

 private:
  Rect localRect;
  glm::mat4 localToScreen{1.0f};
  glm::vec3 writtenPosition{0.0f};
  bool wrotePosition = false;
};

}  // namespace Engine::UI
