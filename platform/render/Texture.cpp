/*
 * Keeps RGBA8 pixels in memory and brings a GL texture up to date with them when it is bound.
 * Edits touch only the CPU copy and widen one changed rectangle; Bind then uploads everything if
 * the dirty flag is set, or else just that rectangle. A stored context generation makes Bind
 * create and fill a new GL texture after the context was replaced.
 */
#include "platform/render/Texture.h"

#include <algorithm>
#include <cmath>

#include "platform/render/GL.h"
#include "platform/render/Image.h"
#include "platform/runtime/Log.h"

namespace Engine {
namespace {
// Rounds to nearest: 0.5 gives 127.5 and so 128. A byte read by GetPixel and written back by
// SetPixel keeps its value.
uint8_t ToByte(float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }
}  // namespace

// Sizes below 1 are raised to 1, so there is at least one texel and the clamps in GetPixel have a
// valid range.
Texture::Texture(int w, int h, TextureFilter f, TextureWrap wr, glm::vec4 fill)
    : width(std::max(1, w)), height(std::max(1, h)), filter(f), wrap(wr) {
  // One texel converted once and repeated: a 1024 x 1024 atlas is made in a blink.
  const uint8_t texel[4] = {ToByte(fill.r), ToByte(fill.g), ToByte(fill.b), ToByte(fill.a)};
  pixels.resize(size_t(width) * size_t(height) * 4);
  // Four equal bytes, as in the default white, allow a plain byte fill.
  if (texel[0] == texel[1] && texel[1] == texel[2] && texel[2] == texel[3]) {
    std::fill(pixels.begin(), pixels.end(), texel[0]);
  } else {
    std::copy_n(texel, 4, pixels.data());
    // The filled part doubles each round, and the min cuts the last copy: for 3 texels (12 bytes)
    // it copies 4 bytes, then the remaining 4 instead of 8.
    for (size_t filled = 4; filled < pixels.size(); filled *= 2)
      std::copy_n(pixels.data(), std::min(filled, pixels.size() - filled), pixels.data() + filled);
  }
}

Texture::~Texture() {
  if (handle && generation == GL::ContextGeneration() && GL::HasContext()) {
    GLuint h = handle;
    glDeleteTextures(1, &h);
  }
}

std::shared_ptr<Texture> Texture::FromFile(const std::string& path, TextureFilter filter, TextureWrap wrap) {
  Image::Pixels image;
  std::string error;
  if (!Image::ReadPng(path, image, error)) {
    Log::Error("[Texture] cannot load image file \"" + path + "\" (" + error + "): using a plain white texture");
    auto t = std::make_shared<Texture>(1, 1, filter, wrap);
    t->fallback = true;
    t->name = path;
    return t;
  }
  auto t = FromImageRows(image.width, image.height, image.rgba, filter, wrap);
  t->name = path;
  return t;
}

std::shared_ptr<Texture> Texture::FromImageRows(int w, int h, const std::vector<uint8_t>& rgba, TextureFilter filter,
                                                TextureWrap wrap) {
  auto t = std::make_shared<Texture>(w, h, filter, wrap);
  const size_t stride = size_t(t->width) * 4;
  // With too few bytes for the size the copy is skipped and the texture stays white. Otherwise
  // rows are mirrored: at height 3, row 0 takes image row 2.
  if (rgba.size() >= stride * size_t(t->height)) {
    for (int y = 0; y < t->height; ++y)
      std::copy_n(rgba.data() + size_t(t->height - 1 - y) * stride, stride, t->pixels.data() + size_t(y) * stride);
  }
  return t;
}

// Fixed pixels in the process's one GL context: nothing about it belongs to a runtime.
std::shared_ptr<Texture> Texture::White() {
  static std::shared_ptr<Texture> white = std::make_shared<Texture>(1, 1);
  return white;
}

void Texture::SetPixel(int x, int y, const glm::vec4& c) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  uint8_t* p = pixels.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
  p[0] = ToByte(c.r);
  p[1] = ToByte(c.g);
  p[2] = ToByte(c.b);
  p[3] = ToByte(c.a);
  MarkChanged(x, y, 1, 1);
}

