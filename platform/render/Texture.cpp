#include "platform/render/Texture.h"

#include <algorithm>
#include <cmath>

#include "platform/render/GL.h"
#include "platform/render/Image.h"
#include "platform/runtime/Log.h"

namespace Engine {
namespace {
uint8_t ToByte(float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }
}  // namespace

Texture::Texture(int w, int h, TextureFilter f, TextureWrap wr, glm::vec4 fill)
    : width(std::max(1, w)), height(std::max(1, h)), filter(f), wrap(wr) {
  pixels.resize(size_t(width) * size_t(height) * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = ToByte(fill.r);
    pixels[i + 1] = ToByte(fill.g);
    pixels[i + 2] = ToByte(fill.b);
    pixels[i + 3] = ToByte(fill.a);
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
  if (rgba.size() >= stride * size_t(t->height)) {
    for (int y = 0; y < t->height; ++y)
      std::copy_n(rgba.data() + size_t(t->height - 1 - y) * stride, stride, t->pixels.data() + size_t(y) * stride);
  }
  return t;
}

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
  dirty = true;
}

glm::vec4 Texture::GetPixel(int x, int y) const {
  x = std::clamp(x, 0, width - 1);
  y = std::clamp(y, 0, height - 1);
  const uint8_t* p = pixels.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
  return glm::vec4(p[0], p[1], p[2], p[3]) / 255.0f;
}

bool Texture::Bind(int unit) {
  if (!GL::HasContext()) return false;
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
  }
  return true;
}

}  // namespace Engine
