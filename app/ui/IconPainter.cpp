/*
 * Icons are drawn from distance functions: negative inside a shape, positive outside, and turned
 * into soft-edged coverage at each pixel centre. PaintIcon picks one of two routes. White samples
 * a single shape in a unit square with y up and writes only alpha, while Paint stacks coloured
 * layers in pixel units with y down. In both, min joins shapes, max intersects them, and
 * subtracting a number from a distance grows the shape by that much. Nothing is kept between
 * calls, so an icon depends only on its id and the palette.
 */
#include "app/ui/IconPainter.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <glm/glm.hpp>

#include "app/ui/Theme.h"

// Sections: distance helpers · white icons (icon units) · coloured icons (pixel units) · dispatch.

namespace Kit {

namespace {

// The coloured icons use fixed pixel positions around (64, 64), so they are tied to this size. The
// white ones are drawn in fractions and would scale with it.
constexpr int SIZE = 128;
constexpr int WEDGE_SIZE = 512;

// ---- distance helpers -------------------------------------------------------------------------

float CircleDistance(glm::vec2 p, glm::vec2 centre, float radius) { return glm::length(p - centre) - radius; }

// h is how far along the segment the nearest point lies, clamped so that the ends are round. The
// result is the distance to a bare line; callers subtract half the stroke width. a and b must
// differ, or the division is by zero.
float Segment(glm::vec2 p, glm::vec2 a, glm::vec2 b) {
  glm::vec2 pa = p - a, ba = b - a;
  float h = std::clamp(glm::dot(pa, ba) / glm::dot(ba, ba), 0.0f, 1.0f);
  return glm::length(pa - ba * h);
}

// The first term measures outside the box, the second inside. For half = (2, 2), a point 3 to the
// right of the centre gives d = (1, -2) and a distance of 1; the centre itself gives -2.
float Box(glm::vec2 p, glm::vec2 center, glm::vec2 half) {
  glm::vec2 d = glm::abs(p - center) - half;
  return glm::length(glm::max(d, glm::vec2(0.0f))) + std::min(std::max(d.x, d.y), 0.0f);
}

// The arc is centred on the +x direction, and thickness is half the stroke's width.
float Arc(glm::vec2 p, glm::vec2 center, float radius, float halfAngleDegrees, float thickness) {
  glm::vec2 d = p - center;
  float angle = std::atan2(d.y, d.x) * 57.29578f;
  // In icon units 1.0 is a whole icon away, so nothing is painted past the end angles and the ends
  // are cut straight. In pixel units the same value would be just one pixel.
  if (std::abs(angle) > halfAngleDegrees) return 1.0f;
  return std::abs(glm::length(d) - radius) - thickness;
}

// Signed distance to a closed polygon (even-odd inside test).
float PolygonDistance(glm::vec2 p, const std::vector<glm::vec2>& points) {
  float best = 1e9f;
  bool inside = false;
  // j starts at the last point, which closes the outline. Neighbouring points must differ, as the
  // edge's squared length is a divisor.
  for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
    glm::vec2 a = points[j], b = points[i];
    glm::vec2 e = b - a, w = p - a;
    float t = std::clamp(glm::dot(w, e) / glm::dot(e, e), 0.0f, 1.0f);
    best = std::min(best, glm::length(w - e * t));
    // Counts the edges crossed by a ray towards +x; an odd number means inside. The paired
    // comparisons count a shared corner once and skip level edges, so b.y - a.y is not zero when
    // it divides.
    if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) inside = !inside;
  }
  return inside ? -best : best;
}

std::vector<glm::vec2> StarPoints(glm::vec2 centre, float outer, float inner) {
  std::vector<glm::vec2> star;
  for (int i = 0; i < 10; ++i) {
    float r = (i % 2 == 0) ? outer : inner;
    // Ten points, 36 degrees apart, alternate between the two radii. With y down, -90 degrees puts
    // the first outer point at the top.
    float a = glm::radians(-90.0f + 36.0f * static_cast<float>(i));
    star.push_back(centre + glm::vec2(std::cos(a), std::sin(a)) * r);
  }
  return star;
}

// ---- white icons: a shape in icon units (0..1 square, y up), white on clear ------------------

using Shape = std::function<float(glm::vec2)>;