void Texture::SetRow(int y, int x, int count, const uint8_t* rgba) {
  if (y < 0 || y >= height || count <= 0) return;
  // Skips the source pixels left of the edge: x = -2 with count 5 advances 8 bytes and writes 3
  // pixels from column 0.
  if (x < 0) {
    rgba += size_t(-x) * 4;
    count += x;
    x = 0;
  }
  count = std::min(count, width - x);
  if (count <= 0) return;
  std::copy_n(rgba, size_t(count) * 4, pixels.data() + (size_t(y) * size_t(width) + size_t(x)) * 4);
  MarkChanged(x, y, count, 1);
}

// Grows one bounding box, so distant edits also cover what lies between: texels (2,3) and (5,1)
// give columns 2..5 and rows 1..3, which ChangedRect reports as (2, 1, 4, 3). Callers clip first;
// nothing is clipped here.
void Texture::MarkChanged(int x, int y, int w, int h) {
  if (changedX1 < changedX0) {
    changedX0 = x;
    changedY0 = y;
    changedX1 = x + w - 1;
    changedY1 = y + h - 1;
    return;
  }
  changedX0 = std::min(changedX0, x);
  changedY0 = std::min(changedY0, y);
  changedX1 = std::max(changedX1, x + w - 1);
  changedY1 = std::max(changedY1, y + h - 1);
}

glm::ivec4 Texture::ChangedRect() const {
  if (changedX1 < changedX0) return glm::ivec4(0);
  return glm::ivec4(changedX0, changedY0, changedX1 - changedX0 + 1, changedY1 - changedY0 + 1);
}

glm::vec4 Texture::GetPixel(int x, int y) const {
  x = std::clamp(x, 0, width - 1);
  y = std::clamp(y, 0, height - 1);
  const uint8_t* p = pixels.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
  return glm::vec4(p[0], p[1], p[2], p[3]) / 255.0f;
}

bool Texture::Bind(int unit) {
  if (!GL::HasContext()) return false;
  // The old id is dropped without a delete, since it means nothing in this context.
  if (handle && generation != GL::ContextGeneration()) {
    handle = 0;  // made in a context that is gone
    dirty = true;
  }
  glActiveTexture(GL_TEXTURE0 + unit);
  if (!handle) {
    GLuint h = 0;
    glGenTextures(1, &h);
    handle = h;
    generation = GL::ContextGeneration();
    dirty = true;
  }
  glBindTexture(GL_TEXTURE_2D, handle);
  // A whole upload also covers pending rectangle edits. Filter and wrap are set only here, which
  // is why their setters mark the texture dirty.
  if (dirty) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    const GLint f = filter == TextureFilter::Bilinear ? GL_LINEAR : GL_NEAREST;
    const GLint w = wrap == TextureWrap::Clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, w);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, w);
    dirty = false;
  } else if (changedX1 >= changedX0) {
    // Only the changed rectangle, read in place out of the full rows.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Tells GL that source rows are a full texture width apart although only part of each is read.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, width);
    glTexSubImage2D(GL_TEXTURE_2D, 0, changedX0, changedY0, changedX1 - changedX0 + 1, changedY1 - changedY0 + 1,
                    GL_RGBA, GL_UNSIGNED_BYTE,
                    pixels.data() + (size_t(changedY0) * size_t(width) + size_t(changedX0)) * 4);
    // This is context-wide state; left set, it would skew later uploads that expect tightly packed
    // rows.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  }
  // Reached after either kind of upload, so the next edit starts a new rectangle.
  changedX0 = changedY0 = 0;
  changedX1 = changedY1 = -1;
  return true;
}

}  // namespace Engine
