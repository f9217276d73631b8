/*
 * Converts one line of UTF-8 into positioned glyphs in left-to-right visual order. The bytes are
 * decoded to code points, split into runs by script and number, given fonts that cover them, and
 * shaped run by run with HarfBuzz. Runs are produced in reading order and rearranged at the end by
 * embedding level. Byte offsets are carried from decoding through to the glyph clusters, so a
 * glyph can be traced back to the source text.
 */
#include "platform/ui/TextShaper.h"

#include <hb.h>

#include <algorithm>

namespace Engine::UI {

std::vector<CodePoint> DecodeUtf8(std::string_view s) {
  std::vector<CodePoint> out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    auto b0 = static_cast<unsigned char>(s[i]);
    // The defaults cover malformed input: one byte is consumed as U+FFFD and decoding resumes at
    // the next, so the loop always advances.
    uint32_t cp = 0xFFFD;
    size_t len = 1;
    auto cont = [&](size_t k) {
      // The bounds test comes first, so a sequence cut off at the end of the string is not read
      // past it.
      return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    };
    auto at = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(s[i + k]) & 0x3F); };
    if (b0 < 0x80) {
      cp = b0;
    } else if ((b0 & 0xE0) == 0xC0 && b0 >= 0xC2 && cont(1)) {
      cp = ((b0 & 0x1Fu) << 6) | at(1);
      len = 2;
    } else if ((b0 & 0xF0) == 0xE0 && cont(1) && cont(2)) {
      uint32_t v = ((b0 & 0x0Fu) << 12) | (at(1) << 6) | at(2);
      // Rejects overlong forms and surrogates. The bytes E0 80 80 decode to 0 here, so they come
      // out as three replacement characters.
      if (v >= 0x800 && (v < 0xD800 || v > 0xDFFF)) {
        cp = v;
        len = 3;
      }
    } else if ((b0 & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3)) {
      uint32_t v = ((b0 & 0x07u) << 18) | (at(1) << 12) | (at(2) << 6) | at(3);
      if (v >= 0x10000 && v <= 0x10FFFF) {
        cp = v;
        len = 4;
      }
    }
    out.push_back({cp, i, len});
    i += len;
  }
  return out;
}

// The value's range picks the byte count; U+20AC falls below 0x10000 and becomes E2 82 AC.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

size_t ShapedLine::GlyphCount() const {
  size_t n = 0;
  for (const auto& run : runs) n += run.glyphs.size();
  return n;
}

