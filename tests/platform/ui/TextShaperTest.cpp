// Shaping and layout on the glyph-id level: fallback fonts per run, Arabic joined forms in
// right-to-left order, Devanagari and Thai shaped by their own faces, the glyph atlas.
#include <gtest/gtest.h>
#include <hb.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/runtime/Log.h"
#include "platform/ui/Font.h"
#include "platform/ui/GlyphAtlas.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/TextShaper.h"

using namespace Engine::UI;

namespace {

std::vector<FontPtr> DefaultChain() {
  std::vector<FontPtr> chain{Font::Default()};
  for (auto& f : Font::Fallbacks()) chain.push_back(f);
  return chain;
}

uint32_t NominalGlyph(const Font& font, uint32_t cp) {
  hb_codepoint_t g = 0;
  hb_font_get_nominal_glyph(font.HbFont(), cp, &g);
  return g;
}

}  // namespace

TEST(Font, MissingFileLogsOnceNamingItAndFallsBackToDefault) {
  Engine::LogCapture capture;
  auto font = Font::LoadOrDefault("/nonexistent/dir/Nope.ttf");
  ASSERT_TRUE(font);
  EXPECT_EQ(font->Path(), Font::DEFAULT_FONT_PATH);
  Font::LoadOrDefault("/nonexistent/dir/Nope.ttf");
  EXPECT_EQ(capture.Count("/nonexistent/dir/Nope.ttf"), 1);
}

TEST(Font, NonFontFileIsRejected) {
  Engine::LogCapture capture;
  EXPECT_EQ(Font::Load("/etc/hostname"), nullptr);
  EXPECT_TRUE(capture.Contains("/etc/hostname"));
}

TEST(TextShaper, EmptyChainShapesNothing) {
  auto line = TextShaper::ShapeLine("Hello", {nullptr}, 32);
  EXPECT_EQ(line.GlyphCount(), 0u);
}

TEST(TextShaper, LatinIsOneLeftToRightRunInTheDefaultFont) {
  auto line = TextShaper::ShapeLine("Hello, world", DefaultChain(), 32);
  ASSERT_EQ(line.runs.size(), 1u);
  EXPECT_FALSE(line.rightToLeft);
  EXPECT_EQ(line.runs[0].font, Font::Default().get());
  ASSERT_EQ(line.GlyphCount(), 12u);
  for (size_t i = 1; i < line.runs[0].glyphs.size(); ++i)
    EXPECT_GT(line.runs[0].glyphs[i].cluster, line.runs[0].glyphs[i - 1].cluster);
  EXPECT_GT(line.width, 100.0f);
  EXPECT_LT(line.width, 300.0f);
}

TEST(TextShaper, ArabicWordIsJoinedAndRightToLeft) {
  // "سلام": seen, lam, alef, meem. Shaped: initial seen, the lam-alef ligature, isolated meem.
  const std::string word = "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85";
  auto chain = DefaultChain();
  auto line = TextShaper::ShapeLine(word, chain, 32);
  ASSERT_EQ(line.runs.size(), 1u);
  const ShapedRun& run = line.runs[0];
  EXPECT_TRUE(line.rightToLeft);
  EXPECT_TRUE(run.rightToLeft);
  EXPECT_EQ(run.script, static_cast<uint32_t>(HB_SCRIPT_ARABIC));
  ASSERT_EQ(run.glyphs.size(), 3u);
  // Visual order: the leftmost glyph is the last letter (meem, byte 6), the rightmost the first.
  std::vector<uint32_t> clusters;
  clusters.reserve(run.glyphs.size());
  for (auto& g : run.glyphs) clusters.push_back(g.cluster);
  EXPECT_EQ(clusters, (std::vector<uint32_t>{6, 2, 0}));
  // Joined forms differ from the isolated (nominal) glyphs.
  EXPECT_NE(run.glyphs[2].glyphId, NominalGlyph(*run.font, 0x0633));
  EXPECT_NE(run.glyphs[1].glyphId, NominalGlyph(*run.font, 0x0644));
  EXPECT_NE(run.glyphs[1].glyphId, NominalGlyph(*run.font, 0x0627));
  // Meem after a non-joining lam-alef stands alone.
  EXPECT_EQ(run.glyphs[0].glyphId, NominalGlyph(*run.font, 0x0645));
}

TEST(TextShaper, ArabicWithDigitsKeepsTheNumberLeftToRight) {
  // "رقم 12": the digits read 1 then 2 from left to right, left of the Arabic word.
  auto line = TextShaper::ShapeLine("\xD8\xB1\xD9\x82\xD9\x85 12", DefaultChain(), 32);
  ASSERT_GE(line.runs.size(), 2u);
  EXPECT_TRUE(line.rightToLeft);
  const ShapedRun& first = line.runs.front();
  EXPECT_FALSE(first.rightToLeft);
  ASSERT_EQ(first.glyphs.size(), 2u);
  EXPECT_LT(first.glyphs[0].cluster, first.glyphs[1].cluster);
}

