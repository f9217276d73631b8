/*
 * Draws icons in code by describing each shape as a signed distance in pixels and stacking
 * coloured shapes into an RGBA buffer. The public functions build a list of layers, back to front,
 * and Paint turns distance into edge coverage, blends the layers and wraps the pixels in a sprite.
 * The origin is the top-left corner and y grows downwards. Finished sprites stay in function-local
 * statics, so the per-pixel work runs only on the first request for a given icon, colour or angle.
 */
#include "economy/RewardIcons.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

#include "platform/render/Texture.h"

namespace RewardIcons {

namespace {

// The icon shapes use literal coordinates on this 128-pixel grid, so changing the number alone
// would crop the drawings or leave them off centre.
constexpr int SIZE = 128;

// A coloured shape: signed distance (pixels, negative inside) and its colour at a point.
struct Layer {
  std::function<float(glm::vec2)> distance;
  std::function<glm::vec4(glm::vec2)> color;
};

float CircleDistance(glm::vec2 p, glm::vec2 centre, float radius) { return glm::length(p - centre) - radius; }

// Signed distance to a closed polygon (even-odd inside test).
float PolygonDistance(glm::vec2 p, const std::vector<glm::vec2>& points) {
  float best = 1e9f;
  bool inside = false;
  // j starts at the last point, so the first edge closes the outline. Neighbouring points must
  // differ, since the squared edge length is a divisor below.
  for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
    glm::vec2 a = points[j], b = points[i];
    glm::vec2 e = b - a, w = p - a;
    float t = std::clamp(glm::dot(w, e) / glm::dot(e, e), 0.0f, 1.0f);
    best = std::min(best, glm::length(w - e * t));
    // Each edge crossed by a ray towards +x flips the flag. For the Gem outline at (64, 50) the
    // right edge is met at about x = 116 and counts, the left one at about x = 12 does not: one
    // flip, so inside. Horizontal edges fail the first test, which keeps the divisor from being
    // zero.
    if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) inside = !inside;
  }
  return inside ? -best : best;
}

// Paints the layers in order (later ones over earlier ones), 4 samples per pixel.
Engine::UI::SpritePtr Paint(const std::vector<Layer>& layers, int size = SIZE) {
  std::vector<uint8_t> rgba(static_cast<std::size_t>(size) * size * 4, 0);
  for (int row = 0; row < size; ++row) {
    for (int col = 0; col < size; ++col) {
      glm::vec4 out(0.0f);
      glm::vec2 p(col + 0.5f, row + 0.5f);  // row 0 is the top
      for (const Layer& layer : layers) {
        float d = layer.distance(p);
        // The distance at the pixel centre gives the cover: 1 from half a pixel inside, 0.5 on the
        // edge, 0 from half a pixel outside.
        float coverage = std::clamp(0.5f - d, 0.0f, 1.0f);
        if (coverage <= 0.0f) continue;
        glm::vec4 c = layer.color(p);
        float a = c.a * coverage;
        // out holds colour that is not premultiplied, so it is weighted by its alpha here and
        // divided by the total below. A half-covered pixel over nothing gets alpha 0.5 and the
        // layer's full colour, which avoids dark rims.
        glm::vec3 rgb = glm::vec3(c) * a + glm::vec3(out) * out.a * (1.0f - a);
        float alpha = a + out.a * (1.0f - a);
        out = alpha > 0.0f ? glm::vec4(rgb / alpha, alpha) : glm::vec4(0.0f);
      }
      uint8_t* px = &rgba[(static_cast<std::size_t>(row) * size + col) * 4];
      for (int k = 0; k < 4; ++k) px[k] = static_cast<uint8_t>(std::clamp(out[k], 0.0f, 1.0f) * 255.0f + 0.5f);
    }
  }
  return Engine::UI::Sprite::FromTexture(Engine::Texture::FromImageRows(size, size, rgba));
}

std::function<glm::vec4(glm::vec2)> Flat(glm::vec4 c) {
  return [c](glm::vec2) { return c; };
}

// Lighter towards the top-left, darker towards the bottom-right.
std::function<glm::vec4(glm::vec2)> Shaded(glm::vec4 c, float amount = 0.25f) {
  return [c, amount](glm::vec2 p) {
    // With the default amount the factor runs from 1.25 at the top-left to 0.75 at the
    // bottom-right. The gradient spans SIZE, so it fits sprites of the default size.
    float t = ((p.x + p.y) / (2.0f * SIZE)) - 0.5f;  // -0.5 top-left .. 0.5 bottom-right
    glm::vec3 rgb = glm::clamp(glm::vec3(c) * (1.0f - t * amount * 2.0f), 0.0f, 1.0f);
    return glm::vec4(rgb, c.a);
  };
}

glm::vec4 Darker(glm::vec4 c, float f) { return {c.r * f, c.g * f, c.b * f, c.a}; }

}  // namespace