namespace {

bool IsNeutralScript(hb_script_t s) {
  return s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN;
}
bool IsDigit(uint32_t cp) { return cp >= '0' && cp <= '9'; }
bool IsRtl(hb_script_t s) { return hb_script_get_horizontal_direction(s) == HB_DIRECTION_RTL; }

struct RunSpan {
  size_t first;  // index into code points
  size_t last;   // exclusive
  hb_script_t script;
  // Set for numbers inside right-to-left text, whose script alone would give the wrong direction.
  bool forceLtr;
};

std::vector<RunSpan> SplitRuns(const std::vector<CodePoint>& cps) {
  hb_unicode_funcs_t* funcs = hb_unicode_funcs_get_default();
  std::vector<hb_script_t> scripts(cps.size());
  for (size_t i = 0; i < cps.size(); ++i) scripts[i] = hb_unicode_script(funcs, cps[i].value);
  // Neutral characters take the script before them; leading ones the first strong one.
  hb_script_t firstStrong = HB_SCRIPT_LATIN;
  // A line with no strong character at all, such as "12:30", is treated as Latin.
  for (auto s : scripts) {
    if (!IsNeutralScript(s)) {
      firstStrong = s;
      break;
    }
  }
  hb_script_t current = firstStrong;
  std::vector<hb_script_t> resolved(cps.size());
  for (size_t i = 0; i < cps.size(); ++i) {
    if (!IsNeutralScript(scripts[i])) current = scripts[i];
    resolved[i] = current;
  }
  // A number is its digits and a single separator between two of them ("2,499", "12:30"), as
  // the bidirectional rules join them, so it reads left to right as one.
  std::vector<bool> number(cps.size());
  for (size_t i = 0; i < cps.size(); ++i) {
    const uint32_t cp = cps[i].value;
    const bool separator = cp == ',' || cp == '.' || cp == ':' || cp == '/' || cp == '+' || cp == '-';
    // Both neighbours must be digits, so the full stop in "3." and the commas in "1,,2" stay
    // outside the number.
    number[i] = IsDigit(cp) ||
                (separator && i > 0 && i + 1 < cps.size() && IsDigit(cps[i - 1].value) && IsDigit(cps[i + 1].value));
  }
  std::vector<RunSpan> runs;
  for (size_t i = 0; i < cps.size();) {
    // Numbers are cut out only where the script runs right to left; in Latin text they stay in the
    // surrounding run. A Hebrew word followed by " 12:30" gives one run with the word and the
    // space, and a second, forced left to right, with the time.
    bool digits = IsRtl(resolved[i]) && number[i];
    size_t j = i + 1;
    while (j < cps.size() && resolved[j] == resolved[i] && (IsRtl(resolved[j]) && number[j]) == digits) ++j;
    runs.push_back({i, j, resolved[i], digits});
    i = j;
  }
  return runs;
}

// Blanks and joiners: every font can space them.
bool IsBlank(uint32_t cp) { return cp <= 0x20 || cp == 0x200C || cp == 0x200D; }

// Returns the first font in the chain that covers every non-blank character, otherwise the one
// covering most, with ties going to the earlier font. A span of blanks needs nothing and takes the
// first non-null font; null comes back only when the chain has no font.
const Font* PickFont(const std::vector<CodePoint>& cps, const RunSpan& span,
                     const std::vector<FontPtr>& chain) {
  const Font* best = nullptr;
  size_t bestCovered = 0;
  for (const auto& font : chain) {
    if (!font) continue;
    size_t covered = 0, needed = 0;
    for (size_t i = span.first; i < span.last; ++i) {
      uint32_t cp = cps[i].value;
      if (IsBlank(cp)) continue;
      ++needed;
      if (font->HasGlyph(cp)) ++covered;
    }
    if (covered == needed) return font.get();
    if (!best || covered > bestCovered) {
      best = font.get();
      bestCovered = covered;
    }
  }
  return best;
}

// A run whose best font lacks some of its characters (a middle dot in a Devanagari run) is cut
// where coverage changes, and the uncovered pieces get a font of their own.
std::vector<std::pair<RunSpan, const Font*>> AssignFonts(const std::vector<CodePoint>& cps,
                                                         const std::vector<RunSpan>& spans,
                                                         const std::vector<FontPtr>& chain) {
  std::vector<std::pair<RunSpan, const Font*>> out;
  for (const RunSpan& span : spans) {
    const Font* font = PickFont(cps, span, chain);
    if (!font) continue;
    auto covered = [&](size_t i) { return IsBlank(cps[i].value) || font->HasGlyph(cps[i].value); };
    for (size_t i = span.first; i < span.last;) {
      const bool inFont = covered(i);
      size_t j = i + 1;
      while (j < span.last && covered(j) == inFont) ++j;
      RunSpan piece = span;
      piece.first = i;
      piece.last = j;
      // The uncovered piece is judged by itself, so a fallback that lost on the whole run can win
      // here. If no font has the character, a font is still returned and the piece is kept.
      const Font* pieceFont = inFont ? font : PickFont(cps, piece, chain);
      if (pieceFont) out.push_back({piece, pieceFont});
      i = j;
    }
  }
  return out;
}

}  // namespace

