/*
 * Splits text into lines, optionally wraps them, and places the shaped glyphs in a box. The
 * block's height is computed from the line count before any glyph is placed, because vertical
 * alignment needs it to find the first baseline. Lines are then shaped whole and walked with a pen
 * that starts where horizontal alignment puts it.
 */
#include "platform/ui/TextLayout.h"

#include <string>

namespace Engine::UI {

namespace {

// Greedy word wrap: words (with their trailing space) are measured alone and packed.
std::vector<std::string> WrapParagraph(std::string_view paragraph, const std::vector<FontPtr>& chain,
                                       float pixelSize, float width) {
  std::vector<std::string> lines;
  std::string current;
  float currentWidth = 0;
  size_t i = 0;
  while (i < paragraph.size()) {
    size_t end = paragraph.find(' ', i);
    // A word takes one following space with it; further spaces become words of their own with an
    // empty trimmed part.
    end = end == std::string_view::npos ? paragraph.size() : end + 1;
    std::string_view word = paragraph.substr(i, end - i);
    std::string_view trimmed = word;
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
    float wordWidth = TextShaper::ShapeLine(trimmed, chain, pixelSize).width;
    float fullWidth = TextShaper::ShapeLine(word, chain, pixelSize).width;
    // The trailing space does not count towards fitting, but is added once the word is placed. In
    // a width of 100, a word of 38 (44 with its space) after 60 still fits at 98. A word too wide
    // for the box goes on an empty line uncut.
    if (!current.empty() && currentWidth + wordWidth > width) {
      while (!current.empty() && current.back() == ' ') current.pop_back();
      lines.push_back(current);
      current.clear();
      currentWidth = 0;
    }
    current.append(word);
    currentWidth += fullWidth;
    i = end;
  }
  while (!current.empty() && current.back() == ' ') current.pop_back();
  // Runs for an empty paragraph too, so blank lines keep their height.
  lines.push_back(current);
  return lines;
}

}  // namespace

TextLayoutResult LayoutText(std::string_view text, const std::vector<FontPtr>& chain,
                            const TextLayoutSettings& s) {
  TextLayoutResult result;
  const Font* primary = nullptr;
  for (const auto& f : chain) {
    if (f) {
      primary = f.get();
      break;
    }
  }
  // Metrics come from the first non-null font; without one the result stays empty with height 0.
  if (!primary) return result;

  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    std::string_view paragraph =
        text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    // Text with CR LF line ends would otherwise keep the carriage return as a character to shape.
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.remove_suffix(1);
    if (s.wrap && s.boxWidth > 0) {
      for (auto& l : WrapParagraph(paragraph, chain, s.pixelSize, s.boxWidth)) lines.push_back(std::move(l));
    } else {
      lines.emplace_back(paragraph);
    }
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }

  float ascender = primary->Ascender(s.pixelSize);
  float descender = primary->Descender(s.pixelSize);
  float lineHeight = primary->LineHeight(s.pixelSize) * s.lineSpacing;
  // There is at least one line, so the subtraction cannot wrap. With ascender 30, descender -10,
  // line height 48 and three lines, the total is 40 + 96 = 136.
  float total = (ascender - descender) + lineHeight * static_cast<float>(lines.size() - 1);
  result.height = total;

  float top = s.boxHeight;  // y of the text block's top edge
  switch (s.vertical) {
    case VerticalAlign::Top: top = s.boxHeight; break;
    // A total of 136 in a box of 200 puts the top at 168, leaving 32 above and below.
    case VerticalAlign::Middle: top = (s.boxHeight + total) * 0.5f; break;
    case VerticalAlign::Bottom: top = total; break;
  }
  float baseline = top - ascender;
  for (size_t li = 0; li < lines.size(); ++li, baseline -= lineHeight) {
    ShapedLine shaped = TextShaper::ShapeLine(lines[li], chain, s.pixelSize);
    float x = 0;
    switch (s.horizontal) {
      case HorizontalAlign::Left: x = 0; break;
      case HorizontalAlign::Center: x = (s.boxWidth - shaped.width) * 0.5f; break;
      case HorizontalAlign::Right: x = s.boxWidth - shaped.width; break;
    }
    result.lineWidths.push_back(shaped.width);
    for (const auto& run : shaped.runs) {
      for (const auto& g : run.glyphs) {
        // Offsets shift this glyph alone; the advance moves the pen for those that follow.
        result.glyphs.push_back({g.font, g.glyphId, x + g.offsetX, baseline + g.offsetY});
        x += g.advance;
      }
    }
    // Overwritten per line, so the last line's values remain.
    result.endX = x;
    result.endBaseline = baseline;
  }
  return result;
}

}  // namespace Engine::UI
