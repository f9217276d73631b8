#pragma once
// Pure rectangle layout, the arithmetic of a RectTransform:
//   anchors (min/max, fractions of the parent rect), pivot (fraction of the own rect),
//   anchored position (pivot offset from the anchor reference point) and size delta (own size
//   minus the anchors' span).
// Canvas units, y up, origin at the parent rect's bottom-left.

#include <glm/glm.hpp>

namespace Engine::UI {

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;  // x/y: bottom-left corner
  glm::vec2 Min() const { return {x, y}; }
  glm::vec2 Max() const { return {x + width, y + height}; }
  glm::vec2 Center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  bool Contains(glm::vec2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
  bool operator==(const Rect&) const = default;
};

struct RectLayoutInput {
  glm::vec2 anchorMin{0.5f};
  glm::vec2 anchorMax{0.5f};
  glm::vec2 pivot{0.5f};
  glm::vec2 anchoredPosition{0.0f};
  glm::vec2 sizeDelta{100.0f};
};

struct RectLayoutResult {
  Rect rect;               // in the parent's rect space (bottom-left origin)
  glm::vec2 pivotPoint;    // the pivot in the parent's rect space
  glm::vec2 size;          // rect size
};

RectLayoutResult ComputeRectLayout(const Rect& parent, const RectLayoutInput& input);

// "Scale with screen size": the canvas scale factor that maps a reference layout onto the
// screen, blending (logarithmically) between matching the width (match 0) and the height
// (match 1).
float CanvasScaleFactor(glm::vec2 screenSize, glm::vec2 referenceResolution, float match);

}  // namespace Engine::UI