// Runs are shaped separately, and their widths are summed for the line; empty input gives an empty
// result. The returned glyphs hold raw font pointers, so the fonts in the chain must outlive them.
ShapedLine TextShaper::ShapeLine(std::string_view utf8, const std::vector<FontPtr>& chain,
                                 float pixelSize) {
  ShapedLine line;
  auto cps = DecodeUtf8(utf8);
  if (cps.empty()) return line;
  auto spans = SplitRuns(cps);
  for (const auto& span : spans) {
    // Neutral characters have already taken a script, so the first span settles the line's
    // direction.
    if (!IsNeutralScript(span.script)) {
      line.rightToLeft = IsRtl(span.script);
      break;
    }
  }

  // One buffer serves all runs; it is cleared before each and destroyed after the loop.
  hb_buffer_t* buffer = hb_buffer_create();
  std::vector<int> levels;
  for (const auto& [span, font] : AssignFonts(cps, spans, chain)) {
    ShapedRun run;
    run.font = font;
    run.byteStart = cps[span.first].offset;
    run.byteLength = cps[span.last - 1].offset + cps[span.last - 1].length - run.byteStart;

    hb_buffer_clear_contents(buffer);
    // The whole line is given as context so joining at run edges is right.
    hb_buffer_add_utf8(buffer, utf8.data(), static_cast<int>(utf8.size()),
                       static_cast<unsigned>(run.byteStart), static_cast<int>(run.byteLength));
    // Direction and script must be set before the guess, which fills in only what is unset;
    // otherwise a number would take the direction of its right-to-left script.
    if (span.forceLtr) hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    if (!IsNeutralScript(span.script)) hb_buffer_set_script(buffer, span.script);
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font->HbFont(), buffer, nullptr, 0);
    run.rightToLeft = hb_buffer_get_direction(buffer) == HB_DIRECTION_RTL;
    run.script = hb_buffer_get_script(buffer);

    unsigned count = 0;
    hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    // Converts font units to pixels: with 1000 units per em at 32 pixels, an advance of 500
    // becomes 16.
    float unit = pixelSize / static_cast<float>(font->UnitsPerEm());
    run.glyphs.reserve(count);
    for (unsigned g = 0; g < count; ++g) {
      ShapedGlyph glyph;
      glyph.font = font;
      glyph.glyphId = infos[g].codepoint;
      // The cluster is a byte offset into the whole line, not into the run, because the full text
      // was passed to the buffer.
      glyph.cluster = infos[g].cluster;
      glyph.advance = positions[g].x_advance * unit;
      glyph.offsetX = positions[g].x_offset * unit;
      glyph.offsetY = positions[g].y_offset * unit;
      run.width += glyph.advance;
      run.glyphs.push_back(glyph);
    }
    line.width += run.width;
    // Embedding levels: RTL runs odd; LTR runs inside an RTL paragraph at level 2.
    levels.push_back(run.rightToLeft ? 1 : (line.rightToLeft ? 2 : 0));
    // Runs and levels are appended together; the reordering below relies on equal indices.
    line.runs.push_back(std::move(run));
  }
  hb_buffer_destroy(buffer);

  // Reverse every maximal sequence of runs at level >= k, from the highest level down to 1.
  int maxLevel = levels.empty() ? 0 : *std::max_element(levels.begin(), levels.end());
  // In a right-to-left line, word A, a number and word B have levels 1, 2, 1. The pass for 2
  // reverses the number's run alone, and the pass for 1 reverses all three into B, number, A.
  // Glyphs within a run are left alone, since HarfBuzz already returns them in visual order.
  for (int k = maxLevel; k >= 1; --k) {
    for (size_t i = 0; i < levels.size();) {
      if (levels[i] < k) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < levels.size() && levels[j] >= k) ++j;
      std::reverse(line.runs.begin() + static_cast<long>(i), line.runs.begin() + static_cast<long>(j));
      // Levels move with their runs, so the next lower pass still sees the right level for each.
      std::reverse(levels.begin() + static_cast<long>(i), levels.begin() + static_cast<long>(j));
      i = j;
    }
  }
  return line;
}

}  // namespace Engine::UI
