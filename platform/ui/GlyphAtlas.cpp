/*
 * Rasterises glyphs on demand and packs them in rows into one square RGBA bitmap. Get looks a
 * glyph up by font, glyph id and pixel size; on a miss it renders through FreeType, asks Place for
 * a spot, copies the coverage into alpha and widens the dirty rectangle. When Place finds no room,
 * Clear empties the atlas, so pointers returned earlier no longer point at live entries.
 * TakeDirtyRect reports the changed area and resets it, so it serves a single consumer.
 */
#include "platform/ui/GlyphAtlas.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

namespace Engine::UI {

namespace {
constexpr int PADDING = 1;
}

GlyphAtlas::GlyphAtlas(int size_) : size(size_), pixels(static_cast<size_t>(size_) * size_ * 4, 0) {
  // White everywhere; only alpha carries coverage. Texel (0,0) stays opaque white so solid
  // quads could sample it too.
  for (size_t i = 0; i < pixels.size(); i += 4) pixels[i] = pixels[i + 1] = pixels[i + 2] = 255;
  pixels[3] = 255;
  // The whole bitmap starts dirty, so the first TakeDirtyRect returns the full square.
  dirtyFirst = 0;
  dirtyLast = size - 1;
  dirtyLeft = 0;
  dirtyRight = size - 1;
}

bool GlyphAtlas::TakeDirtyRect(int& firstColumn, int& firstRow, int& lastColumn, int& lastRow) {
  if (dirtyLast < dirtyFirst) return false;
  firstColumn = dirtyLeft;
  firstRow = dirtyFirst;
  lastColumn = dirtyRight;
  lastRow = dirtyLast;
  // A last row below the first row means "nothing changed"; Get tests the same condition before it
  // widens the rectangle.
  dirtyFirst = size;
  dirtyLast = -1;
  dirtyLeft = size;
  dirtyRight = -1;
  return true;
}

// One atlas for the process: glyphs are keyed by process-wide fonts and drawn through the one GL
// context, so every runtime rasterises a glyph once.
GlyphAtlas& GlyphAtlas::Shared() {
  static GlyphAtlas atlas;
  return atlas;
}

void GlyphAtlas::Clear() {
  glyphs.clear();
  // Only alpha is wiped, because nothing writes the colour bytes after the constructor made them
  // white.
  for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 0;
  pixels[3] = 255;
  shelfX = 1;
  shelfY = 1;
  shelfHeight = 0;
  dirtyFirst = 0;
  dirtyLast = size - 1;
  dirtyLeft = 0;
  dirtyRight = size - 1;
  ++version;
  ++generation;
}

bool GlyphAtlas::Place(int w, int h, int& outX, int& outY) {
  // A glyph that could not fit even an empty atlas is refused before the shelves move. At size
  // 1024 the largest accepted side is 1022.
  if (w + 2 * PADDING > size || h + 2 * PADDING > size) return false;
  // With size 1024, shelfX 1000 and w 30, 1000 + 30 + 1 passes the edge, so a new shelf opens at x
  // = 1, one texel below the tallest glyph of the old one.
  if (shelfX + w + PADDING > size) {
    shelfY += shelfHeight + PADDING;
    shelfX = 1;
    shelfHeight = 0;
  }
  if (shelfY + h + PADDING > size) return false;
  outX = shelfX;
  outY = shelfY;
  shelfX += w + PADDING;
  shelfHeight = std::max(shelfHeight, h);
  return true;
}

const AtlasGlyph* GlyphAtlas::Get(const Font& font, uint32_t glyphId, int pixelSize) {
  // Clamped before the key is built, so requests for 600 and 512 share one entry.
  pixelSize = std::clamp(pixelSize, 1, 512);
  auto key = std::make_tuple(&font, glyphId, pixelSize);
  if (auto it = glyphs.find(key); it != glyphs.end()) return &it->second;

  FT_Face face = font.Face();
  font.SelectPixelSize(pixelSize);
  if (FT_Load_Glyph(face, glyphId, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return nullptr;
  if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return nullptr;
  const FT_Bitmap& bitmap = face->glyph->bitmap;

  AtlasGlyph glyph;
  glyph.width = static_cast<int>(bitmap.width);
  glyph.height = static_cast<int>(bitmap.rows);
  glyph.bearingX = static_cast<float>(face->glyph->bitmap_left);
  glyph.bearingY = static_cast<float>(face->glyph->bitmap_top);
  // A blank glyph takes no space and leaves the version alone, but it is still cached below.
  if (glyph.width > 0 && glyph.height > 0) {
    int x = 0, y = 0;
    if (!Place(glyph.width, glyph.height, x, y)) {
      Clear();
      if (!Place(glyph.width, glyph.height, x, y)) return nullptr;
      // The face's bitmap is still the one just rendered: Clear touches no FreeType state.
    }
    glyph.x = x;
    glyph.y = y;
    for (int row = 0; row < glyph.height; ++row) {
      // Rows are stepped by pitch, not width, since FreeType may pad them.
      const unsigned char* src = bitmap.buffer + static_cast<long>(row) * bitmap.pitch;
      uint8_t* dst = &pixels[(static_cast<size_t>(y + row) * size + x) * 4];
      for (int col = 0; col < glyph.width; ++col) dst[col * 4 + 3] = src[col];
    }
    if (dirtyLast < dirtyFirst) {
      dirtyFirst = y;
      dirtyLast = y + glyph.height - 1;
      dirtyLeft = x;
      dirtyRight = x + glyph.width - 1;
    } else {
      dirtyFirst = std::min(dirtyFirst, y);
      dirtyLast = std::max(dirtyLast, y + glyph.height - 1);
      dirtyLeft = std::min(dirtyLeft, x);
      dirtyRight = std::max(dirtyRight, x + glyph.width - 1);
    }
    ++version;
  }
  return &glyphs.emplace(key, glyph).first->second;
}

}  // namespace Engine::UI