Engine::UI::SpritePtr Coin() {
  static Engine::UI::SpritePtr sprite = [] {
    const glm::vec2 c(64.0f, 64.0f);
    const glm::vec4 gold{1.0f, 0.78f, 0.16f, 1.0f};
    // The first disc sits 4 pixels lower and shows as the coin's dark rim under the shaded face.
    // Taking abs of a circle's distance and subtracting 4 turns the radius of 42 into a ring from
    // 38 to 46.
    std::vector<Layer> layers{
        {[c](glm::vec2 p) { return CircleDistance(p, c + glm::vec2(0, 4), 58.0f); }, Flat(Darker(gold, 0.62f))},
        {[c](glm::vec2 p) { return CircleDistance(p, c, 58.0f); }, Shaded(gold)},
        {[c](glm::vec2 p) { return std::abs(CircleDistance(p, c, 42.0f)) - 4.0f; }, Flat(Darker(gold, 0.78f))},
        // a raised star in the middle
        {[c](glm::vec2 p) {
           std::vector<glm::vec2> star;
           for (int i = 0; i < 10; ++i) {
             float r = (i % 2 == 0) ? 28.0f : 12.0f;
             // Points lie 36 degrees apart, and -90 puts the first at (64, 36), straight up
             // because y grows downwards.
             float a = glm::radians(-90.0f + 36.0f * static_cast<float>(i));
             star.push_back(c + glm::vec2(std::cos(a), std::sin(a)) * r);
           }
           return PolygonDistance(p, star);
         },
         Flat(Darker(gold, 0.8f))},
        {[c](glm::vec2 p) { return CircleDistance(p, c + glm::vec2(-24, -26), 9.0f); },
         Flat({1.0f, 1.0f, 0.9f, 0.7f})},
    };
    return Paint(layers);
  }();
  return sprite;
}

Engine::UI::SpritePtr Gem(glm::vec4 color) {
  static std::map<std::array<int, 4>, Engine::UI::SpritePtr> cache;
  // Channels are cut to whole steps, 0.5 becoming 127, so nearly equal colours can share a sprite.
  // Entries are never dropped from the cache.
  std::array<int, 4> key{int(color.r * 255), int(color.g * 255), int(color.b * 255), int(color.a * 255)};
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  std::vector<glm::vec2> outline{{30, 30}, {98, 30}, {120, 54}, {64, 116}, {8, 54}};
  std::vector<glm::vec2> table{{40, 36}, {88, 36}, {104, 54}, {24, 54}};
  std::vector<glm::vec2> leftFacet{{8, 54}, {64, 54}, {64, 116}};
  // Adding (0, -4) to the sample point moves the shape 4 pixels down, which makes the shadow. The
  // table keeps alpha 1 whatever the alpha of color.
  std::vector<Layer> layers{
      {[outline](glm::vec2 p) { return PolygonDistance(p + glm::vec2(0, -4), outline); }, Flat(Darker(color, 0.5f))},
      {[outline](glm::vec2 p) { return PolygonDistance(p, outline); }, Flat(color)},
      {[leftFacet](glm::vec2 p) { return PolygonDistance(p, leftFacet); }, Flat(Darker(color, 0.8f))},
      {[table](glm::vec2 p) { return PolygonDistance(p, table); },
       Flat(glm::vec4(glm::mix(glm::vec3(color), glm::vec3(1.0f), 0.45f), 1.0f))},
      {[](glm::vec2 p) { return CircleDistance(p, {46, 44}, 5.0f); }, Flat({1, 1, 1, 0.85f})},
  };
  return cache[key] = Paint(layers);
}

Engine::UI::SpritePtr Heart() {
  static Engine::UI::SpritePtr sprite = [] {
    auto heart = [](glm::vec2 p, float grow) {
      // Two circles over a triangle.
      float a = CircleDistance(p, {42, 48}, 28.0f + grow);
      float b = CircleDistance(p, {86, 48}, 28.0f + grow);
      std::vector<glm::vec2> tri{{16.0f - grow, 60}, {112.0f + grow, 60}, {64, 118.0f + grow}};
      float c = PolygonDistance(p, tri);
      // The smallest distance is the union of the parts, so no seams show where they overlap.
      return std::min({a, b, c});
    };
    const glm::vec4 red{0.93f, 0.2f, 0.3f, 1.0f};
    std::vector<Layer> layers{
        {[heart](glm::vec2 p) { return heart(p + glm::vec2(0, -4), 0.0f); }, Flat(Darker(red, 0.6f))},
        {[heart](glm::vec2 p) { return heart(p, 0.0f); }, Shaded(red)},
        {[](glm::vec2 p) { return CircleDistance(p, {38, 42}, 9.0f); }, Flat({1, 1, 1, 0.6f})},
    };
    return Paint(layers);
  }();
  return sprite;
}

Engine::UI::SpritePtr Energy() {
  static Engine::UI::SpritePtr sprite = [] {
    std::vector<glm::vec2> bolt{{74, 6}, {26, 70}, {58, 70}, {46, 122}, {104, 50}, {70, 50}, {86, 6}};
    const glm::vec4 yellow{1.0f, 0.86f, 0.1f, 1.0f};
    std::vector<Layer> layers{
        {[bolt](glm::vec2 p) { return PolygonDistance(p + glm::vec2(0, -4), bolt); },
         Flat({0.85f, 0.45f, 0.05f, 1.0f})},
        {[bolt](glm::vec2 p) { return PolygonDistance(p, bolt); }, Shaded(yellow)},
    };
    return Paint(layers);
  }();
  return sprite;
}

