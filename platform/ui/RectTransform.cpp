/*
 * Keeps an element's rectangle settings and turns them into a local rect and a local-to-screen
 * matrix. ApplyLayout must run for a parent before its children, since it needs the parent's rect
 * and matrix; the corner and hit tests then read the stored results.
 */
#include "platform/ui/RectTransform.h"

#include <glm/gtc/matrix_transform.hpp>

#include "platform/runtime/Transform.h"

namespace Engine::UI {

void RectTransform::Stretch(float left, float bottom, float right, float top) {
  anchorMin = {0, 0};
  anchorMax = {1, 1};
  pivot = {0.5f, 0.5f};
  // Stretch(10, 0, 30, 0) in a parent 200 wide gives width 200 - 40 = 160 and a centre at 100 - 10
  // = 90, so the edges lie at 10 and 170.
  sizeDelta = {-(left + right), -(bottom + top)};
  anchoredPosition = {(left - right) * 0.5f, (bottom - top) * 0.5f};
}

void RectTransform::Place(glm::vec2 anchor, glm::vec2 position, glm::vec2 size) {
  Place(anchor, anchor, position, size);
}

void RectTransform::Place(glm::vec2 anchor, glm::vec2 pivot_, glm::vec2 position, glm::vec2 size) {
  anchorMin = anchorMax = anchor;
  pivot = pivot_;
  anchoredPosition = position;
  sizeDelta = size;
}

std::array<glm::vec2, 4> RectTransform::ScreenCorners() const {
  const Rect& r = localRect;
  glm::vec2 local[4] = {{r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height}};
  std::array<glm::vec2, 4> out;
  for (int i = 0; i < 4; ++i) out[i] = glm::vec2(localToScreen * glm::vec4(local[i], 0.0f, 1.0f));
  return out;
}

bool RectTransform::ScreenToLocal(glm::vec2 screen, glm::vec2& local) const {
  // Only the 2D part matters: x/y columns and the translation.
  glm::mat3 m(glm::vec3(localToScreen[0].x, localToScreen[0].y, 0.0f),
              glm::vec3(localToScreen[1].x, localToScreen[1].y, 0.0f),
              glm::vec3(localToScreen[3].x, localToScreen[3].y, 1.0f));
  float det = glm::determinant(m);
  // A zero scale on one axis flattens the rect and makes the determinant 0; `local` is then left
  // untouched.
  if (det > -1e-8f && det < 1e-8f) return false;
  glm::vec3 p = glm::inverse(m) * glm::vec3(screen, 1.0f);
  local = {p.x, p.y};
  return true;
}

bool RectTransform::ContainsScreenPoint(glm::vec2 screen) const {
  glm::vec2 local;
  return ScreenToLocal(screen, local) && localRect.Contains(local);
}

void RectTransform::ApplyLayout(const Rect& parentRect, const glm::mat4& parentToScreen) {
  Transform& t = transform();
  glm::vec3 current = t.LocalPosition();
  // The first pass has no written position to compare with, so it overwrites whatever x and y the
  // transform started with.
  if (wrotePosition && (current.x != writtenPosition.x || current.y != writtenPosition.y)) {
    anchoredPosition += glm::vec2(current.x - writtenPosition.x, current.y - writtenPosition.y);
  }
  RectLayoutInput in{anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta};
  RectLayoutResult result = ComputeRectLayout(parentRect, in);
  localRect = {-pivot.x * result.size.x, -pivot.y * result.size.y, result.size.x, result.size.y};
  // The layout decides x and y; z stays as the transform had it.
  glm::vec3 position(result.pivotPoint, current.z);
  if (position != current) t.SetLocalPosition(position);
  writtenPosition = position;
  wrotePosition = true;
  // Scale first, then rotation, then translation: localRect has the pivot at its origin, so both
  // act about the pivot.
  glm::mat4 local = glm::translate(glm::mat4(1.0f), position) * glm::mat4_cast(t.LocalRotation()) *
                    glm::scale(glm::mat4(1.0f), t.LocalScale());
  localToScreen = parentToScreen * local;
}

}  // namespace Engine::UI
