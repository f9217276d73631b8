/*
 * Evaluates keyed colours and values over time by linear interpolation. Keys are sorted by time
 * when set, which the shared lookup relies on, and colour and alpha keep separate key lists that
 * are looked up independently.
 */
#include "platform/render/Gradient.h"

#include <algorithm>

namespace Engine {
namespace {

// Times outside the keys clamp to the first or last value, and no keys at all gives `none`.
// Between keys at 0.2 and 0.6, t = 0.3 gives f = 0.25, a quarter of the way to the second.
template <typename Key, typename Value, typename Get>
Value Interpolate(const std::vector<Key>& keys, float t, Value none, Get get) {
  if (keys.empty()) return none;
  if (t <= keys.front().time) return get(keys.front());
  if (t >= keys.back().time) return get(keys.back());
  for (size_t i = 1; i < keys.size(); ++i) {
    if (t <= keys[i].time) {
      const float span = keys[i].time - keys[i - 1].time;
      const float f = span > 0.0f ? (t - keys[i - 1].time) / span : 1.0f;
      return get(keys[i - 1]) + (get(keys[i]) - get(keys[i - 1])) * f;
    }
  }
  // Reached only when t is NaN, which fails every comparison above.
  return get(keys.back());
}

}  // namespace

Gradient::Gradient(std::vector<GradientColorKey> c, std::vector<GradientAlphaKey> a) { SetKeys(std::move(c), std::move(a)); }

Gradient Gradient::Constant(const glm::vec4& color) { return Gradient({{glm::vec3(color), 0.0f}}, {{color.a, 0.0f}}); }

Gradient Gradient::TwoColor(const glm::vec4& a, const glm::vec4& b) {
  return Gradient({{glm::vec3(a), 0.0f}, {glm::vec3(b), 1.0f}}, {{a.a, 0.0f}, {b.a, 1.0f}});
}

void Gradient::SetKeys(std::vector<GradientColorKey> c, std::vector<GradientAlphaKey> a) {
  colorKeys = std::move(c);
  alphaKeys = std::move(a);
  // Stable, so keys sharing a time keep their given order and form a hard step: between other
  // keys, t exactly on it takes the first one's value, and anything later starts from the last.
  std::stable_sort(colorKeys.begin(), colorKeys.end(), [](auto& x, auto& y) { return x.time < y.time; });
  std::stable_sort(alphaKeys.begin(), alphaKeys.end(), [](auto& x, auto& y) { return x.time < y.time; });
}

// A missing list counts as white or as fully opaque.
glm::vec4 Gradient::Evaluate(float t) const {
  const glm::vec3 rgb = Interpolate(colorKeys, t, glm::vec3(1.0f), [](const GradientColorKey& k) { return k.color; });
  const float alpha = Interpolate(alphaKeys, t, 1.0f, [](const GradientAlphaKey& k) { return k.alpha; });
  return glm::vec4(rgb, alpha);
}

Curve::Curve(std::vector<CurveKey> k) : keys(std::move(k)) {
  std::stable_sort(keys.begin(), keys.end(), [](auto& x, auto& y) { return x.time < y.time; });
}

float Curve::Evaluate(float t) const {
  return Interpolate(keys, t, 1.0f, [](const CurveKey& k) { return k.value; });
}

}  // namespace Engine