Engine::UI::SpritePtr Money() {
  static Engine::UI::SpritePtr sprite = [] {
    const glm::vec4 green{0.28f, 0.74f, 0.36f, 1.0f};
    auto note = [](glm::vec2 p, glm::vec2 shift) {
      // abs folds the four quarters into one, so a single corner describes the rounded box. Half
      // sizes 54 and 32 grow by the rounding of 6 to 60 and 38. The note moves against shift: (-6,
      // 10) draws it 6 pixels right and 10 up.
      glm::vec2 q = glm::abs(p + shift - glm::vec2(64, 64)) - glm::vec2(54, 32);
      return glm::length(glm::max(q, 0.0f)) + std::min(std::max(q.x, q.y), 0.0f) - 6.0f;
    };
    std::vector<Layer> layers{
        {[note](glm::vec2 p) { return note(p, {-6, 10}); }, Flat(Darker(green, 0.7f))},
        {[note](glm::vec2 p) { return note(p, {0, 0}); }, Shaded(green)},
        {[note](glm::vec2 p) { return std::abs(note(p, {0, 0}) + 9.0f) - 2.0f; }, Flat(Darker(green, 0.7f))},
        {[](glm::vec2 p) { return CircleDistance(p, {64, 64}, 17.0f); }, Flat(Darker(green, 0.72f))},
        {[](glm::vec2 p) { return CircleDistance(p, {64, 64}, 11.0f); }, Flat({0.75f, 0.95f, 0.75f, 1.0f})},
    };
    return Paint(layers);
  }();
  return sprite;
}

Engine::UI::SpritePtr Star() {
  static Engine::UI::SpritePtr sprite = [] {
    std::vector<glm::vec2> star;
    for (int i = 0; i < 10; ++i) {
      float r = (i % 2 == 0) ? 60.0f : 26.0f;
      float a = glm::radians(-90.0f + 36.0f * static_cast<float>(i));
      star.push_back(glm::vec2(64, 66) + glm::vec2(std::cos(a), std::sin(a)) * r);
    }
    std::vector<Layer> layers{{[star](glm::vec2 p) { return PolygonDistance(p, star); }, Flat(glm::vec4(1.0f))}};
    return Paint(layers);
  }();
  return sprite;
}

Engine::UI::SpritePtr Wedge(float degrees) {
  static std::map<int, Engine::UI::SpritePtr> cache;
  // The key is in tenths of a degree: 45.0 and 45.04 both give 450 and share the sprite drawn
  // first.
  int key = static_cast<int>(std::lround(degrees * 10.0f));
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  const int size = 512;
  const glm::vec2 c(size * 0.5f);
  const float radius = size * 0.5f - 2.0f;
  const float half = glm::radians(degrees * 0.5f);
  // Image rows run top-down; the wedge points at the left edge.
  auto wedge = [c, radius, half](glm::vec2 p) {
    glm::vec2 d = p - c;
    float r = glm::length(d);
    float angle = std::atan2(d.y, -d.x);  // 0 towards the left
    // Distance to the two straight edges, approximated by the arc length past them.
    float edge = (std::abs(angle) - half) * std::max(r, 1.0f);
    // max intersects the disc with the sector. For 45 degrees, 200 pixels straight left of the
    // centre, the rim gives -54 and the sides about -77, so the result is -54, inside. The 1.5
    // trims both straight sides, leaving a gap of about 3 pixels between neighbouring wedges.
    return std::max(r - radius, edge + 1.5f);
  };
  std::vector<Layer> layers{{wedge, Flat(glm::vec4(1.0f))}};
  return cache[key] = Paint(layers, size);
}

Engine::UI::SpritePtr Pointer() {
  static Engine::UI::SpritePtr sprite = [] {
    std::vector<glm::vec2> tri{{22, 14}, {106, 14}, {64, 118}};
    // Subtracting 4 grows the triangle and rounds its corners, adding 6 shrinks it, so a white
    // border 10 pixels wide surrounds the red. The shadow's tip ends at y = 118 + 4 + 5 = 127,
    // just inside the sprite.
    std::vector<Layer> layers{
        {[tri](glm::vec2 p) { return PolygonDistance(p + glm::vec2(0, -5), tri) - 4.0f; }, Flat({0, 0, 0, 0.35f})},
        {[tri](glm::vec2 p) { return PolygonDistance(p, tri) - 4.0f; }, Flat({1, 1, 1, 1})},
        {[tri](glm::vec2 p) { return PolygonDistance(p, tri) + 6.0f; }, Shaded({0.95f, 0.25f, 0.3f, 1.0f})},
    };
    return Paint(layers);
  }();
  return sprite;
}

}  // namespace RewardIcons