IconImage White(const Shape& shape, int size = SIZE) {
  // All bytes start at 255 and only alpha is overwritten, so even clear pixels stay white and
  // filtering at the edge brings in no dark fringe.
  IconImage image{size, std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size * 4, 255)};
  const float pixel = 1.0f / static_cast<float>(size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Image rows are top-down; icon space has y up.
      glm::vec2 p((x + 0.5f) * pixel, 1.0f - (y + 0.5f) * pixel);
      // Dividing by pixel turns icon units into pixels, giving a ramp one pixel wide: a distance
      // of 0 gives coverage 0.5 and alpha 128, half a pixel inside gives full alpha.
      float coverage = std::clamp(0.5f - shape(p) / pixel, 0.0f, 1.0f);
      const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(size) + static_cast<std::size_t>(x);
      image.rgba[at * 4 + 3] =
          static_cast<std::uint8_t>(coverage * 255.0f + 0.5f);
    }
  }
  return image;
}

float NoteShape(glm::vec2 p) {
  // Scaling y by 1.25 flattens the circle into an oval head, 0.11 to each side but only 0.088 up
  // and down.
  float head1 = glm::length((p - glm::vec2(0.33f, 0.27f)) * glm::vec2(1.0f, 1.25f)) - 0.11f;
  float head2 = glm::length((p - glm::vec2(0.71f, 0.35f)) * glm::vec2(1.0f, 1.25f)) - 0.11f;
  float stem1 = Box(p, {0.425f, 0.55f}, {0.032f, 0.28f});
  float stem2 = Box(p, {0.805f, 0.62f}, {0.032f, 0.28f});
  float beam = Segment(p, {0.425f, 0.80f}, {0.805f, 0.88f}) - 0.055f;
  return std::min({head1, head2, stem1, stem2, beam});
}

float SpeakerShape(glm::vec2 p) {
  float body = Box(p, {0.22f, 0.5f}, {0.09f, 0.11f});
  // The cone: a trapezoid from the body out to x = 0.52.
  float t = std::clamp((p.x - 0.28f) / 0.24f, 0.0f, 1.0f);
  // The half height grows from 0.11 at x = 0.28 to 0.28 at x = 0.52. The body reaches x = 0.31, so
  // the two overlap without a seam.
  float halfHeight = 0.11f + t * 0.17f;
  float cone = std::max({0.28f - p.x, p.x - 0.52f, std::abs(p.y - 0.5f) - halfHeight});
  return std::min(body, cone);
}

float Slash(glm::vec2 p) { return Segment(p, {0.14f, 0.12f}, {0.86f, 0.88f}) - 0.05f; }

// A band 0.10 to each side of the line is cut out of the note, then the slash is drawn 0.05 to
// each side. That leaves a clear gap of 0.05, about 6 pixels at 128, which keeps the slash
// readable over the note.
float MusicOff(glm::vec2 p) { return std::min(std::max(NoteShape(p), -(Slash(p) - 0.05f)), Slash(p)); }

float SoundOn(glm::vec2 p) {
  return std::min(
      {SpeakerShape(p), Arc(p, {0.5f, 0.5f}, 0.16f, 50.0f, 0.035f), Arc(p, {0.5f, 0.5f}, 0.30f, 50.0f, 0.035f)});
}

float SoundOff(glm::vec2 p) {
  float cross = std::min(Segment(p, {0.62f, 0.38f}, {0.86f, 0.62f}), Segment(p, {0.62f, 0.62f}, {0.86f, 0.38f}));
  return std::min(SpeakerShape(p), cross - 0.04f);
}

float Vibration(glm::vec2 p) {
  // The inner - 0.03 rounds the corners; abs and the second - 0.03 keep only a frame from the
  // box's edge to 0.06 outside it, so the screen stays clear.
  float phone = std::abs(Box(p, {0.5f, 0.5f}, {0.15f, 0.30f}) - 0.03f) - 0.03f;
  float waves = std::min({Segment(p, {0.22f, 0.36f}, {0.22f, 0.64f}), Segment(p, {0.10f, 0.42f}, {0.10f, 0.58f}),
                          Segment(p, {0.78f, 0.36f}, {0.78f, 0.64f}), Segment(p, {0.90f, 0.42f}, {0.90f, 0.58f})}) -
                0.03f;
  return std::min(phone, waves);
}

float Gear(glm::vec2 p) {
  glm::vec2 d = p - glm::vec2(0.5f);
  float angle = std::atan2(d.y, d.x);
  // cos(angle * 8) gives eight teeth. Multiplying by 3 before the clamp flattens tips and gaps, at
  // radii 0.41 and 0.27, and makes the flanks steep.
  float teeth = 0.34f + 0.07f * std::clamp(std::cos(angle * 8.0f) * 3.0f, -1.0f, 1.0f);
  float outer = glm::length(d) - teeth;
  float hole = 0.13f - glm::length(d);
  return std::max(outer, hole);
}

