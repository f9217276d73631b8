#pragma once
// The ribbon behind a moving object: points dropped as it moves, each kept for `time` seconds,
// turned into a camera-facing triangle strip whose width and colour follow curves from the head
// (t = 0, the object) to the tail (t = 1, the oldest point).

#include <vector>

#include <glm/glm.hpp>

#include "platform/render/Gradient.h"
#include "platform/render/Renderer.h"

namespace Engine {

struct TrailSettings {
  float time = 0.4f;               // seconds a point lives
  float minVertexDistance = 0.05f;
  Curve widthCurve = Curve::Linear(1.0f, 0.0f);
  float widthMultiplier = 0.3f;
  Gradient colorGradient = Gradient::TwoColor({1, 1, 1, 1}, {1, 1, 1, 0});
  bool emitting = true;
  BlendMode blend = BlendMode::Alpha;
};

class TrailPath {
 public:
  TrailSettings settings;

  // Advances the clock to `now` (seconds, game time) with the head at `head`.
  void Update(double now, const glm::vec3& head);
  void Clear() { points.clear(); }
  int PointCount() const { return int(points.size()); }
  // Strip vertices for a camera at `eye`; empty with fewer than two points.
  void BuildStrip(const glm::vec3& eye, std::vector<ColoredVertex>& out) const;

 private:
  struct Point {
    glm::vec3 position;
    double born;
  };
  std::vector<Point> points;  // oldest first
  glm::vec3 headPosition{0.0f};
  double now = 0.0;
  bool hasHead = false;
};

}  // namespace Engine
