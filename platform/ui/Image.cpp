/*
 * Turns an image into textured quads or a triangle fan for the canvas mesh. Populate settles the
 * colour, texture, uv range and aspect-fitted rect, then branches on the fill method. Straight
 * fills either crop one quad or pass a shortened rect to AddSliced; the partial radial fill builds
 * a fan around the centre. Mapper turns positions normalised to the rect into screen vertices,
 * while AddSliced computes a 4 by 4 grid of its own.
 */
#include "platform/ui/Image.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/render/Texture.h"
#include "platform/ui/UiMesh.h"

namespace Engine::UI {

namespace {

// Keeps the context by reference, so it must not outlive the Populate call. Position and texture
// coordinate come from the same n, so a partial quad crops the sprite instead of squeezing it.
struct Mapper {
  const GraphicContext& context;
  Rect rect;
  glm::vec4 uv;
  glm::vec4 color;
  // A vertex at normalised rect position n (0..1 in both axes).
  UiVertex At(glm::vec2 n) const {
    glm::vec2 local(rect.x + rect.width * n.x, rect.y + rect.height * n.y);
    glm::vec2 screen(context.localToScreen * glm::vec4(local, 0.0f, 1.0f));
    glm::vec2 texcoord(uv.x + (uv.z - uv.x) * n.x, uv.y + (uv.w - uv.y) * n.y);
    return {screen, texcoord, color};
  }
};

// Where the ray from the centre of the unit square at `angle` (radians) leaves it, in 0..1.
glm::vec2 SquareEdgePoint(float angle) {
  glm::vec2 d(std::cos(angle), std::sin(angle));
  // Scales the direction until its larger component reaches 0.5. At 0 degrees the result is (1,
  // 0.5); at 45 degrees t is about 0.707 and the point is the corner (1, 1).
  float t = 0.5f / std::max(std::abs(d.x), std::abs(d.y));
  return glm::vec2(0.5f) + d * t;
}

}  // namespace

void Image::SetFillAmount(float amount) {
  if (!(amount >= 0.0f)) amount = 0.0f;  // NaN too
  fillAmount = std::min(amount, 1.0f);
}

bool Image::CanSlice() const {
  // AddSliced dereferences the sprite unchecked and relies on this test. A sprite without a border
  // falls back to the plain quad.
  return sliced && sprite && sprite->texture && sprite->border != glm::vec4(0.0f);
}

void Image::AddSliced(UiMesh& mesh, const GraphicContext& context, Rect rect, glm::vec4 uv,
                      glm::vec4 finalColor) const {
  // Border sizes in local units, shrunk together if the rect is too small (a short bar
  // becomes a smaller rounded shape, never a pointed one).
  glm::vec4 b = sprite->border / std::max(sprite->pixelsPerUnit, 1e-4f);
  // Borders of 10 + 10 units in a rect 12 wide give sx = 0.6. The smaller factor applies to both
  // axes, so corners keep their proportions; here each side border becomes 6 and the middle column
  // has no width.
  float sx = (b.x + b.z) > rect.width && rect.width > 0 ? rect.width / (b.x + b.z) : 1.0f;
  float sy = (b.y + b.w) > rect.height && rect.height > 0 ? rect.height / (b.y + b.w) : 1.0f;
  float s = std::min(sx, sy);
  b *= s;
  glm::vec2 px = sprite->PixelSize();
  // Not shrunk along with b: a reduced corner still shows its whole piece of the texture.
  glm::vec4 ub = sprite->border;  // in texture pixels
  // Grid lines in 0..1 of the rect, with the border ordered left, bottom, right, top. The zero
  // checks avoid dividing by an empty rect.
  float xs[4] = {0, rect.width > 0 ? b.x / rect.width : 0, rect.width > 0 ? 1 - b.z / rect.width : 1, 1};
  float ys[4] = {0, rect.height > 0 ? b.y / rect.height : 0, rect.height > 0 ? 1 - b.w / rect.height : 1, 1};
  // For a uv range of 0..1, a sprite 64 pixels wide and side borders of 16, the columns fall at 0,
  // 0.25, 0.75 and 1.
  float us[4] = {uv.x, uv.x + (uv.z - uv.x) * (px.x > 0 ? ub.x / px.x : 0),
                 uv.z - (uv.z - uv.x) * (px.x > 0 ? ub.z / px.x : 0), uv.z};
  float vs[4] = {uv.y, uv.y + (uv.w - uv.y) * (px.y > 0 ? ub.y / px.y : 0),
                 uv.w - (uv.w - uv.y) * (px.y > 0 ? ub.w / px.y : 0), uv.w};
  auto vertex = [&](int i, int j) {
    glm::vec2 local(rect.x + rect.width * xs[i], rect.y + rect.height * ys[j]);
    return UiVertex{glm::vec2(context.localToScreen * glm::vec4(local, 0.0f, 1.0f)), {us[i], vs[j]}, finalColor};
  };
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) mesh.AddQuad(vertex(i, j), vertex(i + 1, j), vertex(i + 1, j + 1), vertex(i, j + 1));
}