float Play(glm::vec2 p) {
  float t = std::clamp((p.x - 0.3f) / 0.46f, 0.0f, 1.0f);
  // The half height falls from 0.27 at x = 0.3 to nothing at x = 0.76; the final 0.02 grows the
  // triangle a little on every side.
  return std::max({0.3f - p.x, p.x - 0.76f, std::abs(p.y - 0.5f) - 0.27f * (1.0f - t)}) - 0.02f;
}

float Tick(glm::vec2 p) {
  // Rows count up from the bottom here: the short stroke falls to the corner, the long one rises.
  return std::min(Segment(p, {0.20f, 0.50f}, {0.42f, 0.28f}), Segment(p, {0.42f, 0.28f}, {0.82f, 0.74f})) - 0.07f;
}

// ---- coloured icons: layers in pixel units (row 0 at the top), painted in order -------------

struct Layer {
  std::function<float(glm::vec2)> distance;  // pixels, negative inside
  std::function<glm::vec4(glm::vec2)> color;
};

// Later layers cover earlier ones, so shadows come first in each list and highlights last.
IconImage Paint(const std::vector<Layer>& layers, int size = SIZE) {
  IconImage image{size, std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size * 4, 0)};
  for (int row = 0; row < size; ++row) {
    for (int col = 0; col < size; ++col) {
      glm::vec4 out(0.0f);
      glm::vec2 p(col + 0.5f, row + 0.5f);
      for (const Layer& layer : layers) {
        float coverage = std::clamp(0.5f - layer.distance(p), 0.0f, 1.0f);
        if (coverage <= 0.0f) continue;
        glm::vec4 c = layer.color(p);
        float a = c.a * coverage;
        // out holds plain colour, not colour multiplied by alpha, so it is weighted here and
        // divided back below. An opaque layer covering half of a clear pixel gives rgb = c * 0.5
        // and alpha 0.5, which divides back to c: the edge turns transparent, not darker.
        glm::vec3 rgb = glm::vec3(c) * a + glm::vec3(out) * out.a * (1.0f - a);
        float alpha = a + out.a * (1.0f - a);
        // Alpha is 0 when a fully clear colour lands on an empty pixel; the test avoids dividing
        // by it.
        out = alpha > 0.0f ? glm::vec4(rgb / alpha, alpha) : glm::vec4(0.0f);
      }
      std::uint8_t* px = &image.rgba[(static_cast<std::size_t>(row) * size + col) * 4];
      for (int k = 0; k < 4; ++k) px[k] = static_cast<std::uint8_t>(std::clamp(out[k], 0.0f, 1.0f) * 255.0f + 0.5f);
    }
  }
  return image;
}

std::function<glm::vec4(glm::vec2)> Flat(glm::vec4 c) {
  return [c](glm::vec2) { return c; };
}

// Lighter towards the top-left, darker towards the bottom-right.
std::function<glm::vec4(glm::vec2)> Shaded(glm::vec4 c, float amount = 0.25f) {
  // With amount 0.25 the colour is multiplied by 1.25 at the top-left corner, 1 in the middle and
  // 0.75 at the bottom-right. The scale is SIZE, so on a larger canvas the shading would run past
  // that range.
  return [c, amount](glm::vec2 p) {
    float t = ((p.x + p.y) / (2.0f * SIZE)) - 0.5f;  // -0.5 top-left .. 0.5 bottom-right
    glm::vec3 rgb = glm::clamp(glm::vec3(c) * (1.0f - t * amount * 2.0f), 0.0f, 1.0f);
    return glm::vec4(rgb, c.a);
  };
}

glm::vec4 Darker(glm::vec4 c, float f) { return {c.r * f, c.g * f, c.b * f, c.a}; }

IconImage Coin(glm::vec4 gold) {
  const glm::vec2 c(64.0f, 64.0f);
  std::vector<glm::vec2> star = StarPoints(c, 28.0f, 12.0f);
  // The first disc sits 4 pixels lower and shows as a dark lower edge, ending at row 126. The
  // third layer is a ring 8 pixels wide, from radius 38 to 46, around the star.
  return Paint({
      {[c](glm::vec2 p) { return CircleDistance(p, c + glm::vec2(0, 4), 58.0f); }, Flat(Darker(gold, 0.62f))},
      {[c](glm::vec2 p) { return CircleDistance(p, c, 58.0f); }, Shaded(gold)},
      {[c](glm::vec2 p) { return std::abs(CircleDistance(p, c, 42.0f)) - 4.0f; }, Flat(Darker(gold, 0.78f))},
      {[star](glm::vec2 p) { return PolygonDistance(p, star); }, Flat(Darker(gold, 0.8f))},  // a raised star
      {[c](glm::vec2 p) { return CircleDistance(p, c + glm::vec2(-24, -26), 9.0f); }, Flat({1.0f, 1.0f, 0.9f, 0.7f})},
  });
}