TEST(TextShaper, ArabicKeepsANumberWithItsSeparatorsInOneLeftToRightRun) {
  // "حتى 2,499 عملة" and "12:30": a separator between digits belongs to the number, so the
  // number is not split into "499,2".
  for (const char* number : {"2,499", "12:30", "1.5"}) {
    SCOPED_TRACE(number);
    const std::string text = std::string("\xD8\xAD\xD8\xAA\xD9\x89 ") + number + " \xD8\xB9\xD9\x85\xD9\x84\xD8\xA9";
    auto line = TextShaper::ShapeLine(text, DefaultChain(), 32);
    EXPECT_TRUE(line.rightToLeft);
    std::vector<const ShapedRun*> ltr;
    for (const ShapedRun& run : line.runs)
      if (!run.rightToLeft) ltr.push_back(&run);
    ASSERT_EQ(ltr.size(), 1u);
    ASSERT_EQ(ltr[0]->glyphs.size(), std::strlen(number));
    for (std::size_t i = 1; i < ltr[0]->glyphs.size(); ++i)
      EXPECT_LT(ltr[0]->glyphs[i - 1].cluster, ltr[0]->glyphs[i].cluster);
  }
}

struct ScriptCase {
  const char* name;
  const char* text;
  hb_script_t script;
  const char* fontFile;  // part of the expected fallback file's path (the game's own script faces)
};

class ComplexScript : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ComplexScript, UsesACoveringFallbackFontAndShapes) {
  const auto& c = GetParam();
  auto line = TextShaper::ShapeLine(c.text, DefaultChain(), 32);
  ASSERT_FALSE(line.runs.empty());
  const ShapedRun& run = line.runs[0];
  ASSERT_NE(run.font, nullptr);
  EXPECT_NE(run.font->Path().find(c.fontFile), std::string::npos) << run.font->Path();
  EXPECT_EQ(run.script, static_cast<uint32_t>(c.script));
  for (auto& g : run.glyphs) EXPECT_NE(g.glyphId, 0u) << "missing glyph in " << c.name;
  EXPECT_GT(line.width, 10.0f);
}

