// Procedural meshes: closed, outward-facing, normals that agree with the faces.

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include <glm/gtc/constants.hpp>

#include "platform/render/MeshFactory.h"

using namespace Engine;

namespace {

// Signed volume by the divergence theorem: positive only when triangles wind outward.
double SignedVolume(const Mesh& m, glm::vec3 offset = glm::vec3(0)) {
  // Each triangle and the origin span a tetrahedron, and the signed volumes add up to the enclosed
  // volume. For a closed mesh the origin's position cancels out, so a recentred piece gives the
  // same result as one left in place.
  double v = 0;
  for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    // The addition is done in float and then widened to double, so the products and the running
    // sum lose no further precision.
    const glm::dvec3 a = m.vertices[m.indices[i]].position + offset, b = m.vertices[m.indices[i + 1]].position + offset,
                     c = m.vertices[m.indices[i + 2]].position + offset;
    v += glm::dot(a, glm::cross(b, c)) / 6.0;
  }
  return v;
}

// Every vertex normal points the way its triangle faces (no inverted or sideways normals).
void ExpectNormalsAgreeWithFaces(const Mesh& m) {
  int bad = 0;
  for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    const Vertex& a = m.vertices[m.indices[i]];
    const Vertex& b = m.vertices[m.indices[i + 1]];
    const Vertex& c = m.vertices[m.indices[i + 2]];
    const glm::vec3 face = glm::cross(b.position - a.position, c.position - a.position);
    // A triangle with no area has no facing direction, and normalizing its zero cross product
    // would give NaN. Such triangles are skipped.
    if (glm::length(face) < 1e-9f) continue;
    const glm::vec3 n = glm::normalize(face);
    for (const Vertex* v : {&a, &b, &c}) {
      EXPECT_NEAR(glm::length(v->normal), 1.0f, 1e-4f);
      // A dot product of 0.5 is the cosine of 60 degrees. Smooth normals may lean that far from a
      // flat facet before they count as bad.
      if (glm::dot(n, v->normal) < 0.5f) ++bad;
    }
  }
  EXPECT_EQ(bad, 0) << m.name;
}

// Closed surface: after welding equal positions, every edge is used once in each direction.
void ExpectClosed(const Mesh& m) {
  std::map<std::tuple<long, long, long>, int> ids;
  auto id = [&](const glm::vec3& p) {
    // Corners are duplicated wherever normals differ, so vertices are matched by position on a
    // 1e-4 grid and not by index. For example, 0.50001 becomes 5000.1 and rounds to 5000, the same
    // key as 0.5.
    auto key = std::make_tuple(std::lround(p.x * 1e4), std::lround(p.y * 1e4), std::lround(p.z * 1e4));
    // The size is read before the insertion, so new points get ids 0, 1, 2 and so on. For a point
    // already in the map, emplace changes nothing and returns the existing id.
    return ids.emplace(key, int(ids.size())).first->second;
  };
  std::map<std::pair<int, int>, int> edges;
  for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    int v[3];
    for (int k = 0; k < 3; ++k) v[k] = id(m.vertices[m.indices[i + size_t(k)]].position);
    // Edges are stored with their direction, and the modulo closes the triangle: k = 2 gives the
    // edge from v[2] back to v[0].
    for (int k = 0; k < 3; ++k) edges[{v[k], v[(k + 1) % 3]}] += 1;
  }
  int open = 0;
  for (const auto& [e, n] : edges) {
    auto back = edges.find({e.second, e.first});
    // The counts in both directions must match, so a hole (no opposite) and a flipped triangle
    // (same direction twice) both show up. A triangle that welding collapses to a, a, b stays
    // balanced: a-a is its own opposite, and a-b meets b-a.
    if (back == edges.end() || back->second != n) ++open;
  }
  EXPECT_EQ(open, 0) << m.name << " has edges without a matching opposite edge";
}

TEST(MeshFactory, RingSegmentsAreClosedOutwardSolidsOfTheRightVolume) {
  struct Case {
    float inner, outer, height, sweep;
    int steps;
  };
  for (const Case& c : {Case{0.6f, 1.5f, 0.25f, 30.0f, 6}, Case{0.5f, 2.0f, 0.5f, 120.0f, 24},
                        Case{1.0f, 1.2f, 0.1f, 360.0f, 64}, Case{0.0f, 1.0f, 1.0f, 90.0f, 16}}) {
    MeshFactory::RingSegmentShape shape;
    shape.innerRadius = c.inner;
    shape.outerRadius = c.outer;
    shape.height = c.height;
    shape.sweepAngle = c.sweep;
    shape.startAngle = 15.0f;
    shape.tessellation = c.steps;
    auto mesh = MeshFactory::RingSegment(shape);
    SCOPED_TRACE(testing::Message() << "sweep " << c.sweep << " inner " << c.inner);
    ExpectNormalsAgreeWithFaces(*mesh);
    ExpectClosed(*mesh);
    // Exact volume of the faceted annulus: each step is a pair of triangles' worth of area.
    const double step = glm::radians(double(c.sweep) / c.steps);
    // A step is a flat-sided slice of area sin(step)/2 times the difference of the squared radii.
    // For radii 0 and 1, 90 degrees and 16 steps this gives 0.78414. The true quarter disc is
    // 0.78540, which would miss the 1e-4 tolerance.
    const double area = 0.5 * std::sin(step) * (double(c.outer) * c.outer - double(c.inner) * c.inner) * c.steps;
    EXPECT_NEAR(SignedVolume(*mesh), area * c.height, 1e-4);
  }
}