IconImage Gem(glm::vec4 color) {
  std::vector<glm::vec2> outline{{30, 30}, {98, 30}, {120, 54}, {64, 116}, {8, 54}};
  std::vector<glm::vec2> table{{40, 36}, {88, 36}, {104, 54}, {24, 54}};
  std::vector<glm::vec2> leftFacet{{8, 54}, {64, 54}, {64, 116}};
  // Adding (0, -4) to the sample point moves the drawn outline 4 pixels down, the opposite of what
  // the sign suggests. The facets start from outline corners and share the line y = 54, so they
  // must be changed together.
  return Paint({
      {[outline](glm::vec2 p) { return PolygonDistance(p + glm::vec2(0, -4), outline); }, Flat(Darker(color, 0.5f))},
      {[outline](glm::vec2 p) { return PolygonDistance(p, outline); }, Flat(color)},
      {[leftFacet](glm::vec2 p) { return PolygonDistance(p, leftFacet); }, Flat(Darker(color, 0.8f))},
      {[table](glm::vec2 p) { return PolygonDistance(p, table); },
       Flat(glm::vec4(glm::mix(glm::vec3(color), glm::vec3(1.0f), 0.45f), 1.0f))},
      {[](glm::vec2 p) {
         return CircleDistance(p, {46, 44}, 5.0f);
       },
       Flat({1, 1, 1, 0.85f})},
  });
}

IconImage Heart() {
  auto heart = [](glm::vec2 p) {
    // Two circles over a triangle.
    float a = CircleDistance(p, {42, 48}, 28.0f);
    float b = CircleDistance(p, {86, 48}, 28.0f);
    float c = PolygonDistance(p, {{16.0f, 60}, {112.0f, 60}, {64, 118.0f}});
    // Inside the overlaps this is not the true distance, but the sign is right, which is enough
    // for a filled shape.
    return std::min({a, b, c});
  };
  const glm::vec4 red{0.93f, 0.2f, 0.3f, 1.0f};
  return Paint({
      {[heart](glm::vec2 p) { return heart(p + glm::vec2(0, -4)); }, Flat(Darker(red, 0.6f))},
      {heart, Shaded(red)},
      {[](glm::vec2 p) {
         return CircleDistance(p, {38, 42}, 9.0f);
       },
       Flat({1, 1, 1, 0.6f})},
  });
}

IconImage Energy() {
  std::vector<glm::vec2> bolt{{74, 6}, {26, 70}, {58, 70}, {46, 122}, {104, 50}, {70, 50}, {86, 6}};
  // The lower copy of the bolt ends at row 126, just inside the 128-pixel canvas.
  return Paint({
      {[bolt](glm::vec2 p) { return PolygonDistance(p + glm::vec2(0, -4), bolt); }, Flat({0.85f, 0.45f, 0.05f, 1.0f})},
      {[bolt](glm::vec2 p) { return PolygonDistance(p, bolt); }, Shaded({1.0f, 0.86f, 0.1f, 1.0f})},
  });
}

IconImage Money() {
  const glm::vec4 green{0.28f, 0.74f, 0.36f, 1.0f};
  // A rounded rectangle, 60 by 38 from centre to edge once the 6-pixel rounding is added. shift is
  // added to the sample point, so {-6, 10} draws the note behind 6 pixels to the right and 10 up.
  auto note = [](glm::vec2 p, glm::vec2 shift) {
    glm::vec2 q = glm::abs(p + shift - glm::vec2(64, 64)) - glm::vec2(54, 32);
    return glm::length(glm::max(q, 0.0f)) + std::min(std::max(q.x, q.y), 0.0f) - 6.0f;
  };
  return Paint({
      {[note](glm::vec2 p) {
         return note(p, {-6, 10});
       },
       Flat(Darker(green, 0.7f))},
      {[note](glm::vec2 p) {
         return note(p, {0, 0});
       },
       Shaded(green)},
      {[note](glm::vec2 p) {
         // Keeps a 4-pixel line centred 9 pixels inside the note's edge.
         return std::abs(note(p, {0, 0}) + 9.0f) - 2.0f;
       },
       Flat(Darker(green, 0.7f))},
      {[](glm::vec2 p) {
         return CircleDistance(p, {64, 64}, 17.0f);
       },
       Flat(Darker(green, 0.72f))},
      {[](glm::vec2 p) {
         return CircleDistance(p, {64, 64}, 11.0f);
       },
       Flat({0.75f, 0.95f, 0.75f, 1.0f})},
  });
}

