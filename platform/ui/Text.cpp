/*
 * Turns a string into textured quads. Populate picks a font size that fits the rect, rounds it to
 * a whole raster size, lays the text out in raster pixels and maps the glyphs through local units
 * to the screen. Two caches avoid repeated shaping: one for the fitted size, one for the layout,
 * each compared with the inputs it was made from. Shadow and outline reuse the same layout with an
 * offset and another colour.
 */
#include "platform/ui/Text.h"

#include <algorithm>
#include <cmath>

#include "platform/render/Texture.h"
#include "platform/ui/GlyphAtlas.h"
#include "platform/ui/UiMesh.h"
#include "platform/ui/UiRenderer.h"

namespace Engine::UI {

std::vector<FontPtr> Text::FontChain() const {
  std::vector<FontPtr> chain;
  // The first entry is the chosen or default font and may be null when there is no default;
  // Populate tests it before drawing.
  chain.push_back(font ? font : Font::Default());
  for (const auto& f : Font::FallbacksFor(chain.front().get())) chain.push_back(f);
  return chain;
}

float Text::PreferredWidth() const {
  return TextShaper::ShapeLine(text, FontChain(), fontSize).width;
}

bool Text::FitsAt(float size, float boxWidth, float boxHeight) const {
  TextLayoutSettings settings;
  settings.pixelSize = size;
  settings.boxWidth = boxWidth;
  settings.boxHeight = boxHeight;
  settings.wrap = wrap;
  settings.lineSpacing = lineSpacing;
  const TextLayoutResult layout = LayoutText(text, FontChain(), settings);
  constexpr float SLACK = 0.5f;  // rounding of advances
  // This test matters for wrapped text as well: a single word wider than the box is not broken, so
  // its line can still be too wide.
  for (float line : layout.lineWidths)
    if (line > boxWidth + SLACK) return false;
  // Height counts only when wrapping; an unwrapped text may be taller than its box without being
  // shrunk.
  return !wrap || layout.height <= boxHeight + SLACK;
}

float Text::FittedFontSize(float boxWidth, float boxHeight) const {
  // Shrinking is off without a floor below fontSize, and there is nothing to fit for an empty text
  // or a box without width.
  if (minFontSize <= 0.0f || minFontSize >= fontSize || text.empty() || boxWidth <= 0.0f) return fontSize;
  const Font* primary = font ? font.get() : nullptr;
  if (fit.text == text && fit.font == primary && fit.fontSize == fontSize && fit.minFontSize == minFontSize &&
      fit.boxWidth == boxWidth && fit.boxHeight == boxHeight && fit.wrap == wrap && fit.lineSpacing == lineSpacing)
    return fit.fitted;
  float fitted = fontSize;
  if (!FitsAt(fontSize, boxWidth, boxHeight)) {
    // The largest size that fits, to a tenth of a unit; the floor when none does.
    float low = minFontSize, high = fontSize;
    // `high` is known not to fit; `low` fits or is the untested floor. From 48 down to 20 the gap
    // of 28 is halved nine times to about 0.05, and each step shapes the whole text, hence the
    // cache.
    while (high - low > 0.1f) {
      const float middle = (low + high) / 2;
      (FitsAt(middle, boxWidth, boxHeight) ? low : high) = middle;
    }
    fitted = low;
  }
  fit = {text, primary, fontSize, minFontSize, boxWidth, boxHeight, lineSpacing, wrap, fitted};
  return fitted;
}

void Text::Populate(UiMesh& mesh, const GraphicContext& context) {
  glm::vec4 finalColor = color * context.tint;
  // The face's alpha decides for the whole label: when it is transparent, shadow and outline are
  // not drawn either.
  if (text.empty() || finalColor.a <= 0.0f) return;
  auto chain = FontChain();
  if (!chain[0]) return;  // not even the default font: draw nothing

  float scale = std::max(context.pixelsPerUnit, 1e-3f);
  const float drawnSize = FittedFontSize(context.rect.width, context.rect.height);
  // Rounding and the 400 limit make the real scale differ from the canvas scale. Size 15 at scale
  // 1.5 is 22.5, rasterized at 23, so rasterScale is 23 / 15; using it for the box and the way
  // back keeps both consistent.
  int pixelSize = std::clamp(static_cast<int>(std::lround(drawnSize * scale)), 1, 400);
  // The layout is made at the raster size; positions go back to local units by 1/scale.
  float rasterScale = static_cast<float>(pixelSize) / std::max(drawnSize, 1e-3f);
  float boxWidth = context.rect.width * rasterScale;
  float boxHeight = context.rect.height * rasterScale;
  // Colours, shadow and outline are not compared because they do not move glyphs; a new field that
  // affects layout must be added here and stored below.
  if (cache.text != text || cache.font != chain[0].get() || cache.pixelSize != pixelSize ||
      cache.boxWidth != boxWidth || cache.boxHeight != boxHeight || cache.h != horizontalAlign ||
      cache.v != verticalAlign || cache.wrap != wrap || cache.lineSpacing != lineSpacing) {
    TextLayoutSettings settings;
    settings.pixelSize = static_cast<float>(pixelSize);
    settings.boxWidth = boxWidth;
    settings.boxHeight = boxHeight;
    settings.horizontal = horizontalAlign;
    settings.vertical = verticalAlign;
    settings.wrap = wrap;
    settings.lineSpacing = lineSpacing;
    cache.layout = LayoutText(text, chain, settings);
    cache.text = text;
    cache.font = chain[0].get();
    cache.pixelSize = pixelSize;
    cache.boxWidth = boxWidth;
    cache.boxHeight = boxHeight;
    cache.h = horizontalAlign;
    cache.v = verticalAlign;
    cache.wrap = wrap;
    cache.lineSpacing = lineSpacing;
  }
  cache.scale = rasterScale;

  GlyphAtlas& atlas = GlyphAtlas::Shared();
  Texture* texture = UiRenderer::AtlasTexture();
  mesh.SetTexture(texture);
  float inv = 1.0f / rasterScale;
  float size = static_cast<float>(atlas.Size());
  const glm::mat4& m = context.localToScreen;
  // One pass of every glyph, moved by `offset` local units, in `passColor`.
  auto drawPass = [&](glm::vec2 offset, glm::vec4 passColor) {
    for (const PlacedGlyph& g : cache.layout.glyphs) {
      const AtlasGlyph* a = atlas.Get(*g.font, g.glyphId, pixelSize);
      // Glyphs without a bitmap, such as spaces, need no quad; their advance is already in the
      // positions of the glyphs after them.
      if (!a || a->width == 0) continue;
      float x0 = g.x + a->bearingX, y1 = g.y + a->bearingY;
      float x1 = x0 + a->width, y0 = y1 - a->height;
      glm::vec2 l0(context.rect.x + x0 * inv + offset.x, context.rect.y + y0 * inv + offset.y);
      glm::vec2 l1(context.rect.x + x1 * inv + offset.x, context.rect.y + y1 * inv + offset.y);
      glm::vec2 s[4] = {glm::vec2(m * glm::vec4(l0.x, l0.y, 0, 1)), glm::vec2(m * glm::vec4(l1.x, l0.y, 0, 1)),
                        glm::vec2(m * glm::vec4(l1.x, l1.y, 0, 1)), glm::vec2(m * glm::vec4(l0.x, l1.y, 0, 1))};
      if (context.axisAligned) {
        // Whole-pixel placement keeps glyph bitmaps sharp (texel = pixel).
        glm::vec2 shift = glm::round(s[0]) - s[0];
        // All four corners move by the same amount, so the quad keeps its size.
        for (auto& p : s) p += shift;
      }
      // Atlas rows run downwards; texture v runs upwards from the bottom row.
      float u0 = a->x / size, u1 = (a->x + a->width) / size;
      // In an atlas of 1024, a glyph at row 0 and 32 high gets vTop = 1 and vBottom = 0.96875.
      float vTop = (size - a->y) / size, vBottom = (size - a->y - a->height) / size;
      mesh.AddQuad({s[0], {u0, vBottom}, passColor}, {s[1], {u1, vBottom}, passColor}, {s[2], {u1, vTop}, passColor},
                   {s[3], {u0, vTop}, passColor});
    }
  };

  // Back to front: shadow, outline, face. The outline is the glyphs stamped around a circle,
  // every pass over all glyphs so no outline covers a neighbour's face.
  glm::vec4 shadow = shadowColor * context.tint;
  // With no offset the shadow would lie exactly beneath the face, so the pass is skipped.
  if (shadow.a > 0.0f && shadowOffset != glm::vec2(0.0f)) drawPass(shadowOffset, shadow);
  glm::vec4 outline = outlineColor * context.tint;
  if (outline.a > 0.0f && outlineWidth > 0.0f) {
    constexpr int STAMPS = 12;
    for (int k = 0; k < STAMPS; ++k) {
      // Twelve stamps lie 30 degrees apart; with shadow and face a label can take 14 passes over
      // its glyphs.
      float angle = 6.28318530718f * static_cast<float>(k) / STAMPS;
      drawPass(glm::vec2(std::cos(angle), std::sin(angle)) * outlineWidth, outline);
    }
  }
  drawPass(glm::vec2(0.0f), finalColor);
}

}  // namespace Engine::UI
