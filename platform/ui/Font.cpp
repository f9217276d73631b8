#include "platform/ui/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ot.h>
#include <hb.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string_view>

#include "platform/runtime/Content.h"
#include "platform/runtime/Log.h"

// The bytes of DejaVuSans.ttf, generated at build time (cmake/EmbedFile.cmake).
extern const unsigned char RingfallBuiltinFont[];
extern const std::size_t RingfallBuiltinFontSize;

namespace Engine::UI {
namespace {

// One FreeType library for the process: faces are shared by every runtime through the cache.
FT_Library Library() {
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) {
      Log::Error("[Font] FreeType could not start; no text will be drawn");
      return static_cast<FT_Library>(nullptr);
    }
    return lib;
  }();
  return library;
}

// Cache of loaded fonts by path, kept for the whole run (glyph atlas entries are keyed by
// font address, so a font must never be freed and its address reused). Failed paths are
// remembered so their error is logged once.
std::map<std::string, std::shared_ptr<Font>>& Cache() {
  static std::map<std::string, std::shared_ptr<Font>> cache;
  return cache;
}
std::set<std::string>& FailedPaths() {
  static std::set<std::string> failed;
  return failed;
}

// Where the font paths below point unless RINGFALL_FONT_DIR names a stand-in folder.
constexpr std::string_view SYSTEM_FONT_ROOT = "/usr/share/fonts/truetype";

std::string SystemFontPath(std::string_view path) {
  const char* root = std::getenv("RINGFALL_FONT_DIR");
  if (!root || !*root || !path.starts_with(SYSTEM_FONT_ROOT)) return std::string(path);
  return std::string(root) + std::string(path.substr(SYSTEM_FONT_ROOT.size()));
}

// The game's own script faces (content/Language/Fonts, cut from Debian's Noto fonts by
// scripts/subset-fonts.sh), regular and bold: "<script folder>/<face>.ttf".
const char* const CONTENT_SCRIPT_FOLDERS[] = {"Language/Fonts/Arabic/", "Language/Fonts/Hindi/",
                                              "Language/Fonts/Thai/"};

// The same scripts where the system has them (fonts-noto-core), for content folders without them.
const char* const FALLBACK_PATHS[] = {
    "/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf",
    "/usr/share/fonts/truetype/noto/NotoNaskhArabic-Regular.ttf",
    "/usr/share/fonts/truetype/noto/NotoSansDevanagari-Regular.ttf",
    "/usr/share/fonts/truetype/noto/NotoSansThai-Regular.ttf",
    "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
};

bool IsBold(FT_FaceRec_* face) { return face && (face->style_flags & FT_STYLE_FLAG_BOLD) != 0; }

}  // namespace

Font::~Font() {
  if (hbFont) hb_font_destroy(hbFont);
  if (face) FT_Done_Face(face);
}

std::shared_ptr<Font> Font::Load(const std::string& path) {
  auto& cache = Cache();
  if (auto it = cache.find(path); it != cache.end()) {
    return it->second;
  }
  if (FailedPaths().count(path)) return nullptr;

  FT_Library library = Library();
  FT_Face face = nullptr;
  FT_Error error = library ? FT_New_Face(library, path.c_str(), 0, &face) : 1;
  if (error != 0 || !face || !FT_IS_SCALABLE(face)) {
    if (face) FT_Done_Face(face);
    FailedPaths().insert(path);
    Log::Warning("[Font] Cannot load font file '" + path +
                 "' (missing or not a scalable font); falling back to the default font");
    return nullptr;
  }
  hb_blob_t* blob = hb_blob_create_from_file_or_fail(path.c_str());
  if (!blob) {
    FT_Done_Face(face);
    FailedPaths().insert(path);
    Log::Warning("[Font] Cannot read font file '" + path + "'; falling back to the default font");
    return nullptr;
  }
  std::shared_ptr<Font> font = Make(path, face, blob);
  cache[path] = font;
  return font;
}

