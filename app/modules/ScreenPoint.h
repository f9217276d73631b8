#pragma once
// Where an interface object is on the screen, for the autoplay finger.

#include <cmath>

#include <glm/glm.hpp>

#include "platform/runtime/Component.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"

namespace autoplay {

// The centre of an interface object in screen pixels (origin top-left, as pointer events
// give them), from its canvas's last layout.
inline bool ScreenCentre(const Engine::Component& on, glm::vec2& point) {
  auto* rect = on.GetComponent<Engine::UI::RectTransform>();
  auto* canvas = on.GetComponentInParent<Engine::UI::Canvas>();
  if (!rect || !canvas) return false;
  const auto corners = rect->ScreenCorners();
  const glm::vec2 centre = (corners[0] + corners[2]) * 0.5f;
  point = {centre.x, static_cast<float>(canvas->ScreenSize().y) - centre.y};
  return std::isfinite(point.x) && std::isfinite(point.y);
}

}  // namespace autoplay
