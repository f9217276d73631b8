/*
 * Turns anchors, pivot, offset and size delta into a concrete rectangle, and a screen size into
 * one canvas scale; both functions are stateless.
 */
#include "platform/ui/RectLayout.h"

#include <algorithm>
#include <cmath>

namespace Engine::UI {

RectLayoutResult ComputeRectLayout(const Rect& parent, const RectLayoutInput& in) {
  glm::vec2 parentMin = parent.Min();
  glm::vec2 parentSize{parent.width, parent.height};
  glm::vec2 anchorMinPoint = parentMin + parentSize * in.anchorMin;
  glm::vec2 anchorMaxPoint = parentMin + parentSize * in.anchorMax;
  // With a parent 200 wide, anchors from 0 to 1 and a size delta of -20, the width is 200 - 20 =
  // 180.
  glm::vec2 size = (anchorMaxPoint - anchorMinPoint) + in.sizeDelta;
  // The anchored position is measured from the point of the anchor span the pivot sits at.
  glm::vec2 reference = anchorMinPoint + (anchorMaxPoint - anchorMinPoint) * in.pivot;
  glm::vec2 pivotPoint = reference + in.anchoredPosition;
  glm::vec2 min = pivotPoint - size * in.pivot;
  return {{min.x, min.y, size.x, size.y}, pivotPoint, size};
}

float CanvasScaleFactor(glm::vec2 screen, glm::vec2 reference, float match) {
  if (screen.x <= 0 || screen.y <= 0 || reference.x <= 0 || reference.y <= 0) return 1.0f;
  match = std::clamp(match, 0.0f, 1.0f);
  float logWidth = std::log2(screen.x / reference.x);
  float logHeight = std::log2(screen.y / reference.y);
  // Blending exponents lets opposite ratios cancel: 2 and 0.5 at match 0.5 give 2^0 = 1, where a
  // plain average gives 1.25.
  return std::exp2(logWidth + (logHeight - logWidth) * match);
}

}  // namespace Engine::UI
