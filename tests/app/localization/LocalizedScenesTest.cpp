// Every scene in every shipped language: each visible text is a word of that language (or a
// number), every text fits its box, and the pages a player reads most are drawn offscreen in
// the languages with their own scripts (written to $RINGFALL_SCREENSHOT_DIR, else a temporary
// folder) for a person to look at.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/SceneCatalog.h"
#include "app/scenes/LanguageService.h"
#include "app/scenes/LanguageSetting.h"
#include "economy/MyGameControllerScript.h"
#include "gameplay/SettingsWindow.h"
#include "gameplay/UIController.h"
#include "platform/render/RenderSystem.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Random.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/TextShaper.h"
#include "platform/ui/UiFactory.h"
#include "services/GameSettingsPrefs.h"
#include "services/Multilanguage.h"
#include "tests/support/OffscreenWindow.h"
#include "tests/support/ScopedPreferenceStore.h"

using Corvane::Multilanguage;
using Corvane::ProjectLanguages;

namespace {

constexpr double FRAME = 1.0 / 60.0;
constexpr int WIDTH = 540, HEIGHT = 960;
// The scenes a player sees (the demo scene is a designer's tool).
const char* const PLAYER_SCENES[] = {"Init", "StartScene", "NoConnectionScene", "Game"};

std::string PathOf(const Engine::GameObject& object) {
  std::string path = object.Name();
  for (Engine::Transform* up = object.transform().Parent(); up; up = up->Parent())
    path = up->gameObject().Name() + "/" + path;
  return path;
}

// Digits with the signs that go with numbers ("+250", "x3", "1 / 30", "00:30", "-", "!"), and
// the marks of controls (a drop-down's arrow).
bool IsNumberLike(std::string_view text) {
  static const std::u32string_view SIGNS = U" +-x×/:.,%!?★▼$€₹()#";
  for (const Engine::UI::CodePoint& c : Engine::UI::DecodeUtf8(text)) {
    if (c.value >= '0' && c.value <= '9') continue;
    if (SIGNS.find(static_cast<char32_t>(c.value)) == std::u32string_view::npos) return false;
  }
  return true;
}

// A number, or an amount of money as the cash-out shows it ("$1", "Rs 50").
bool IsAmount(std::string_view text) {
  if (text.starts_with("Rs ")) text.remove_prefix(3);
  return !text.empty() && IsNumberLike(text);
}

// Whether `text` is `word` with each of its "{n}" places holding an amount.
bool MatchesFormat(std::string_view text, std::string_view word) {
  const std::size_t hole = word.find('{');
  if (hole == std::string_view::npos || hole + 2 >= word.size() || word[hole + 2] != '}') return text == word;
  if (text.substr(0, hole) != word.substr(0, hole)) return false;
  const std::string_view rest = word.substr(hole + 3);
  for (std::size_t end = hole + 1; end <= text.size(); ++end)
    if (IsAmount(text.substr(hole, end - hole)) && MatchesFormat(text.substr(end), rest)) return true;
  return false;
}

// A word of the table, or a word whose "{n}" places hold amounts, or an amount put before a word
// (a cash-out option: "$1  for 15000 coins").
bool IsWordOf(const std::string& text, const Multilanguage::WordTable& words) {
  for (const auto& [key, word] : words)
    if (word == text || (word.find('{') != std::string::npos && MatchesFormat(text, word))) return true;
  const std::size_t gap = text.find("  ");
  if (gap != std::string::npos && IsAmount(std::string_view(text).substr(0, gap)))
    return IsWordOf(text.substr(text.find_first_not_of(' ', gap)), words);
  return false;
}

// The language picker names every language in its own words.
bool IsOwnLanguageName(const std::string& text) {
  for (ProjectLanguages language : App::ShippedLanguages().ActiveLanguages())
    if (App::OwnLanguageName(language) == text) return true;
  return false;
}

// Lays out every rect of the canvas, shown or hidden, as the canvas would once shown.
void LayOutAll(Engine::Transform& parent, const Engine::UI::Rect& parentRect, const glm::mat4& toScreen) {
  for (Engine::Transform* child : parent.Children()) {
    auto* rect = child->gameObject().GetComponent<Engine::UI::RectTransform>();
    if (!rect) continue;
    rect->ApplyLayout(parentRect, toScreen);
    LayOutAll(*child, rect->LocalRect(), rect->LocalToScreen());
  }
}

class LocalizedScenes : public ::testing::Test {
 protected:
  void SetUp() override { Corvane::GameSettingsPrefs::Reload(); }
  void TearDown() override { Close(); }

  // A fresh run of the app whose stored language is `language`, in `scene`.
  void Open(ProjectLanguages language, const std::string& scene) {
    Close();
    store->DeleteAll();
    store->SetInt(Multilanguage::PREFS_KEY_NAME, static_cast<int>(language));
    Engine::Random::InitState(11);
    runtime = std::make_unique<Engine::Runtime>();
    runtime->SetScreenSize(WIDTH, HEIGHT);
    App::RegisterCatalogScenes(*runtime);
    if (withRenderer) Engine::RenderSystem::Install(*runtime, TestSupport::OffscreenWindow(WIDTH, HEIGHT), false);
    runtime->LoadSceneImmediately(scene);
    runtime->Advance(3, FRAME);
    ASSERT_EQ(Multilanguage::CurrentLanguage(), language);
  }
  void Close() {
    if (!runtime) return;
    runtime->Shutdown();
    runtime.reset();
  }
  std::vector<Engine::UI::Text*> Texts() const { return runtime->FindObjectsOfType<Engine::UI::Text>(true); }

