#pragma once
// Shaping of one line of UTF-8 text with HarfBuzz.
//
// The line is cut into runs of one script (spaces and punctuation join their neighbours;
// digit sequences inside right-to-left text stay left-to-right). Each run picks the first
// font of the chain that has all its glyphs (else the one that has most), is shaped with
// script, direction and language guessed by HarfBuzz, and the runs are put in visual order
// (right-to-left runs reversed by the bidirectional level rule), so glyphs can be drawn
// left to right as they come.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/ui/Font.h"

namespace Engine::UI {

struct ShapedGlyph {
  const Font* font = nullptr;
  uint32_t glyphId = 0;
  uint32_t cluster = 0;  // byte offset in the shaped text of the character it came from
  float advance = 0;     // pixels
  float offsetX = 0;
  float offsetY = 0;
};

struct ShapedRun {
  const Font* font = nullptr;
  bool rightToLeft = false;
  uint32_t script = 0;  // hb_script_t as a tag
  size_t byteStart = 0;
  size_t byteLength = 0;
  std::vector<ShapedGlyph> glyphs;  // in visual (left to right) order
  float width = 0;
};

struct ShapedLine {
  std::vector<ShapedRun> runs;  // in visual (left to right) order
  float width = 0;
  bool rightToLeft = false;  // the paragraph direction (first strong character)
  size_t GlyphCount() const;
};

class TextShaper {
 public:
  // `chain`: fonts to try in order (null entries are skipped). Nothing is shaped when the
  // chain has no font.
  static ShapedLine ShapeLine(std::string_view utf8, const std::vector<FontPtr>& chain,
                              float pixelSize);
};

// Code points of a UTF-8 text with the byte offset each starts at; malformed bytes read as
// U+FFFD one byte each.
struct CodePoint {
  uint32_t value;
  size_t offset;
  size_t length;
};
std::vector<CodePoint> DecodeUtf8(std::string_view utf8);
// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, uint32_t codepoint);

}  // namespace Engine::UI
