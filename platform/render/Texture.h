#pragma once
// An RGBA8 texture. The pixels live on the CPU side and are uploaded lazily the first time the
// texture is bound with a current context (and again after Apply()), so textures can be made and
// edited where no GL context exists. Pixels changed with SetPixel or SetRow after that upload
// only their bounding rectangle at the next bind.
//
// Pixel rows are in GL order: row 0 is the bottom edge (v = 0), as a gradient texture expects.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace Engine {

enum class TextureFilter { Bilinear, Nearest };
enum class TextureWrap { Clamp, Repeat };

class Texture {
 public:
  // A width x height texture filled with `fill`.
  Texture(int width, int height, TextureFilter filter = TextureFilter::Bilinear,
          TextureWrap wrap = TextureWrap::Clamp, glm::vec4 fill = glm::vec4(1.0f));
  ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  // Never null: a missing or unreadable file logs ONE line naming it and gives a 1x1 white
  // texture (IsFallback() true), so whatever uses it still draws with its tint.
  static std::shared_ptr<Texture> FromFile(const std::string& path, TextureFilter filter = TextureFilter::Bilinear,
                                           TextureWrap wrap = TextureWrap::Clamp);
  // `rgba` rows top-down (as images are stored); flipped into GL order.
  static std::shared_ptr<Texture> FromImageRows(int width, int height, const std::vector<uint8_t>& rgba,
                                                TextureFilter filter = TextureFilter::Bilinear,
                                                TextureWrap wrap = TextureWrap::Clamp);
  // The shared 1x1 white texture used by untextured materials.
  static std::shared_ptr<Texture> White();

  int Width() const { return width; }
  int Height() const { return height; }
  TextureFilter Filter() const { return filter; }
  TextureWrap Wrap() const { return wrap; }
  void SetFilter(TextureFilter f) { filter = f; dirty = true; }
  void SetWrap(TextureWrap w) { wrap = w; dirty = true; }
  bool IsFallback() const { return fallback; }
  const std::string& Name() const { return name; }

  // y = 0 is the bottom row. Colour components 0..1, clamped.
  void SetPixel(int x, int y, const glm::vec4& color);
  glm::vec4 GetPixel(int x, int y) const;
  // Copies `count` RGBA8 pixels into row y from column x on (cut at the edges), as they are.
  void SetRow(int y, int x, int count, const uint8_t* rgba);
  const std::vector<uint8_t>& Pixels() const { return pixels; }
  // Marks all the pixels for upload at the next bind.
  void Apply() { dirty = true; }
  // The rectangle changed since the last upload (x, y, width, height); width 0 when none. A
  // whole upload is due as well when Apply() was called or nothing was uploaded yet.
  glm::ivec4 ChangedRect() const;

  // Uploads if needed and binds to the texture unit. False without a context.
  bool Bind(int unit);

 private:
  void MarkChanged(int x, int y, int w, int h);

  std::string name;
  int width, height;
  TextureFilter filter;
  TextureWrap wrap;
  std::vector<uint8_t> pixels;
  bool fallback = false;
  bool dirty = true;              // the whole texture is due (first upload, Apply, new context)
  int changedX0 = 0, changedY0 = 0, changedX1 = -1, changedY1 = -1;  // inclusive, empty when x1 < x0
  unsigned handle = 0;
  unsigned generation = 0;
};

}  // namespace Engine