// Devanagari "नमस्ते" has a conjunct (स्त) so shaping gives fewer glyphs than code points;
// Thai "สวัสดี" has stacked vowel marks positioned over consonants.
INSTANTIATE_TEST_SUITE_P(
    Scripts, ComplexScript,
    ::testing::Values(ScriptCase{"Devanagari", "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87",
                                 HB_SCRIPT_DEVANAGARI, "Language/Fonts/Hindi/"},
                      ScriptCase{"Thai", "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5",
                                 HB_SCRIPT_THAI, "Language/Fonts/Thai/"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextShaper, DevanagariConjunctMergesCodePoints) {
  auto line = TextShaper::ShapeLine("\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87",
                                    DefaultChain(), 32);
  EXPECT_LT(line.GlyphCount(), 6u);  // 6 code points
}

TEST(TextShaper, MixedScriptsSplitIntoRunsWithTheirOwnFonts) {
  auto line = TextShaper::ShapeLine("Level \xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1 5", DefaultChain(), 32);
  ASSERT_GE(line.runs.size(), 2u);
  EXPECT_EQ(line.runs[0].font, Font::Default().get());
  EXPECT_NE(line.runs[1].font, Font::Default().get());
  // A neutral character the script's font lacks (the digit after Thai, a middle dot after
  // Devanagari) moves to a font that has it instead of showing a missing-glyph box.
  for (const auto& text : {std::string("Level \xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1 5"),
                           std::string("\xE0\xA4\xA8\xE0\xA4\xAE  \xC2\xB7  \xE0\xB8\xAA")}) {
    for (const auto& run : TextShaper::ShapeLine(text, DefaultChain(), 32).runs)
      for (const auto& glyph : run.glyphs) EXPECT_NE(glyph.glyphId, 0u) << text;
  }
}

TEST(TextShaper, MalformedUtf8DoesNotCrash) {
  auto line = TextShaper::ShapeLine(std::string("ok\xFF\xC3", 4), DefaultChain(), 20);
  EXPECT_GE(line.GlyphCount(), 2u);
  auto cps = DecodeUtf8(std::string("a\xE2\x82\xAC\xF0\x9F\x98\x80\xC0", 9));
  ASSERT_EQ(cps.size(), 4u);
  EXPECT_EQ(cps[1].value, 0x20ACu);
  EXPECT_EQ(cps[2].value, 0x1F600u);
  EXPECT_EQ(cps[3].value, 0xFFFDu);
}

struct AlignCase {
  HorizontalAlign h;
  VerticalAlign v;
  float expectLeftFraction;  // where the line starts, as a share of the free width
};

class LayoutAlign : public ::testing::TestWithParam<AlignCase> {};

TEST_P(LayoutAlign, PlacesTheLineInTheBox) {
  auto c = GetParam();
  TextLayoutSettings s;
  s.pixelSize = 40;
  s.boxWidth = 600;
  s.boxHeight = 200;
  s.horizontal = c.h;
  s.vertical = c.v;
  auto chain = DefaultChain();
  auto r = LayoutText("Score", chain, s);
  ASSERT_EQ(r.lineWidths.size(), 1u);
  float free = 600 - r.lineWidths[0];
  EXPECT_NEAR(r.glyphs.front().x, free * c.expectLeftFraction, 2.0f);
  float asc = chain[0]->Ascender(40);
  float desc = chain[0]->Descender(40);
  float baseline = r.glyphs.front().y;
  switch (c.v) {
    case VerticalAlign::Top: EXPECT_NEAR(baseline, 200 - asc, 0.5f); break;
    case VerticalAlign::Bottom: EXPECT_NEAR(baseline, -desc, 0.5f); break;
    case VerticalAlign::Middle: EXPECT_NEAR(baseline, (200 + asc - desc) / 2 - asc, 0.5f); break;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LayoutAlign,
                         ::testing::Values(AlignCase{HorizontalAlign::Left, VerticalAlign::Top, 0.0f},
                                           AlignCase{HorizontalAlign::Center, VerticalAlign::Middle, 0.5f},
                                           AlignCase{HorizontalAlign::Right, VerticalAlign::Bottom, 1.0f}));

TEST(TextLayout, WrapsAtSpacesAndHonoursLineFeeds) {
  TextLayoutSettings s;
  s.pixelSize = 30;
  s.boxWidth = 200;
  s.boxHeight = 400;
  s.wrap = true;
  auto chain = DefaultChain();
  auto r = LayoutText("Tap and hold to drop the ball\nGood luck", chain, s);
  EXPECT_GE(r.lineWidths.size(), 4u);
  for (float w : r.lineWidths) EXPECT_LE(w, 200.0f);
  s.wrap = false;
  auto unwrapped = LayoutText("Tap and hold to drop the ball\nGood luck", chain, s);
  EXPECT_EQ(unwrapped.lineWidths.size(), 2u);
  EXPECT_GT(unwrapped.lineWidths[0], 200.0f);
}

TEST(GlyphAtlas, RasterizesOnceAndClearsWhenFull) {
  GlyphAtlas atlas(64);
  auto font = Font::Default();
  uint32_t glyph = NominalGlyph(*font, 'A');
  const AtlasGlyph* a = atlas.Get(*font, glyph, 24);
  ASSERT_NE(a, nullptr);
  EXPECT_GT(a->width, 5);
  EXPECT_GT(a->bearingY, 10);
  uint64_t version = atlas.Version();
  EXPECT_EQ(atlas.Get(*font, glyph, 24), a);
  EXPECT_EQ(atlas.Version(), version);
  // Some coverage landed in the alpha channel.
  int covered = 0;
  for (size_t i = 3; i < atlas.Pixels().size(); i += 4) covered += atlas.Pixels()[i] > 128;
  EXPECT_GT(covered, 20);
  // Big glyphs overflow a 64x64 atlas: it starts over instead of failing.
  uint64_t generation = atlas.Generation();
  for (char c = 'B'; c <= 'Z'; ++c) ASSERT_NE(atlas.Get(*font, NominalGlyph(*font, c), 24), nullptr);
  EXPECT_GT(atlas.Generation(), generation);
  EXPECT_EQ(atlas.Get(*font, glyph, 600), nullptr);  // larger than the whole atlas
}

// The font built into the executable is the very DejaVu Sans of the font package: same glyphs,
// same widths, so a player without the file sees the same texts.
TEST(BuiltInFont, IsTheDefaultFaceAndEndsEveryChain) {
  auto builtIn = Font::BuiltIn();
  ASSERT_NE(builtIn, nullptr);
  ASSERT_FALSE(Font::Fallbacks().empty());
  EXPECT_EQ(Font::Fallbacks().back(), builtIn);
  if (Font::Default() == builtIn) GTEST_SKIP() << "DejaVu Sans is not installed here";
  const float fromFile = TextShaper::ShapeLine("Score 1,250 x3", {Font::Default()}, 32.0f).width;
  const float fromBinary = TextShaper::ShapeLine("Score 1,250 x3", {builtIn}, 32.0f).width;
  EXPECT_GT(fromFile, 0.0f);
  EXPECT_FLOAT_EQ(fromBinary, fromFile);
  EXPECT_EQ(builtIn->UnitsPerEm(), Font::Default()->UnitsPerEm());
}
