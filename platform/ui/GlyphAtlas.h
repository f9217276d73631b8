#pragma once
// A dynamic glyph atlas: glyphs are rasterized by FreeType on first use into one CPU bitmap
// (RGBA, white with the glyph's coverage as alpha, so text and images share one shader) and
// packed in shelves. The renderer uploads the bitmap whenever Version() changes.
//
// When the bitmap is full it is cleared and filling starts over; Generation() then changes
// and every glyph handed out before is stale (the canvas rebuilds its frame).

#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "platform/ui/Font.h"

namespace Engine::UI {

struct AtlasGlyph {
  int x = 0, y = 0;           // top-left in the bitmap (rows run downwards)
  int width = 0, height = 0;  // 0 for blank glyphs (spaces)
  float bearingX = 0;         // from the pen position to the bitmap's left edge, pixels
  float bearingY = 0;         // from the baseline up to the bitmap's top edge, pixels
};

class GlyphAtlas {
 public:
  explicit GlyphAtlas(int size = 1024);

  // The glyph at that pixel size, rasterized now if new; null when it cannot be rendered.
  const AtlasGlyph* Get(const Font& font, uint32_t glyphId, int pixelSize);

  int Size() const { return size; }
  const std::vector<uint8_t>& Pixels() const { return pixels; }
  uint64_t Version() const { return version; }
  uint64_t Generation() const { return generation; }
  size_t GlyphCount() const { return glyphs.size(); }
  void Clear();
  // The rectangle changed since the last call (inclusive columns and rows, rows top-down);
  // false if none.
  bool TakeDirtyRect(int& firstColumn, int& firstRow, int& lastColumn, int& lastRow);

  // The process-wide atlas all texts use.
  static GlyphAtlas& Shared();

 private:
  bool Place(int w, int h, int& outX, int& outY);

  int size;
  std::vector<uint8_t> pixels;
  std::map<std::tuple<const Font*, uint32_t, int>, AtlasGlyph> glyphs;
  int shelfX = 1, shelfY = 1, shelfHeight = 0;
  int dirtyFirst = 0, dirtyLast = -1;      // rows
  int dirtyLeft = 0, dirtyRight = -1;      // columns
  uint64_t version = 1;
  uint64_t generation = 1;
};

}  // namespace Engine::UI