IconImage Star() {
  // The upper point reaches 60 above the centre but the lower ones only about 48.5 below it; with
  // the centre at 66 the star runs from row 6 to about 114.5.
  std::vector<glm::vec2> star = StarPoints({64, 66}, 60.0f, 26.0f);
  return Paint({{[star](glm::vec2 p) { return PolygonDistance(p, star); }, Flat(glm::vec4(1.0f))}});
}

// The slice spans 45 degrees, so eight turned copies make a full circle. Its tip points at the
// canvas centre, the point to turn it about.
IconImage Wedge() {
  const glm::vec2 c(WEDGE_SIZE * 0.5f);
  const float radius = WEDGE_SIZE * 0.5f - 2.0f;
  const float half = glm::radians(45.0f * 0.5f);
  auto wedge = [c, radius, half](glm::vec2 p) {
    glm::vec2 d = p - c;
    float r = glm::length(d);
    float angle = std::atan2(d.y, -d.x);  // 0 towards the left
    // Distance to the two straight edges, approximated by the arc length past them.
    float edge = (std::abs(angle) - half) * std::max(r, 1.0f);
    // The 1.5 pulls each straight edge inwards, so neighbouring slices leave a gap of about 3
    // pixels. It also means the tip starts nearly 4 pixels from the centre.
    return std::max(r - radius, edge + 1.5f);
  };
  return Paint({{wedge, Flat(glm::vec4(1.0f))}}, WEDGE_SIZE);
}

IconImage Pointer() {
  std::vector<glm::vec2> tri{{22, 14}, {106, 14}, {64, 118}};
  // Growing by 4 rounds the white triangle's corners, and shrinking the red one by 6 leaves a
  // white border 10 pixels wide along the sides. The tip points down.
  return Paint({
      {[tri](glm::vec2 p) { return PolygonDistance(p + glm::vec2(0, -5), tri) - 4.0f; }, Flat({0, 0, 0, 0.35f})},
      {[tri](glm::vec2 p) { return PolygonDistance(p, tri) - 4.0f; }, Flat({1, 1, 1, 1})},
      {[tri](glm::vec2 p) { return PolygonDistance(p, tri) + 6.0f; }, Shaded({0.95f, 0.25f, 0.3f, 1.0f})},
  });
}

}  // namespace

// ---- dispatch ---------------------------------------------------------------------------------

int IconSize(IconId id) { return id == IconId::WheelWedge ? WEDGE_SIZE : SIZE; }

// The returned size has to match IconSize for the same id, because the atlas reserves its slot
// from that. Only the coin and the gems take colours from the palette; the others have fixed ones.
IconImage PaintIcon(IconId id, const Palette& palette) {
  switch (id) {
    case IconId::Coin:
      return Coin(palette.gold);
    case IconId::Gem1:
      return Gem(palette.gem1);
    case IconId::Gem2:
      return Gem(palette.gem2);
    case IconId::Gem3:
      return Gem(palette.gem3);
    case IconId::Gem4:
      return Gem(palette.gem4);
    case IconId::Heart:
      return Heart();
    case IconId::Energy:
      return Energy();
    case IconId::Money:
      return Money();
    case IconId::Star:
      return Star();
    case IconId::Pointer:
      return Pointer();
    case IconId::WheelWedge:
      return Wedge();
    case IconId::MusicOn:
      return White(NoteShape);
    case IconId::MusicOff:
      return White(MusicOff);
    case IconId::SoundOn:
      return White(SoundOn);
    case IconId::SoundOff:
      return White(SoundOff);
    case IconId::Vibration:
      return White(Vibration);
    case IconId::Gear:
      return White(Gear);
    case IconId::Play:
      return White(Play);
    case IconId::Tick:
      return White(Tick);
    // Count is no icon; it leaves the switch and, like a value outside the enum, yields a fully
    // clear image of the usual size.
    case IconId::Count:
      break;
  }
  return IconImage{SIZE, std::vector<std::uint8_t>(static_cast<std::size_t>(SIZE) * SIZE * 4, 0)};
}

}  // namespace Kit
