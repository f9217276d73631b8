#pragma once
// Colour gradients (colour keys + alpha keys, linear between keys) and piecewise-linear curves,
// evaluated at t in 0..1: colour over a particle's lifetime, a trail's colour and width.

#include <vector>

#include <glm/glm.hpp>

namespace Engine {

struct GradientColorKey {
  glm::vec3 color{1.0f};
  float time = 0.0f;
};

struct GradientAlphaKey {
  float alpha = 1.0f;
  float time = 0.0f;
};

class Gradient {
 public:
  Gradient() = default;
  Gradient(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys);
  static Gradient Constant(const glm::vec4& color);
  // From `a` at t = 0 to `b` at t = 1, colour and alpha.
  static Gradient TwoColor(const glm::vec4& a, const glm::vec4& b);

  // Keys are kept sorted by time. No keys: white (colour) / opaque (alpha).
  void SetKeys(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys);
  const std::vector<GradientColorKey>& ColorKeys() const { return colorKeys; }
  const std::vector<GradientAlphaKey>& AlphaKeys() const { return alphaKeys; }
  glm::vec4 Evaluate(float t) const;

 private:
  std::vector<GradientColorKey> colorKeys;
  std::vector<GradientAlphaKey> alphaKeys;
};

struct CurveKey {
  float time = 0.0f;
  float value = 1.0f;
};

class Curve {
 public:
  Curve() = default;
  explicit Curve(std::vector<CurveKey> keys);
  static Curve Constant(float value) { return Curve({{0.0f, value}}); }
  static Curve Linear(float from, float to) { return Curve({{0.0f, from}, {1.0f, to}}); }
  // No keys: 1.
  float Evaluate(float t) const;
  const std::vector<CurveKey>& Keys() const { return keys; }

 private:
  std::vector<CurveKey> keys;
};

}  // namespace Engine
