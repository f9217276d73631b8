/*
 * Records where a moving head has been and turns those points into a ribbon facing the eye. Update
 * expires and adds points and sets the clock; BuildStrip only reads that state, so ages are as of
 * the last Update.
 */
#include "platform/render/TrailPath.h"

#include <algorithm>

namespace Engine {

void TrailPath::Update(double time, const glm::vec3& head) {
  now = time;
  headPosition = head;
  hasHead = true;
  const double oldest = now - double(settings.time);
  // Points are in birth order, so the expired ones form a prefix. With time 0.4 at now = 10, those
  // born at 9.6 or earlier go.
  points.erase(points.begin(), std::find_if(points.begin(), points.end(), [&](const Point& p) { return p.born > oldest; }));
  // Comes after the expiry, so a trail that stopped emitting still fades out.
  if (!settings.emitting) return;
  if (points.empty() || glm::distance(points.back().position, head) >= settings.minVertexDistance)
    points.push_back({head, now});
}

void TrailPath::BuildStrip(const glm::vec3& eye, std::vector<ColoredVertex>& out) const {
  out.clear();
  // The head follows the object even between dropped points.
  std::vector<Point> path(points.begin(), points.end());
  if (hasHead && settings.emitting && (path.empty() || glm::distance(path.back().position, headPosition) > 1e-5f))
    path.push_back({headPosition, now});
  if (path.size() < 2) return;
  const float life = std::max(1e-4f, settings.time);
  out.reserve(path.size() * 2);
  for (size_t i = 0; i < path.size(); ++i) {
    // The tangent spans both neighbours; the end points use their single one.
    const size_t prev = i == 0 ? 0 : i - 1, next = std::min(i + 1, path.size() - 1);
    glm::vec3 tangent = path[next].position - path[prev].position;
    if (glm::length(tangent) < 1e-6f) tangent = glm::vec3(0, 1, 0);
    // Perpendicular to both the path and the line to the eye, which turns the ribbon's flat side
    // to the camera.
    glm::vec3 side = glm::cross(glm::normalize(tangent), eye - path[i].position);
    if (glm::length(side) < 1e-6f) side = glm::vec3(1, 0, 0);
    side = glm::normalize(side);
    const float t = std::clamp(float((now - path[i].born) / life), 0.0f, 1.0f);  // 0 head .. 1 tail
    const float half = 0.5f * settings.widthMultiplier * settings.widthCurve.Evaluate(t);
    const glm::vec4 color = settings.colorGradient.Evaluate(t);
    // Runs from 0 at the oldest point to 1 at the newest, opposite to t. The size check above
    // keeps the divisor nonzero.
    const float u = float(i) / float(path.size() - 1);
    out.push_back({path[i].position - side * half, color, {u, 0.0f}});
    out.push_back({path[i].position + side * half, color, {u, 1.0f}});
  }
}

}  // namespace Engine
