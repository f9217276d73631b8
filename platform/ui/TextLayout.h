#pragma once
// Lays text out in a box: lines split at line feeds, optional word wrapping at spaces,
// horizontal (left/centre/right) and vertical (top/middle/bottom) alignment.
// Coordinates are pixels with y up, relative to the box's bottom-left corner; each glyph is
// given by its pen position on the baseline.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/ui/TextShaper.h"

namespace Engine::UI {

enum class HorizontalAlign { Left, Center, Right };
enum class VerticalAlign { Top, Middle, Bottom };

struct PlacedGlyph {
  const Font* font = nullptr;
  uint32_t glyphId = 0;
  float x = 0;  // pen position, pixels
  float y = 0;  // baseline, pixels (y up)
};

struct TextLayoutSettings {
  float pixelSize = 32;
  float boxWidth = 0;
  float boxHeight = 0;
  HorizontalAlign horizontal = HorizontalAlign::Left;
  VerticalAlign vertical = VerticalAlign::Top;
  bool wrap = false;
  float lineSpacing = 1.0f;
};

struct TextLayoutResult {
  std::vector<PlacedGlyph> glyphs;
  std::vector<float> lineWidths;
  float height = 0;  // of all lines
  // Pen x after the last glyph of the last line (for a caret), and that line's baseline.
  float endX = 0;
  float endBaseline = 0;
};

TextLayoutResult LayoutText(std::string_view utf8, const std::vector<FontPtr>& chain,
                            const TextLayoutSettings& settings);

}  // namespace Engine::UI
