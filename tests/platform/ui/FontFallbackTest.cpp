// Text with no font file to read: every font path points into a folder that does not exist,
// as on a machine without the font packages or with damaged files. Its own executable, so the
// fonts are hidden before the first one is looked up.

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "platform/render/Window.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Font.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextShaper.h"
#include "platform/ui/UiMesh.h"

using namespace Engine;
using namespace Engine::UI;

namespace {

const bool fontsHidden = [] {
  setenv("RINGFALL_FONT_DIR", "/nonexistent/ringfall-no-fonts", 1);
  return true;
}();

bool OpenContext() {
  static Window* window = nullptr;  // lives for the process (and stays reachable)
  static bool open = [] {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    window = new Window();
    WindowSettings settings;
    settings.width = 64;
    settings.height = 64;
    settings.vsync = false;
    settings.headless = true;
    window->Open(settings);
    return window->IsOpen();
  }();
  return open;
}

}  // namespace

TEST(FontFallback, WithEveryFontFileMissingTheBuiltInFontDrawsTheTexts) {
  ASSERT_TRUE(fontsHidden);
  const FontPtr builtIn = Font::BuiltIn();
  ASSERT_NE(builtIn, nullptr);
  EXPECT_EQ(builtIn->Path(), Font::BUILTIN_FONT_NAME);
  EXPECT_EQ(Font::Default(), builtIn);
  EXPECT_EQ(Font::DefaultBold(), builtIn);
  ASSERT_FALSE(Font::Fallbacks().empty());
  EXPECT_EQ(Font::Fallbacks().back(), builtIn) << "the chain ends in the font that cannot go missing";

  // A font file that exists but is not a font falls back the same way.
  const std::filesystem::path broken = std::filesystem::temp_directory_path() / "ringfall-broken-font.ttf";
  { std::ofstream(broken, std::ios::binary) << "not a font"; }
  EXPECT_EQ(Font::LoadOrDefault(broken.string()), builtIn);
  std::filesystem::remove(broken);

  // What the HUD shows: digits, separators, letters, the coin label's currency.
  for (char32_t c : std::u32string_view(U"0123456789,.:xABCabc€")) EXPECT_TRUE(builtIn->HasGlyph(c)) << static_cast<int>(c);
  FT_FaceRec_* face = builtIn->Face();
  builtIn->SelectPixelSize(32);
  ASSERT_EQ(FT_Load_Char(face, '8', FT_LOAD_RENDER), 0);
  EXPECT_GT(face->glyph->bitmap.width * face->glyph->bitmap.rows, 100u) << "the glyph rasterizes";

  if (!OpenContext()) GTEST_SKIP() << "no offscreen GL context for the mesh part";
  Runtime runtime;
  for (bool bold : {false, true}) {
    SCOPED_TRACE(bold ? "bold label" : "plain label");
    GameObject* object = GameObject::Create("Coins");
    Text* text = object->AddComponent<Text>();
    text->text = "1,250";
    text->fontSize = 40;
    if (bold) text->font = Font::DefaultBold();
    GraphicContext context;
    context.rect = {0, 0, 300, 80};
    UiMesh mesh;
    text->Populate(mesh, context);
    EXPECT_EQ(mesh.Vertices().size(), 5u * 4u) << "one quad per glyph";
  }
  runtime.Shutdown();
}
