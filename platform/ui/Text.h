#pragma once
// A text label: UTF-8 text shaped with HarfBuzz (Arabic, Devanagari, Thai included, through
// the fallback fonts), laid out in the object's rect and drawn from the shared glyph atlas.
// Glyphs are rasterized at the on-screen pixel size, so text stays crisp at any canvas
// scale. The layout is cached until the text, the font settings or the rect change.

#include <string>

#include "platform/ui/Font.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/TextLayout.h"

namespace Engine::UI {

class Text : public Graphic {
 public:
  Text() { raycastTarget = false; }

  std::string text;
  FontPtr font;              // null: the default font
  float fontSize = 48.0f;    // reference pixels
  HorizontalAlign horizontalAlign = HorizontalAlign::Center;
  VerticalAlign verticalAlign = VerticalAlign::Middle;
  bool wrap = false;
  float lineSpacing = 1.0f;
  // When above 0, a text that does not fit its box (too wide, or too tall when wrapped) is
  // drawn smaller, at the largest size that fits, but never below this size.
  float minFontSize = 0.0f;
  // Legibility over busy or pale backgrounds: a drop shadow (drawn at `shadowOffset`,
  // reference units, y up) and an outline of `outlineWidth` reference units around every
  // glyph. Both are off while their colour is fully transparent.
  glm::vec4 shadowColor{0.0f};
  glm::vec2 shadowOffset{0.0f, -4.0f};
  glm::vec4 outlineColor{0.0f};
  float outlineWidth = 0.0f;

  void SetText(std::string value) { text = std::move(value); }
  const std::string& GetText() const { return text; }

  // The font chain used for shaping: the chosen font, then the fallbacks.
  std::vector<FontPtr> FontChain() const;
  // Width of the text on one line, in reference units (for sizing controls).
  float PreferredWidth() const;
  // The size the text is drawn at in a box of that size (reference units): fontSize, or
  // smaller down to minFontSize when it does not fit at fontSize.
  float FittedFontSize(float boxWidth, float boxHeight) const;
  // Whether the text fits a box of that size at `size`.
  bool FitsAt(float size, float boxWidth, float boxHeight) const;

  void Populate(UiMesh& mesh, const GraphicContext& context) override;

  // Layout of the last draw, in raster pixels (see TextLayout.h), and the raster scale
  // (pixels per local unit) it was made for. Input fields put their caret with it.
  const TextLayoutResult& LastLayout() const { return cache.layout; }
  float LastRasterScale() const { return cache.scale; }

 private:
  struct Cache {
    std::string text;
    const Font* font = nullptr;
    int pixelSize = 0;
    float boxWidth = -1, boxHeight = -1;
    HorizontalAlign h{};
    VerticalAlign v{};
    bool wrap = false;
    float lineSpacing = 0;
    float scale = 1;
    TextLayoutResult layout;
  };
  Cache cache;
  // The last fitted size and what it was found for.
  struct FitCache {
    std::string text;
    const Font* font = nullptr;
    float fontSize = -1, minFontSize = -1, boxWidth = -1, boxHeight = -1, lineSpacing = -1;
    bool wrap = false;
    float fitted = 0;
  };
  mutable FitCache fit;
};

using Label = Text;

}  // namespace Engine::UI