void Image::Populate(UiMesh& mesh, const GraphicContext& context) {
  glm::vec4 finalColor = color * context.tint;
  if (finalColor.a <= 0.0f) return;
  // Without a sprite texture the white one is used, so the colour shows unchanged.
  Texture* texture = sprite && sprite->texture ? sprite->texture.get() : Texture::White().get();
  mesh.SetTexture(texture);
  glm::vec4 uv = sprite ? sprite->uvRect : glm::vec4(0, 0, 1, 1);

  Rect rect = context.rect;
  if (preserveAspect && sprite) {
    glm::vec2 px = sprite->PixelSize();
    if (px.x > 0 && px.y > 0 && rect.width > 0 && rect.height > 0) {
      float aspect = px.x / px.y;
      // A 2:1 sprite in a 300 by 100 rect: 3 > 2, so the width becomes 200 and x moves by 50 to
      // centre it.
      if (rect.width / rect.height > aspect) {
        float w = rect.height * aspect;
        rect.x += (rect.width - w) * 0.5f;
        rect.width = w;
      } else {
        float h = rect.width / aspect;
        rect.y += (rect.height - h) * 0.5f;
        rect.height = h;
      }
    }
  }
  Mapper map{context, rect, uv, finalColor};

  switch (fillMethod) {
    case FillMethod::None: {
      if (!CanSlice()) {
        mesh.AddQuad(map.At({0, 0}), map.At({1, 0}), map.At({1, 1}), map.At({0, 1}));
        return;
      }
      AddSliced(mesh, context, rect, uv, finalColor);
      return;
    }
    case FillMethod::Horizontal: {
      if (fillAmount <= 0) return;
      // A fill of 0.25 from the right covers 0.75..1. Every origin other than Right, the default
      // Top included, fills from the left.
      float x0 = fillOrigin == FillOrigin::Right ? 1 - fillAmount : 0;
      float x1 = fillOrigin == FillOrigin::Right ? 1 : fillAmount;
      if (CanSlice()) {
        // The sliced shape drawn at the filled length: a bar keeps its rounded ends.
        Rect part{rect.x + rect.width * x0, rect.y, rect.width * (x1 - x0), rect.height};
        AddSliced(mesh, context, part, uv, finalColor);
        return;
      }
      mesh.AddQuad(map.At({x0, 0}), map.At({x1, 0}), map.At({x1, 1}), map.At({x0, 1}));
      return;
    }
    case FillMethod::Vertical: {
      if (fillAmount <= 0) return;
      // Every origin other than Top fills from the bottom.
      float y0 = fillOrigin == FillOrigin::Top ? 1 - fillAmount : 0;
      float y1 = fillOrigin == FillOrigin::Top ? 1 : fillAmount;
      if (CanSlice()) {
        Rect part{rect.x, rect.y + rect.height * y0, rect.width, rect.height * (y1 - y0)};
        AddSliced(mesh, context, part, uv, finalColor);
        return;
      }
      mesh.AddQuad(map.At({0, y0}), map.At({1, y0}), map.At({1, y1}), map.At({0, y1}));
      return;
    }
    case FillMethod::Radial360: {
      if (fillAmount <= 0) return;
      // A full sweep would end where it starts, so it is drawn as one plain quad.
      if (fillAmount >= 1) {
        mesh.AddQuad(map.At({0, 0}), map.At({1, 0}), map.At({1, 1}), map.At({0, 1}));
        return;
      }
      constexpr float PI = 3.14159265358979f;
      // Angles run counter-clockwise from the right edge with y up, hence the negative direction
      // for a clockwise fill.
      float start = 0;
      switch (fillOrigin) {
        case FillOrigin::Right: start = 0; break;
        case FillOrigin::Top: start = PI / 2; break;
        case FillOrigin::Left: start = PI; break;
        case FillOrigin::Bottom: start = -PI / 2; break;
      }
      float direction = fillClockwise ? -1.0f : 1.0f;
      float sweep = fillAmount * 2 * PI;
      // Rim: the start, every corner and edge midpoint inside the sweep, the end. Between
      // two of these the square's edge is straight, so the fan is exact.
      std::vector<UiVertex> rim;
      rim.push_back(map.At(SquareEdgePoint(start)));
      for (int k = 1; k < 8; ++k) {
        float step = k * PI / 4;
        // Stopping at equality keeps the end point from being added twice. A fill of 0.25 from the
        // top clockwise gives (0.5, 1), (1, 1) and then the end (1, 0.5).
        if (step >= sweep) break;
        rim.push_back(map.At(SquareEdgePoint(start + direction * step)));
      }
      rim.push_back(map.At(SquareEdgePoint(start + direction * sweep)));
      mesh.AddFan(map.At({0.5f, 0.5f}), rim);
      return;
    }
  }
}

}  // namespace Engine::UI
