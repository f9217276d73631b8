/*
 * Draws a 3D mesh as flat, coloured triangles, with draw order alone deciding what covers what.
 * Populate measures the mesh around the centre of its bounds, rotates the vertices into view
 * space, colours each through Shade, drops back faces and emits the rest from far to near. Turn
 * only changes the orientation, which takes effect at the next Populate.
 */
#include "platform/ui/MeshPreview.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/Texture.h"
#include "platform/ui/UiMesh.h"

namespace Engine::UI {
namespace {

// Towards the light, in view space (x right, y up, z towards the viewer).
const glm::vec3 TO_LIGHT = glm::normalize(glm::vec3(-0.45f, 0.65f, 0.6f));
const glm::vec3 TO_VIEWER{0.0f, 0.0f, 1.0f};
constexpr glm::vec3 SKY{0.55f, 0.58f, 0.66f};
constexpr glm::vec3 GROUND{0.30f, 0.27f, 0.33f};

// Expects a unit normal in view space. The sum may exceed 1, and Populate clamps it.
glm::vec3 Shade(const Material& material, glm::vec3 normal) {
  const glm::vec3 base(material.color);
  if (material.shading == ShadingModel::Unlit) return base + material.emission;
  const float wrap = 0.5f * glm::dot(normal, TO_LIGHT) + 0.5f;  // half-lambert: no dead black side
  // A normal pointing straight up takes SKY, one pointing straight down GROUND, and a level one
  // the even mix.
  const glm::vec3 ambient = glm::mix(GROUND, SKY, 0.5f * normal.y + 0.5f);
  const glm::vec3 halfway = glm::normalize(TO_LIGHT + TO_VIEWER);
  // The dot product is held at zero because pow of a negative base with a fractional exponent is
  // NaN.
  const float highlight = std::pow(std::max(glm::dot(normal, halfway), 0.0f), std::max(material.specularPower, 1.0f));
  // Grows towards the silhouette: normal.z of 1 gives 0, 0.5 gives 0.125 and 0 gives the full rim
  // strength.
  const float rim = std::pow(1.0f - std::clamp(normal.z, 0.0f, 1.0f), 3.0f) * material.rimStrength;
  return base * (ambient * 0.55f + glm::vec3(0.85f * wrap * wrap)) + glm::vec3(highlight * material.specularStrength) +
         glm::vec3(rim * 0.6f) + material.emission;
}

struct Corner {
  glm::vec3 view;  // position in view space, model units
  glm::vec4 color;
};

}  // namespace

void MeshPreview::Turn(float degrees) {
  // Multiplying on the right turns the model about its own axis, before the existing orientation
  // is applied. Normalising stops rounding errors from building up over many small turns.
  orientation = glm::normalize(orientation * glm::angleAxis(glm::radians(degrees), glm::vec3(0.0f, -1.0f, 0.0f)));
}

void MeshPreview::Populate(UiMesh& out, const GraphicContext& context) {
  if (!mesh || !material || mesh->vertices.empty()) return;
  const glm::vec4 tint = color * context.tint;
  if (tint.a <= 0.0f) return;
  const glm::vec3 low = mesh->BoundsMin();
  const glm::vec3 high = mesh->BoundsMax();
  const glm::vec3 centre = 0.5f * (low + high);
  // The small floor keeps the scale finite when all vertices coincide.
  float radius = 1e-4f;
  // The farthest vertex sets the radius, so the model keeps its size and stays inside the rect
  // however it is turned.
  for (const Vertex& vertex : mesh->vertices) radius = std::max(radius, glm::length(vertex.position - centre));
  const Rect& rect = context.rect;
  // A 200 by 100 rect and a radius of 2 give 21.5 local units per model unit, which puts the
  // farthest vertex at most 43 from the middle.
  const float scale = FILL * 0.5f * std::min(rect.width, rect.height) / radius;
  const glm::vec2 middle = rect.Center();
  // The tilt is applied after the orientation, so it belongs to the camera and does not turn with
  // the model.
  const glm::quat view = glm::angleAxis(glm::radians(VIEW_TILT_DEGREES), glm::vec3(1.0f, 0.0f, 0.0f)) * orientation;

  std::vector<Corner> corners;
  corners.reserve(mesh->vertices.size());
  for (const Vertex& vertex : mesh->vertices) {
    const glm::vec3 normal = glm::normalize(view * vertex.normal);
    const glm::vec3 shaded = glm::clamp(Shade(*material, normal), 0.0f, 1.0f);
    corners.push_back({view * (vertex.position - centre), glm::vec4(shaded, material->color.a) * tint});
  }
  // Back faces go; what is left is drawn far to near, which is exact for the convex balls the
  // shop sells and close enough for anything else.
  struct Face {
    std::uint32_t a, b, c;
    float depth;
  };
  std::vector<Face> faces;
  faces.reserve(mesh->indices.size() / 3);
  // An incomplete triangle at the end of the index list is ignored, and so are triangles whose
  // indices lie beyond the vertices.
  for (std::size_t i = 0; i + 2 < mesh->indices.size(); i += 3) {
    const std::uint32_t a = mesh->indices[i], b = mesh->indices[i + 1], c = mesh->indices[i + 2];
    if (a >= corners.size() || b >= corners.size() || c >= corners.size()) continue;
    const glm::vec3& pa = corners[a].view;
    const glm::vec3& pb = corners[b].view;
    const glm::vec3& pc = corners[c].view;
    // Twice the signed area seen by the viewer, positive for counter-clockwise corners: (0,0),
    // (1,0), (0,1) gives 1. Edge-on triangles give 0 and are dropped too.
    const float facing = (pb.x - pa.x) * (pc.y - pa.y) - (pb.y - pa.y) * (pc.x - pa.x);
    if (facing <= 0.0f) continue;
    // The sum of the three depths orders faces just as their average would.
    faces.push_back({a, b, c, pa.z + pb.z + pc.z});
  }
  // View-space z grows towards the viewer, so ascending order puts the farthest face first.
  std::sort(faces.begin(), faces.end(), [](const Face& x, const Face& y) { return x.depth < y.depth; });

  out.SetTexture(Texture::White().get());
  auto at = [&](std::uint32_t index) {
    const Corner& corner = corners[index];
    const glm::vec2 local = middle + glm::vec2(corner.view.x, corner.view.y) * scale;
    // All vertices sample the middle of the white texture, leaving the colour to the vertex alone.
    return UiVertex{glm::vec2(context.localToScreen * glm::vec4(local, 0.0f, 1.0f)), glm::vec2(0.5f), corner.color};
  };
  for (const Face& face : faces) out.AddFan(at(face.a), {at(face.b), at(face.c)});
}

}  // namespace Engine::UI
