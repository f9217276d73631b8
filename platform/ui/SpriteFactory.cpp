/*
 * Draws shapes into RGBA byte buffers by computing, for each pixel centre, a distance to the
 * shape's edge and turning it into alpha. The buffers become textures through Make, which also
 * sets the nine-slice border. Sizes are clamped before a buffer is allocated, which bounds its
 * memory and keeps the divisors above zero.
 */
#include "platform/ui/SpriteFactory.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Engine::UI::SpriteFactory {

namespace {

// Signed distance from (x, y) to a rounded rectangle centred in a w x h box.
float RoundedRectDistance(float x, float y, float w, float h, float inset, float radius) {
  // Taking absolute offsets from the centre folds the four corners into one. The result is
  // negative inside the shape, 0 on its edge and positive outside.
  float hx = w * 0.5f - inset, hy = h * 0.5f - inset;
  float px = std::abs(x - w * 0.5f) - (hx - radius);
  float py = std::abs(y - h * 0.5f) - (hy - radius);
  float outside = std::hypot(std::max(px, 0.0f), std::max(py, 0.0f));
  float inside = std::min(std::max(px, py), 0.0f);
  return outside + inside - radius;
}

// Clamping comes first, so callers may pass raw distances outside 0..1; adding 0.5 rounds instead
// of truncating.
uint8_t ToByte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

SpritePtr Make(int w, int h, const std::vector<uint8_t>& rgba, float border) {
  auto texture = Texture::FromImageRows(w, h, rgba);
  return Sprite::FromTexture(texture, glm::vec4(border));
}

}  // namespace

SpritePtr RoundedRect(int radius, Shading shading) {
  radius = std::clamp(radius, 1, 256);
  const int pad = 2;
  // Radius 8 gives 2 * (8 + 2) + 4 = 24 pixels; the borders take 10 on either side and leave 4 in
  // the middle to stretch.
  const int size = 2 * (radius + pad) + 4;
  std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4);
  for (int row = 0; row < size; ++row) {
    for (int col = 0; col < size; ++col) {
      float x = col + 0.5f, y = row + 0.5f;  // row 0 is the top
      float d = RoundedRectDistance(x, y, static_cast<float>(size), static_cast<float>(size), pad, static_cast<float>(radius));
      // Coverage falls from 1 to 0 over one pixel across the edge; a centre exactly on it gets
      // 0.5.
      float alpha = std::clamp(0.5f - d, 0.0f, 1.0f);
      float shade = 1.0f;
      if (shading == Shading::Raised) {
        float fromBottom = (size - pad) - y;  // pixels above the bottom edge
        // Radius 20 gives a lip of 5.6 pixels; radius 10 would give 2.8 and is raised to 4.
        float lip = std::max(4.0f, radius * 0.28f);
        if (fromBottom < lip) shade = 0.72f;
        else if (y < pad + radius) shade = 1.0f;  // bright top band
        else shade = 0.93f;
      }
      uint8_t* p = &rgba[(static_cast<size_t>(row) * size + col) * 4];
      p[0] = p[1] = p[2] = ToByte(shade);
      p[3] = ToByte(alpha);
    }
  }
  return Make(size, size, rgba, static_cast<float>(radius + pad));
}

SpritePtr Circle(int diameter) {
  diameter = std::clamp(diameter, 2, 1024);
  std::vector<uint8_t> rgba(static_cast<size_t>(diameter) * diameter * 4);
  float r = diameter * 0.5f;
  for (int row = 0; row < diameter; ++row)
    for (int col = 0; col < diameter; ++col) {
      // The disc's radius is one pixel short of the half size, so its soft edge is not cut off by
      // the texture border.
      float d = std::hypot(col + 0.5f - r, row + 0.5f - r) - (r - 1.0f);
      uint8_t* p = &rgba[(static_cast<size_t>(row) * diameter + col) * 4];
      p[0] = p[1] = p[2] = 255;
      p[3] = ToByte(0.5f - d);
    }
  return Make(diameter, diameter, rgba, 0.0f);
}

SpritePtr Ring(int diameter, int thickness) {
  diameter = std::clamp(diameter, 4, 1024);
  float r = diameter * 0.5f;
  float t = static_cast<float>(std::clamp(thickness, 1, diameter / 2));
  std::vector<uint8_t> rgba(static_cast<size_t>(diameter) * diameter * 4);
  for (int row = 0; row < diameter; ++row)
    for (int col = 0; col < diameter; ++col) {
      float dist = std::hypot(col + 0.5f - r, row + 0.5f - r);
      float outer = 0.5f - (dist - (r - 1.0f));
      // Coverage outside the hole. At the largest thickness, half the diameter, the hole's radius
      // is -1 at most and the ring becomes a filled disc.
      float inner = 0.5f - ((r - 1.0f - t) - dist);
      uint8_t* p = &rgba[(static_cast<size_t>(row) * diameter + col) * 4];
      p[0] = p[1] = p[2] = 255;
      p[3] = ToByte(std::min(outer, inner));
    }
  return Make(diameter, diameter, rgba, 0.0f);
}

SpritePtr SoftShadow(int radius, int blur) {
  radius = std::clamp(radius, 1, 256);
  blur = std::clamp(blur, 1, 128);
  const int size = 2 * (radius + blur) + 4;
  std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4);
  for (int row = 0; row < size; ++row)
    for (int col = 0; col < size; ++col) {
      float d = RoundedRectDistance(col + 0.5f, row + 0.5f, static_cast<float>(size), static_cast<float>(size),
                                    static_cast<float>(blur), static_cast<float>(radius));
      // The fade is centred on the shape's edge: full at blur / 2 inside, gone at blur / 2
      // outside, so it ends within the margin of `blur` pixels.
      float a = std::clamp(0.5f - d / static_cast<float>(blur), 0.0f, 1.0f);
      uint8_t* p = &rgba[(static_cast<size_t>(row) * size + col) * 4];
      p[0] = p[1] = p[2] = 0;
      // Smoothstep eases both ends of the ramp, so no visible line marks where the fade starts or
      // stops.
      p[3] = ToByte(a * a * (3 - 2 * a));
    }
  return Make(size, size, rgba, static_cast<float>(radius + blur));
}

}  // namespace Engine::UI::SpriteFactory