TEST(MeshFactory, CutFacesFaceAwayAlongTheArcAndRecenteringKeepsTheShape) {
  MeshFactory::RingSegmentShape shape;
  shape.startAngle = 0.0f;
  shape.sweepAngle = 90.0f;
  auto mesh = MeshFactory::RingSegment(shape);
  // Start cut at angle 0 lies in the xy plane at z = 0: its normal is -z; end cut at 90 deg: -x.
  bool startCut = false, endCut = false;
  // Position and normal are tested on the same vertex, because a corner on the cut also exists
  // with the normals of the neighbouring faces.
  for (const Vertex& v : mesh->vertices) {
    if (std::abs(v.position.z) < 1e-5f && glm::distance(v.normal, glm::vec3(0, 0, -1)) < 1e-4f) startCut = true;
    if (std::abs(v.position.x) < 1e-5f && glm::distance(v.normal, glm::vec3(-1, 0, 0)) < 1e-4f) endCut = true;
  }
  EXPECT_TRUE(startCut);
  EXPECT_TRUE(endCut);

  shape.recenter = true;
  auto centred = MeshFactory::RingSegment(shape);
  const float mid = (shape.innerRadius + shape.outerRadius) * 0.5f;
  // The expected centre lies halfway between the radii and halfway through the sweep, so at 45
  // degrees for a sweep from 0 to 90.
  EXPECT_NEAR(centred->localCenter.x, mid * std::cos(glm::radians(45.0f)), 1e-5f);
  EXPECT_NEAR(centred->localCenter.z, mid * std::sin(glm::radians(45.0f)), 1e-5f);
  // The loop below pairs vertices by index, so both meshes need the same count and order. A
  // mismatch stops the test before it reads past the end.
  ASSERT_EQ(centred->vertices.size(), mesh->vertices.size());
  for (size_t i = 0; i < mesh->vertices.size(); ++i)
    EXPECT_LT(glm::distance(centred->vertices[i].position + centred->localCenter, mesh->vertices[i].position), 1e-5f);
}

TEST(MeshFactory, SphereAndCylinderAreClosedWithOutwardNormals) {
  auto sphere = MeshFactory::Sphere(0.5f, 24, 16);
  auto cylinder = MeshFactory::Cylinder(0.4f, 10.0f, 24);
  ExpectNormalsAgreeWithFaces(*sphere);
  ExpectNormalsAgreeWithFaces(*cylinder);
  ExpectClosed(*sphere);
  ExpectClosed(*cylinder);
  // 0.125 is the radius 0.5 cubed, giving about 0.5236. The flat facets cut inside the true
  // sphere, hence the 5% tolerance.
  const double sphereVolume = 4.0 / 3.0 * glm::pi<double>() * 0.125;
  EXPECT_NEAR(SignedVolume(*sphere), sphereVolume, sphereVolume * 0.05);
  for (const Vertex& v : sphere->vertices)
    EXPECT_NEAR(glm::dot(v.normal, glm::normalize(v.position)), 1.0f, 1e-4f);
}

TEST(MeshFactory, BrokenBallPiecesAreSolidsThatTogetherMakeTheBall) {
  const float radius = 0.5f;
  auto pieces = MeshFactory::BrokenSphere(radius, 6, 3, 4);
  // The 18 pieces are 6 times 3; the last argument does not add to the count.
  ASSERT_EQ(pieces.size(), 18u);
  double total = 0;
  for (const auto& piece : pieces) {
    ExpectNormalsAgreeWithFaces(*piece);
    ExpectClosed(*piece);
    const double v = SignedVolume(*piece);
    // Checked per piece, because an inside-out piece would otherwise just subtract from the total.
    EXPECT_GT(v, 0.0);
    total += v;
    // Each piece is centred on its own middle, which sits inside the ball.
    EXPECT_LT(glm::length(piece->localCenter), radius);
    EXPECT_GT(glm::length(piece->localCenter), 0.0f);
  }
  // The reference ball uses 24 and 12, which are 6 * 4 and 3 * 4 from the call above, so it is
  // compared as a faceted ball and not as an ideal one.
  const double ball = SignedVolume(*MeshFactory::Sphere(radius, 24, 12));
  EXPECT_NEAR(total, ball, ball * 0.02) << "pieces put back together fill the ball";
}

}  // namespace
