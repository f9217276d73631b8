// Our text path shapes as HarfBuzz's own reference tool does. Lines players read in Arabic, Hindi
// and Thai (taken from the word files) are shaped by TextShaper with the game's font chain; each
// run it makes is shaped again by `hb-shape` (Debian's libharfbuzz-bin) on the same font file,
// with the run's script and direction, the rest of the line as context and our language, and
// every glyph id, cluster, advance and offset must be the same.

#include <gtest/gtest.h>

#include <hb.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/runtime/Content.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextShaper.h"
#include "services/Multilanguage.h"

namespace {

using Corvane::Multilanguage;
using Corvane::ProjectLanguages;

struct ReferenceGlyph {
  uint32_t glyphId = 0;
  uint32_t cluster = 0;
  long advance = 0, offsetX = 0, offsetY = 0;
  bool operator==(const ReferenceGlyph&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ReferenceGlyph& g) {
  return out << g.glyphId << "=" << g.cluster << "@" << g.offsetX << "," << g.offsetY << "+" << g.advance;
}

// `text` as one word for the shell.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string TagName(uint32_t tag) {
  char name[5] = {};
  hb_tag_to_string(tag, name);
  return name;
}

// What hb-shape makes of `text` (font units, clusters as byte offsets into `text`).
std::vector<ReferenceGlyph> ShapeWithReference(const std::string& fontPath, const std::string& text,
                                               const std::string& before, const std::string& after, uint32_t script,
                                               bool rightToLeft, std::string& error) {
  const std::string command = std::string(HB_SHAPE_EXE) +
                              " --output-format=json --no-glyph-names --utf8-clusters --font-size=upem" +
                              " --script=" + TagName(script) + " --direction=" + (rightToLeft ? "rtl" : "ltr") +
                              " --language=" + Quoted(hb_language_to_string(hb_language_get_default())) +
                              " --text-before=" + Quoted(before) + " --text-after=" + Quoted(after) + " " +
                              Quoted(fontPath) + " " + Quoted(text) + " 2>/dev/null";  // its stderr echoes the context
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) {
    error = "hb-shape could not be started";
    return {};
  }
  std::string output;
  char buffer[4096];
  while (std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe.get())) output.append(buffer, read);
  const nlohmann::json glyphs = nlohmann::json::parse(output, nullptr, false);
  if (!glyphs.is_array()) {
    error = "hb-shape answered \"" + output + "\" to: " + command;
    return {};
  }
  std::vector<ReferenceGlyph> shaped;
  for (const nlohmann::json& g : glyphs)
    shaped.push_back({g.at("g").get<uint32_t>(), g.at("cl").get<uint32_t>(), g.at("ax").get<long>(),
                      g.at("dx").get<long>(), g.at("dy").get<long>()});
  return shaped;
}

TEST(ShapingReference, ArabicHindiAndThaiShapeAsHbShapeShapesThem) {
  ASSERT_TRUE(std::string(HB_SHAPE_EXE).size() > 0)
      << "hb-shape is missing: install libharfbuzz-bin (scripts/setup.sh installs scripts/packages.txt)";
  // Lines of every kind: a bold title, running text with digits and Latin inside, a button.
  const char* const KEYS[] = {"win.title",       "challenge.goal",      "toast.daily_limit", "settings.language",
                              "shop.free_coins", "offline.explanation", "game.level"};
  int runsCompared = 0;
  for (ProjectLanguages language : {ProjectLanguages::Arabic, ProjectLanguages::Hindi, ProjectLanguages::Thai}) {
    const Multilanguage::WordTable words = Multilanguage::GetWords(language);
    for (const char* face : {"default", "bold"}) {
      const std::string fontPath =
          Engine::Content::Path(std::string(Multilanguage::FONT_PATH) + std::string(Corvane::LanguageName(language)) +
                                "/" + face + ".ttf")
              .string();
      const Engine::UI::FontPtr primary = Engine::UI::Font::Load(fontPath);
      ASSERT_NE(primary, nullptr) << fontPath;
      // The chain a text of the game draws with: the language's font, then the fallbacks.
      std::vector<Engine::UI::FontPtr> chain{primary};
      for (const Engine::UI::FontPtr& fallback : Engine::UI::Font::FallbacksFor(primary.get()))
        chain.push_back(fallback);
      for (const char* key : KEYS) {
        ASSERT_TRUE(words.contains(key)) << key;
        const std::string& line = words.at(key);
        // At the size of one font unit per pixel, our advances are the font's own numbers.
        const Engine::UI::ShapedLine shaped =
            Engine::UI::TextShaper::ShapeLine(line, chain, static_cast<float>(primary->UnitsPerEm()));
        for (const Engine::UI::ShapedRun& run : shaped.runs) {
          ASSERT_NE(run.font, nullptr);
          // The built-in font is compiled in from Debian's DejaVu Sans file.
          const std::string runFont = run.font->Path() == Engine::UI::Font::BUILTIN_FONT_NAME
                                          ? std::string(Engine::UI::Font::DEFAULT_FONT_PATH)
                                          : run.font->Path();
          const float scale = static_cast<float>(run.font->UnitsPerEm()) / static_cast<float>(primary->UnitsPerEm());
          std::vector<ReferenceGlyph> ours;
          for (const Engine::UI::ShapedGlyph& g : run.glyphs)
            ours.push_back({g.glyphId, g.cluster - static_cast<uint32_t>(run.byteStart), std::lround(g.advance * scale),
                            std::lround(g.offsetX * scale), std::lround(g.offsetY * scale)});
          std::string error;
          const std::vector<ReferenceGlyph> reference =
              ShapeWithReference(runFont, line.substr(run.byteStart, run.byteLength), line.substr(0, run.byteStart),
                                 line.substr(run.byteStart + run.byteLength), run.script, run.rightToLeft, error);
          ASSERT_TRUE(error.empty()) << error;
          EXPECT_EQ(ours, reference) << Corvane::LanguageName(language) << " " << face << ", \"" << key
                                     << "\": the run \"" << line.substr(run.byteStart, run.byteLength) << "\" in "
                                     << runFont;
          ++runsCompared;
        }
      }
    }
  }
  EXPECT_GE(runsCompared, 3 * 2 * static_cast<int>(std::size(KEYS)));
}

}  // namespace