  TestSupport::ScopedPreferenceStore store;
  std::unique_ptr<Engine::Runtime> runtime;
  bool withRenderer = false;
};

TEST_F(LocalizedScenes, EveryTextIsAWordOfTheLanguageOrANumber) {
  for (ProjectLanguages language : App::ShippedLanguages().ActiveLanguages()) {
    // The words the game shows: the language's, and English for a key it has no word for yet.
    Multilanguage::WordTable words = Multilanguage::GetWords(language);
    ASSERT_FALSE(words.empty()) << Corvane::LanguageName(language);
    words.merge(Multilanguage::GetWords(ProjectLanguages::English));
    for (const char* scene : PLAYER_SCENES) {
      Open(language, scene);
      for (Engine::UI::Text* text : Texts()) {
        const std::string& shown = text->GetText();
        if (shown.empty() || IsNumberLike(shown) || IsWordOf(shown, words) || IsOwnLanguageName(shown)) continue;
        ADD_FAILURE() << Corvane::LanguageName(language) << ", " << scene << ": " << PathOf(text->gameObject())
                      << " shows \"" << shown << "\", which is no word of the language: give it a word key";
      }
    }
  }
}

TEST_F(LocalizedScenes, EveryTextFitsItsBoxInEveryLanguage) {
  for (ProjectLanguages language : App::ShippedLanguages().ActiveLanguages()) {
    for (const char* scene : PLAYER_SCENES) {
      Open(language, scene);
      for (Engine::UI::Canvas* canvas : runtime->FindObjectsOfType<Engine::UI::Canvas>(true)) {
        canvas->Rebuild(WIDTH, HEIGHT);
        auto* root = canvas->gameObject().GetComponent<Engine::UI::RectTransform>();
        LayOutAll(canvas->transform(), root->LocalRect(), root->LocalToScreen());
      }
      for (Engine::UI::Text* text : Texts()) {
        if (text->GetText().empty()) continue;
        const Engine::UI::Rect& box = Engine::UI::RectOf(text)->LocalRect();
        if (box.width <= 0.0f) continue;
        // What is drawn: the text at the size it shrinks to (never below its floor).
        const float size = text->FittedFontSize(box.width, box.height);
        if (text->FitsAt(size, box.width, box.height)) continue;
        Engine::UI::TextLayoutSettings settings;
        settings.pixelSize = size;
        settings.boxWidth = box.width;
        settings.wrap = text->wrap;
        settings.lineSpacing = text->lineSpacing;
        const Engine::UI::TextLayoutResult layout = Engine::UI::LayoutText(text->GetText(), text->FontChain(), settings);
        float widest = 0.0f;
        for (float line : layout.lineWidths) widest = std::max(widest, line);
        ADD_FAILURE() << Corvane::LanguageName(language) << ", " << scene << ": " << PathOf(text->gameObject()) << " \""
                      << text->GetText() << "\" needs " << widest << " x " << layout.height << " at size " << size
                      << " in " << box.width << " x " << box.height;
      }
    }
  }
}

// ---- pages to look at ---------------------------------------------------------------------------

std::filesystem::path ShotDir() {
  const char* dir = std::getenv("RINGFALL_SCREENSHOT_DIR");
  std::filesystem::path path =
      dir && *dir ? std::filesystem::path(dir) : std::filesystem::temp_directory_path() / "ringfall-screenshots";
  std::filesystem::create_directories(path);
  return path;
}

TEST_F(LocalizedScenes, PagesInArabicHindiThaiAndRussianAreDrawn) {
  if (!TestSupport::OffscreenWindow(WIDTH, HEIGHT).IsOpen()) GTEST_SKIP() << "no offscreen GL context";
  withRenderer = true;
  struct Page {
    const char* name;
    std::function<void(Engine::Runtime&)> open;
  };
  auto hud = [](Engine::Runtime& r) { return r.FindObjectOfType<UIController>(true); };
  auto economy = [] { return MyGameControllerScript::instance.Get(); };
  const std::vector<Page> pages = {
      {"challenge", [&](Engine::Runtime&) { economy()->ChallengePage->SetActive(true); }},
      {"win", [&](Engine::Runtime& r) { hud(r)->winPanel->SetActive(true); }},
      {"shop", [&](Engine::Runtime&) { economy()->ShopPanelHolder->SetActive(true); }},
      {"settings", [&](Engine::Runtime& r) { r.FindObjectOfType<SettingsWindow>(true)->SetState(true); }},
  };
  using L = ProjectLanguages;
  for (L language : {L::Arabic, L::Hindi, L::Thai, L::Russian}) {
    for (const Page& page : pages) {
      Open(language, "Game");
      // Only this page over the game: those the economy opens at the start are closed.
      for (Engine::GameObject* shown : {economy()->ChallengePage, economy()->LoadingScreen, economy()->ShopPanelHolder})
        shown->SetActive(false);
      page.open(*runtime);
      runtime->Advance(20, FRAME);  // the pages' own entrances are over
      auto& window = TestSupport::OffscreenWindow(WIDTH, HEIGHT);
      Engine::RenderSystem::DrawFrame(*runtime, window.DrawableWidth(), window.DrawableHeight());
      const std::string file = std::string(Corvane::LanguageName(language)) + "-" + page.name + ".png";
      EXPECT_TRUE(window.Screenshot((ShotDir() / file).string())) << file;
    }
  }
}

}  // namespace
