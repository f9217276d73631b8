/*
 * Colours are clamped, decoded from sRGB and weighted into one luminance, which the contrast ratio
 * and the ball's rule build on.
 */
#include "app/ui/Contrast.h"

#include <algorithm>
#include <cmath>

namespace Kit {

namespace {
float Linear(float c) { return c <= 0.03928f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
}  // namespace

float RelativeLuminance(glm::vec3 srgb) {
  const glm::vec3 c = glm::clamp(srgb, glm::vec3(0.0f), glm::vec3(1.0f));
  return 0.2126f * Linear(c.r) + 0.7152f * Linear(c.g) + 0.0722f * Linear(c.b);
}

float ContrastRatio(glm::vec3 a, glm::vec3 b) {
  const float la = RelativeLuminance(a);
  const float lb = RelativeLuminance(b);
  // Taking max and min makes the argument order irrelevant, and the 0.05 keeps the divisor above
  // zero for black.
  return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

float StandOut(const RimmedLook& look, glm::vec3 surface) {
  return std::max(ContrastRatio(glm::vec3(look.core), surface), ContrastRatio(glm::vec3(look.rim), surface));
}

}  // namespace Kit
