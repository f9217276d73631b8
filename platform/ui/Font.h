#pragma once
// A font face loaded from a TTF/OTF file: FreeType rasterizes its glyphs, HarfBuzz shapes
// text with it. Fonts are shared (std::shared_ptr) and cached per path.
//
// Loading never throws: a missing or unreadable file logs one line naming the file and the
// caller gets the default font instead (LoadOrDefault). The default fonts fall back to a font
// built into the executable (BuiltIn), and every fallback chain ends in it, so text always
// draws, even with every font file missing or unreadable.
//
// The font files are looked up where Debian installs them; RINGFALL_FONT_DIR names another
// folder that stands for /usr/share/fonts/truetype (a missing folder: no font files at all).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct FT_FaceRec_;
struct hb_font_t;
struct hb_blob_t;

namespace Engine::UI {

class Font {
 public:
  // Default faces (DejaVu Sans, from fonts-dejavu-core).
  static constexpr const char* DEFAULT_FONT_PATH = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  static constexpr const char* DEFAULT_BOLD_FONT_PATH =
      "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // The font at `path`, or null (with one log line per path) when it cannot be read.
  static std::shared_ptr<Font> Load(const std::string& path);
  // The font at `path`; if it cannot be read, the default font.
  static std::shared_ptr<Font> LoadOrDefault(const std::string& path);
  // DejaVu Sans (regular, bold) from its file, else the built-in font. Never null.
  static std::shared_ptr<Font> Default();
  static std::shared_ptr<Font> DefaultBold();
  // DejaVu Sans, compiled into the executable. Never null (unless FreeType cannot start).
  static std::shared_ptr<Font> BuiltIn();
  static constexpr const char* BUILTIN_FONT_NAME = "<built-in DejaVu Sans>";
  // Fonts tried, in order, for runs the chosen font has no glyphs for: the game's Arabic,
  // Devanagari and Thai faces (content "Language/Fonts/<Arabic|Hindi|Thai>/", default.ttf or,
  // for bold text, bold.ttf), the same scripts from fonts-noto-core where installed (missing
  // ones are skipped quietly), and last the built-in font.
  static const std::vector<std::shared_ptr<Font>>& Fallbacks(bool bold = false);
  // The fallbacks of the primary font's weight.
  static const std::vector<std::shared_ptr<Font>>& FallbacksFor(const Font* primary);

  const std::string& Path() const { return path; }
  bool HasGlyph(uint32_t codepoint) const;
  int UnitsPerEm() const { return unitsPerEm; }
  // Vertical metrics in pixels for a font size in pixels (ascender > 0, descender < 0).
  float Ascender(float pixelSize) const { return ascender * pixelSize / unitsPerEm; }
  float Descender(float pixelSize) const { return descender * pixelSize / unitsPerEm; }
  float LineHeight(float pixelSize) const { return lineHeight * pixelSize / unitsPerEm; }

  // HarfBuzz font whose scale is the em size in font units (positions come out in units).
  hb_font_t* HbFont() const { return hbFont; }
  FT_FaceRec_* Face() const { return face; }
  // Sets the FreeType face's pixel size if it differs from the last one set.
  void SelectPixelSize(int pixelSize) const;

 private:
  Font() = default;
  // Wraps a FreeType face and the HarfBuzz blob of the same bytes.
  static std::shared_ptr<Font> Make(std::string path, FT_FaceRec_* face, hb_blob_t* blob);
  static std::vector<std::shared_ptr<Font>> MakeFallbacks(bool bold);
  std::string path;
  FT_FaceRec_* face = nullptr;
  hb_font_t* hbFont = nullptr;
  int unitsPerEm = 1000;
  int ascender = 800;
  int descender = -200;
  int lineHeight = 1000;
  mutable int selectedPixelSize = 0;
};

using FontPtr = std::shared_ptr<Font>;

}  // namespace Engine::UI
