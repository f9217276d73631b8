/*
 * Builds meshes by appending vertices and then triangles that index them. Callers pass the
 * direction each triangle should face and AddTriangle fixes the winding, so the shape code need
 * not order corners with care. Vertices are repeated wherever normals or uv differ, which gives
 * hard edges between caps and walls and a clean texture seam. Meshes that are to move about their
 * own middle go through Recenter last, once all their vertices exist.
 */
#include "platform/render/MeshFactory.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/constants.hpp>

namespace Engine::MeshFactory {
namespace {

constexpr float DEG = glm::pi<float>() / 180.0f;

// Appends a triangle, flipping its winding when needed so it faces along `facing`.
void AddTriangle(Mesh& m, uint32_t a, uint32_t b, uint32_t c, const glm::vec3& facing) {
  const glm::vec3& pa = m.vertices[a].position;
  const glm::vec3 n = glm::cross(m.vertices[b].position - pa, m.vertices[c].position - pa);
  // The cross product points to the side from which a, b, c run counter-clockwise. Swapping two
  // corners reverses it; a product of zero keeps the given order.
  if (glm::dot(n, facing) < 0.0f) std::swap(b, c);
  m.indices.insert(m.indices.end(), {a, b, c});
}

// Never merges with an existing vertex; the returned index is what AddTriangle expects.
uint32_t AddVertex(Mesh& m, const glm::vec3& p, const glm::vec3& n, const glm::vec2& uv) {
  m.vertices.push_back({p, n, uv});
  return uint32_t(m.vertices.size() - 1);
}

// A flat quad a-b-c-d (in order around its edge) with one normal.
void AddQuad(Mesh& m, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec3 n) {
  uint32_t i0 = AddVertex(m, a, n, {0, 0});
  uint32_t i1 = AddVertex(m, b, n, {1, 0});
  uint32_t i2 = AddVertex(m, c, n, {1, 1});
  uint32_t i3 = AddVertex(m, d, n, {0, 1});
  AddTriangle(m, i0, i1, i2, n);
  AddTriangle(m, i0, i2, i3, n);
}

glm::vec3 Radial(float angleDeg) { return {std::cos(angleDeg * DEG), 0.0f, std::sin(angleDeg * DEG)}; }

// Adding localCenter to a vertex gives back its position before the move, so this may run only
// once per mesh.
void Recenter(Mesh& m, const glm::vec3& center) {
  for (auto& v : m.vertices) v.position -= center;
  m.localCenter = center;
}

}  // namespace

std::shared_ptr<Mesh> RingSegment(const RingSegmentShape& s) {
  auto mesh = std::make_shared<Mesh>("RingSegment");
  Mesh& m = *mesh;
  const int steps = std::max(1, s.tessellation);
  // Swapped radii are put in order and a negative inner radius becomes 0, which means a solid
  // wedge without a hole.
  const float inner = std::max(0.0f, std::min(s.innerRadius, s.outerRadius));
  const float outer = std::max(s.innerRadius, s.outerRadius);
  // A zero or negative sweep becomes a sliver of 0.01 degrees, and anything above 360 closes the
  // ring without overlapping itself.
  const float sweep = std::clamp(s.sweepAngle, 0.01f, 360.0f);
  const float top = s.height * 0.5f, bottom = -s.height * 0.5f;
  const glm::vec3 up(0, 1, 0);

  // Top and bottom: strips from inner to outer edge.
  for (int face = 0; face < 2; ++face) {
    const float y = face == 0 ? top : bottom;
    const glm::vec3 n = face == 0 ? up : -up;
    const uint32_t base = uint32_t(m.vertices.size());
    // One more column than steps: a closed ring repeats its first column at the end, so t can
    // reach 1 there instead of jumping back to 0.
    for (int i = 0; i <= steps; ++i) {
      const float t = float(i) / float(steps);
      const glm::vec3 d = Radial(s.startAngle + sweep * t);
      AddVertex(m, d * inner + glm::vec3(0, y, 0), n, {t, 0});
      AddVertex(m, d * outer + glm::vec3(0, y, 0), n, {t, 1});
    }
    for (int i = 0; i < steps; ++i) {
      // Each column adds an inner then an outer vertex, so step i uses base + 2i to base + 2i + 3.
      // For i = 1 that is a = 2, b = 3, c = 5, d = 4 past base.
      const uint32_t a = base + uint32_t(i) * 2, b = a + 1, c = a + 3, d = a + 2;
      AddTriangle(m, a, b, c, n);
      if (inner > 0.0f) AddTriangle(m, a, c, d, n);  // with no hole a and d are both the centre
    }
  }
  // Outer and inner walls: smooth normals along the arc.
  for (int wall = 0; wall < 2; ++wall) {
    const float r = wall == 0 ? outer : inner;
    // A wall of radius 0 would collapse onto the axis.
    if (r <= 0.0f) continue;
    const uint32_t base = uint32_t(m.vertices.size());
    for (int i = 0; i <= steps; ++i) {
      const float t = float(i) / float(steps);
      const glm::vec3 d = Radial(s.startAngle + sweep * t);
      const glm::vec3 n = wall == 0 ? d : -d;
      AddVertex(m, d * r + glm::vec3(0, bottom, 0), n, {t, 0});
      AddVertex(m, d * r + glm::vec3(0, top, 0), n, {t, 1});
    }
    for (int i = 0; i < steps; ++i) {
      const uint32_t a = base + uint32_t(i) * 2, b = a + 1, c = a + 3, d = a + 2;
      // The facing is taken at the middle of the step: with a 30 degree sweep in 6 steps, step 0
      // looks along 2.5 degrees from the start.
      const glm::vec3 mid = Radial(s.startAngle + sweep * (float(i) + 0.5f) / float(steps));
      const glm::vec3 facing = wall == 0 ? mid : -mid;
      AddTriangle(m, a, b, c, facing);
      AddTriangle(m, a, c, d, facing);
    }
  }
  // The two cut faces, facing away from the segment along the arc.
  if (sweep < 360.0f) {
    for (int end = 0; end < 2; ++end) {
      const float angle = s.startAngle + (end == 0 ? 0.0f : sweep);
      const glm::vec3 d = Radial(angle);
      const glm::vec3 tangent(-std::sin(angle * DEG), 0.0f, std::cos(angle * DEG));  // direction of growth
      const glm::vec3 n = end == 0 ? -tangent : tangent;
      AddQuad(m, d * inner + glm::vec3(0, bottom, 0), d * outer + glm::vec3(0, bottom, 0),
              d * outer + glm::vec3(0, top, 0), d * inner + glm::vec3(0, top, 0), n);
    }
  }
  if (s.recenter) {
    // The centre is the middle angle at the mean radius, not the centre of mass. Radii 0.6 and 1.5
    // with a sweep of 30 from 0 give radius 1.05 at 15 degrees, about (1.01, 0, 0.27).
    const glm::vec3 c = Radial(s.startAngle + sweep * 0.5f) * ((inner + outer) * 0.5f);
    Recenter(m, c);
  }
  return mesh;
}

std::shared_ptr<Mesh> Cylinder(float radius, float height, int sides) {
  RingSegmentShape shape;
  // A zero inner radius leaves out the inner wall, and the full sweep below leaves out the cut
  // faces, so only caps and the outer wall remain.
  shape.innerRadius = 0.0f;
  shape.outerRadius = radius;
  shape.height = height;
  shape.sweepAngle = 360.0f;
  shape.tessellation = std::max(3, sides);
  auto mesh = RingSegment(shape);
  mesh->name = "Cylinder";
  return mesh;
}

namespace {
// Both arguments run 0..1. Latitude 0 is the bottom pole, 0.5 the equator and 1 the top pole;
// longitude 0 and 1 meet at the same place.
glm::vec3 SpherePoint(float lon01, float lat01) {
  const float lon = lon01 * glm::two_pi<float>();
  const float lat = (lat01 - 0.5f) * glm::pi<float>();  // -90..90 degrees
  return {std::cos(lat) * std::cos(lon), std::sin(lat), std::cos(lat) * std::sin(lon)};
}
}  // namespace

std::shared_ptr<Mesh> Sphere(float radius, int lonSteps, int latSteps) {
  auto mesh = std::make_shared<Mesh>("Sphere");
  Mesh& m = *mesh;
  lonSteps = std::max(3, lonSteps);
  latSteps = std::max(2, latSteps);
  for (int j = 0; j <= latSteps; ++j)
    for (int i = 0; i <= lonSteps; ++i) {
      const glm::vec2 uv(float(i) / float(lonSteps), float(j) / float(latSteps));
      const glm::vec3 n = SpherePoint(uv.x, uv.y);
      AddVertex(m, n * radius, n, uv);
    }
  const uint32_t row = uint32_t(lonSteps + 1);
  for (int j = 0; j < latSteps; ++j)
    for (int i = 0; i < lonSteps; ++i) {
      const uint32_t a = uint32_t(j) * row + uint32_t(i), b = a + 1, c = a + row + 1, d = a + row;
      const glm::vec3 facing = SpherePoint((float(i) + 0.5f) / float(lonSteps), (float(j) + 0.5f) / float(latSteps));
      // In the bottom row a and b are both the pole, and in the top row c and d are, so one
      // triangle of each quad there has no area and is left out.
      if (j > 0) AddTriangle(m, a, b, c, facing);
      if (j < latSteps - 1) AddTriangle(m, a, c, d, facing);
    }
  return mesh;
}

std::vector<std::shared_ptr<Mesh>> BrokenSphere(float radius, int lonCells, int latCells, int steps) {
  lonCells = std::max(1, lonCells);
  latCells = std::max(1, latCells);
  steps = std::max(1, steps);
  std::vector<std::shared_ptr<Mesh>> pieces;
  for (int cy = 0; cy < latCells; ++cy)
    for (int cx = 0; cx < lonCells; ++cx) {
      auto mesh = std::make_shared<Mesh>("BallPiece");
      Mesh& m = *mesh;
      // Maps grid steps within this cell to the unit sphere. With 6 x 3 cells and 4 steps, i = 2
      // in cell 0 is 2/4/6 = 1/12 of the way round, or 30 degrees.
      auto cellPoint = [&](int i, int j) {
        return SpherePoint((float(cx) + float(i) / float(steps)) / float(lonCells),
                           (float(cy) + float(j) / float(steps)) / float(latCells));
      };
      // The outer patch.
      for (int j = 0; j <= steps; ++j)
        for (int i = 0; i <= steps; ++i) {
          const glm::vec3 n = cellPoint(i, j);
          AddVertex(m, n * radius, n, {float(i) / float(steps), float(j) / float(steps)});
        }
      const uint32_t row = uint32_t(steps + 1);
      for (int j = 0; j < steps; ++j)
        for (int i = 0; i < steps; ++i) {
          const uint32_t a = uint32_t(j) * row + uint32_t(i), b = a + 1, c = a + row + 1, d = a + row;
          const glm::vec3 facing = glm::normalize(cellPoint(i, j) + cellPoint(i + 1, j + 1));
          // At a pole one edge of the quad shrinks to a point, and the triangle built on it is
          // dropped.
          if (glm::length(m.vertices[a].position - m.vertices[b].position) > 1e-6f) AddTriangle(m, a, b, c, facing);
          if (glm::length(m.vertices[c].position - m.vertices[d].position) > 1e-6f) AddTriangle(m, a, c, d, facing);
        }
      // Walls from each boundary edge down to the centre, flat shaded, facing out of the piece.
      const glm::vec3 patchMiddle = glm::normalize(cellPoint(steps / 2, steps / 2) + cellPoint((steps + 1) / 2, (steps + 1) / 2)) * radius;
      // Walks the patch's edge once round. Each side leaves out its last point because the next
      // side starts with it, giving 4 x steps points; the modulo below joins the last to the
      // first.
      std::vector<glm::vec3> boundary;
      boundary.reserve(size_t(steps) * 4);
      for (int i = 0; i < steps; ++i) boundary.push_back(cellPoint(i, 0) * radius);
      for (int j = 0; j < steps; ++j) boundary.push_back(cellPoint(steps, j) * radius);
      for (int i = steps; i > 0; --i) boundary.push_back(cellPoint(i, steps) * radius);
      for (int j = steps; j > 0; --j) boundary.push_back(cellPoint(0, j) * radius);
      for (size_t k = 0; k < boundary.size(); ++k) {
        const glm::vec3 p = boundary[k], q = boundary[(k + 1) % boundary.size()];
        if (glm::length(p - q) < 1e-6f) continue;
        // The wall lies in the plane through p, q and the ball's centre at the origin, so this
        // product is its normal, with a sign still to be chosen.
        glm::vec3 n = glm::cross(p, q);
        if (glm::length(n) < 1e-8f) continue;
        n = glm::normalize(n);
        // Outward from the piece: away from the patch's middle.
        if (glm::dot(n, (p + q) * 0.5f - patchMiddle) < 0.0f) n = -n;
        const uint32_t a = AddVertex(m, p, n, {0, 1});
        const uint32_t b = AddVertex(m, q, n, {1, 1});
        // The centre is added anew for each wall because each needs its own flat normal.
        const uint32_t c = AddVertex(m, glm::vec3(0.0f), n, {0.5f, 0});
        AddTriangle(m, a, b, c, n);
      }
      // The chunk's middle: halfway from the ball's centre to its surface patch.
      Recenter(m, patchMiddle * 0.5f);
      pieces.push_back(mesh);
    }
  return pieces;
}

std::shared_ptr<Mesh> Quad() {
  auto mesh = std::make_shared<Mesh>("Quad");
  AddQuad(*mesh, {-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}, {0, 0, 1});
  return mesh;
}

}  // namespace Engine::MeshFactory