std::shared_ptr<Font> Font::Make(std::string path, FT_FaceRec_* face, hb_blob_t* blob) {
  hb_face_t* hbFace = hb_face_create(blob, 0);
  hb_blob_destroy(blob);
  hb_font_t* hbFont = hb_font_create(hbFace);
  hb_face_destroy(hbFace);
  hb_ot_font_set_funcs(hbFont);

  std::shared_ptr<Font> font(new Font());
  font->path = std::move(path);
  font->face = face;
  font->hbFont = hbFont;
  font->unitsPerEm = face->units_per_EM > 0 ? face->units_per_EM : 1000;
  hb_font_set_scale(hbFont, font->unitsPerEm, font->unitsPerEm);
  font->ascender = face->ascender;
  font->descender = face->descender;
  font->lineHeight = face->height > 0 ? face->height : face->ascender - face->descender;
  return font;
}

std::shared_ptr<Font> Font::BuiltIn() {
  // Kept for the whole run; its bytes are static, so neither FreeType nor HarfBuzz copies them.
  static std::shared_ptr<Font> font = []() -> std::shared_ptr<Font> {
    FT_Library library = Library();
    FT_Face face = nullptr;
    if (!library || FT_New_Memory_Face(library, RingfallBuiltinFont, static_cast<FT_Long>(RingfallBuiltinFontSize), 0,
                                       &face) != 0) {
      Log::Error("[Font] The built-in font could not be opened; texts without a font file draw nothing");
      return nullptr;
    }
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(RingfallBuiltinFont),
                                     static_cast<unsigned>(RingfallBuiltinFontSize), HB_MEMORY_MODE_READONLY, nullptr,
                                     nullptr);
    return Make(BUILTIN_FONT_NAME, face, blob);
  }();
  return font;
}

std::shared_ptr<Font> Font::LoadOrDefault(const std::string& path) {
  if (auto font = Load(path)) return font;
  return Default();
}

std::shared_ptr<Font> Font::Default() {
  // Kept alive for the whole run: every text falls back to it.
  static std::shared_ptr<Font> font = [] {
    auto regular = Load(SystemFontPath(DEFAULT_FONT_PATH));
    if (regular) return regular;
    Log::Warning("[Font] The default font is missing; texts use the built-in font");
    return BuiltIn();
  }();
  return font;
}

std::shared_ptr<Font> Font::DefaultBold() {
  static std::shared_ptr<Font> font = [] {
    auto bold = Load(SystemFontPath(DEFAULT_BOLD_FONT_PATH));
    return bold ? bold : Default();
  }();
  return font;
}

const std::vector<std::shared_ptr<Font>>& Font::Fallbacks(bool bold) {
  // One list per weight for the process, like the font cache it draws from.
  static const std::vector<std::shared_ptr<Font>> regular = MakeFallbacks(false);
  static const std::vector<std::shared_ptr<Font>> heavy = MakeFallbacks(true);
  return bold ? heavy : regular;
}

const std::vector<std::shared_ptr<Font>>& Font::FallbacksFor(const Font* primary) {
  return Fallbacks(primary && IsBold(primary->face));
}

std::vector<std::shared_ptr<Font>> Font::MakeFallbacks(bool bold) {
  std::vector<std::shared_ptr<Font>> list;
  FT_Library library = Library();
  // Probe quietly: an absent optional face is not an error worth a warning.
  auto addIfPresent = [&](const std::string& path) {
    FT_Face probe = nullptr;
    if (!library || FT_New_Face(library, path.c_str(), 0, &probe) != 0) {
      Log::Debug(std::string("[Font] Optional fallback font not installed: ") + path);
      return;
    }
    FT_Done_Face(probe);
    if (auto font = Load(path)) list.push_back(font);
  };
  for (const char* folder : CONTENT_SCRIPT_FOLDERS) {
    const std::string face = std::string(folder) + (bold ? "bold.ttf" : "default.ttf");
    addIfPresent(Content::Path(face).string());
  }
  for (const char* systemPath : FALLBACK_PATHS) addIfPresent(SystemFontPath(systemPath));
  if (auto builtIn = BuiltIn()) list.push_back(builtIn);
  return list;
}

bool Font::HasGlyph(uint32_t codepoint) const {
  hb_codepoint_t glyph = 0;
  return hb_font_get_nominal_glyph(hbFont, codepoint, &glyph) != 0 && glyph != 0;
}

void Font::SelectPixelSize(int pixelSize) const {
  if (pixelSize == selectedPixelSize) return;
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize));
  selectedPixelSize = pixelSize;
}

}  // namespace Engine::UI
