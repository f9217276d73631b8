// Every scene in every shipped language: each word file holds exactly the English keys; each
// visible text, drop-down option and toast is a word of that language (or a number), also after
// the language changes in a running scene; every text fits its box; and the pages a player
// reads most are drawn offscreen in the languages with their own scripts (written to
// $RINGFALL_SCREENSHOT_DIR, else a temporary folder) for a person to look at.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/SceneCatalog.h"
#include "app/scenes/LanguageService.h"
#include "app/scenes/LanguageSetting.h"
#include "app/scenes/MomentSounds.h"
#include "economy/MyGameControllerScript.h"
#include "economy/MyPlayfabAPI.h"
#include "economy/MySoundController.h"
#include "gameplay/AudioController.h"
#include "gameplay/GameController.h"
#include "gameplay/SettingsWindow.h"
#include "gameplay/UIController.h"
#include "monetization/RedeemCurrencyScript.h"
#include "monetization/ShopScript.h"
#include "monetization/SkinSlotButtonScript.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/device/Toasts.h"
#include "platform/render/RenderSystem.h"
#include "platform/runtime/Content.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Random.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/TextShaper.h"
#include "platform/ui/UiFactory.h"
#include "services/GameSettingsPrefs.h"
#include "services/Multilanguage.h"
#include "shell/MyGameSystemController.h"
#include "shell/NoConnectionSceneScript.h"
#include "tests/support/OffscreenWindow.h"
#include "tests/support/ScopedPreferenceStore.h"
#include "tests/support/ScreenshotFixture.h"

using Corvane::Multilanguage;
using Corvane::ProjectLanguages;

namespace {

constexpr double FRAME = 1.0 / 60.0;
constexpr int WIDTH = 540, HEIGHT = 960;
// The scenes a player sees (the demo scene is a designer's tool).
const char* const PLAYER_SCENES[] = {"Init", "StartScene", "NoConnectionScene", "Game"};

std::string PathOf(const Engine::GameObject& object) {
  std::string path = object.Name();
  for (Engine::Transform* up = object.transform().Parent(); up; up = up->Parent()) path.insert(0, up->gameObject().Name() + "/");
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

// The "{n}" places of a word, in order.
std::vector<std::string> Placeholders(std::string_view word) {
  std::vector<std::string> places;
  for (std::size_t at = word.find('{'); at != std::string_view::npos; at = word.find('{', at + 1)) {
    const std::size_t end = word.find('}', at);
    if (end != std::string_view::npos) places.emplace_back(word.substr(at, end - at + 1));
  }
  std::sort(places.begin(), places.end());
  return places;
}

TEST(WordFiles, EveryLanguageHoldsExactlyTheEnglishKeysWithTheirPlaces) {
  Engine::LogCapture log(Engine::LogLevel::Warning);
  const Multilanguage::WordTable english = Multilanguage::GetWords(ProjectLanguages::English);
  ASSERT_TRUE(english.contains("game.level"));
  for (ProjectLanguages language : App::ShippedLanguages().ActiveLanguages()) {
    const std::string name(Corvane::LanguageName(language));
    const Multilanguage::WordTable words = Multilanguage::GetWords(language);
    for (const auto& [key, word] : english) {
      auto it = words.find(key);
      if (it == words.end()) {
        ADD_FAILURE() << name << " has no word for \"" << key << "\" (English: \"" << word << "\")";
        continue;
      }
      EXPECT_FALSE(it->second.empty() && !word.empty()) << name << ": \"" << key << "\" is empty";
      EXPECT_EQ(Placeholders(it->second), Placeholders(word))
          << name << ": \"" << key << "\" = \"" << it->second << "\" must hold the places of \"" << word << "\"";
    }
    for (const auto& [key, word] : words)
      if (!english.contains(key)) ADD_FAILURE() << name << " has \"" << key << "\", which English lacks";
  }
  // Every line of every file is a well-formed pair, and no key is repeated.
  for (const Engine::LogEntry& entry : log.Entries()) ADD_FAILURE() << entry.message;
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
    // A player past the first start has accepted the data-use page, which would cover the rest.
    if (returningPlayer) store->SetBool(MyGameSystemController::DATA_CONCENT_KEY, true);
    Engine::Toasts::Clear();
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

  // Every text (with `shownOnly`, those on screen), every option of a drop-down and every toast
  // since the scene opened: each must be a word of `language`, not of another one.
  void ExpectOnlyWordsOf(ProjectLanguages language, const std::string& scene, bool shownOnly = false) {
    const Multilanguage::WordTable words = Multilanguage::GetWords(language);
    ASSERT_FALSE(words.empty()) << Corvane::LanguageName(language);
    auto check = [&](const std::string& shown, const std::string& where) {
      if (shown.empty() || IsNumberLike(shown) || IsWordOf(shown, words) || IsOwnLanguageName(shown)) return;
      ADD_FAILURE() << Corvane::LanguageName(language) << ", " << scene << ": " << where << " shows \"" << shown
                    << "\", which is no word of the language: give it a word key";
    };
    for (Engine::UI::Text* text : Texts())
      if (!shownOnly || text->gameObject().ActiveInHierarchy()) check(text->GetText(), PathOf(text->gameObject()));
    for (Engine::UI::Dropdown* choice : runtime->FindObjectsOfType<Engine::UI::Dropdown>(true))
      if (!shownOnly || choice->gameObject().ActiveInHierarchy())
        for (const std::string& option : choice->options) check(option, PathOf(choice->gameObject()) + "'s option");
    for (const std::string& toast : Engine::Toasts::History()) check(toast, "a toast");
  }

  // What the scene says in toasts without a backend's answer: the reconnect button's, a skin
  // dearer than the balance, a shop video's coins that wait for the server.
  void ProvokeToasts(const std::string& scene) {
    if (scene == "NoConnectionScene") {
      runtime->FindObjectOfType<NoConnectionSceneScript>(true)->ReconnectButtonFunction();
    } else if (scene == "Game") {
      // A backend client that has not signed in: no coins yet, and credits wait for it.
      if (!MyPlayfabAPI::instance) Engine::GameObject::Create("MyPlayfabAPI")->AddComponent<MyPlayfabAPI>();
      for (SkinSlotButtonScript* slot : runtime->FindObjectsOfType<SkinSlotButtonScript>(true)) {
        if (!slot->skin || slot->Owned()) continue;
        slot->ButonClicked();
        slot->SkinUnlockButton->onClick.Invoke();
        slot->CloseInspectSkinScreen();
        break;
      }
      store->SetInt(ShopScript::SHOP_COIN_REWARD_KEY, 30);
      MyGameControllerScript::instance->isInShopRewardedAdButtonClicked = true;
      MyGameControllerScript::instance->RewardedAdFunction();
      runtime->Advance(static_cast<int>(MyGameControllerScript::COLLECT_SECONDS / FRAME) + 2, FRAME);
    } else {
      return;
    }
    runtime->Advance(1, FRAME);
    EXPECT_FALSE(Engine::Toasts::History().empty()) << scene << " said nothing to check";
  }

  TestSupport::ScopedPreferenceStore store;
  std::unique_ptr<Engine::Runtime> runtime;
  bool withRenderer = false;
  bool returningPlayer = false;
};

TEST_F(LocalizedScenes, EveryTextOptionAndToastIsAWordOfTheLanguageOrANumber) {
  for (ProjectLanguages language : App::ShippedLanguages().ActiveLanguages()) {
    for (const char* scene : PLAYER_SCENES) {
      Open(language, scene);
      ProvokeToasts(scene);
      ExpectOnlyWordsOf(language, scene);
    }
  }
}

TEST_F(LocalizedScenes, WhatIsShownFollowsALanguageChangeInTheRunningGame) {
  Open(ProjectLanguages::English, "Game");
  for (ProjectLanguages language : App::ShippedLanguages().ActiveLanguages()) {
    if (language == ProjectLanguages::English) continue;
    // Changed on the settings page while the game runs; then the pages that were hidden open.
    Multilanguage::ChangeLanguage(language);
    runtime->Advance(2, FRAME);
    ExpectOnlyWordsOf(language, "Game", true);
    for (RedeemCurrencyScript* cashOut : runtime->FindObjectsOfType<RedeemCurrencyScript>(true)) {
      cashOut->RedeemCurrencyPanelButton();
      runtime->Advance(2, FRAME);
      ExpectOnlyWordsOf(language, "Game, cash-out", true);
      cashOut->CloseRedeemCurrencyPanelButton();
    }
    MyGameControllerScript::instance->OpenShopPanelHolder();
    runtime->Advance(2, FRAME);
    ExpectOnlyWordsOf(language, "Game, shop", true);
    MyGameControllerScript::instance->CloseShopPanelHolder();
    // The level is won after the change (the next languages change it while the panel is up).
    if (language == ProjectLanguages::Spanish) {
      GameController::WinGame();
      runtime->Advance(static_cast<int>((GameController::RESULT_PANEL_DELAY + 2.0) / FRAME), FRAME);
    }
    ExpectOnlyWordsOf(language, "Game, won", true);
  }
}

TEST_F(LocalizedScenes, EveryTextFitsItsBoxInEveryLanguage) {
  for (ProjectLanguages language : App::ShippedLanguages().ActiveLanguages()) {
    for (const char* scene : PLAYER_SCENES) {
      Open(language, scene);
      // The settings page fills its switches' words once it is shown.
      if (auto* settings = runtime->FindObjectOfType<SettingsWindow>(true)) {
        settings->SetState(true);
        runtime->Advance(2, FRAME);
      }
      for (Engine::UI::Canvas* canvas : runtime->FindObjectsOfType<Engine::UI::Canvas>(true)) {
        canvas->Rebuild(WIDTH, HEIGHT);
        auto* root = canvas->gameObject().GetComponent<Engine::UI::RectTransform>();
        LayOutAll(canvas->transform(), root->LocalRect(), root->LocalToScreen());
      }
      // Where each text is drawn on the screen, for the texts shown beside each other.
      std::map<const Engine::Transform*, std::vector<std::pair<Engine::UI::Text*, Engine::UI::Rect>>> drawnByParent;
      for (Engine::UI::Text* text : Texts()) {
        if (text->GetText().empty()) continue;
        const Engine::UI::Rect& box = Engine::UI::RectOf(text)->LocalRect();
        if (box.width <= 0.0f) continue;
        // What is drawn: the text at the size it shrinks to (never below its floor).
        const float size = text->FittedFontSize(box.width, box.height);
        Engine::UI::TextLayoutSettings settings;
        settings.pixelSize = size;
        settings.boxWidth = box.width;
        settings.wrap = text->wrap;
        settings.lineSpacing = text->lineSpacing;
        const Engine::UI::TextLayoutResult layout = Engine::UI::LayoutText(text->GetText(), text->FontChain(), settings);
        float widest = 0.0f;
        for (float line : layout.lineWidths) widest = std::max(widest, line);
        if (!text->FitsAt(size, box.width, box.height)) {
          ADD_FAILURE() << Corvane::LanguageName(language) << ", " << scene << ": " << PathOf(text->gameObject())
                        << " \"" << text->GetText() << "\" needs " << widest << " x " << layout.height << " at size "
                        << size << " in " << box.width << " x " << box.height;
          continue;
        }
        Engine::UI::Rect drawn = box;
        drawn.width = widest;
        if (text->horizontalAlign == Engine::UI::HorizontalAlign::Right) drawn.x = box.x + box.width - widest;
        if (text->horizontalAlign == Engine::UI::HorizontalAlign::Center) drawn.x = box.x + (box.width - widest) / 2;
        drawn.height = layout.height;
        if (text->verticalAlign == Engine::UI::VerticalAlign::Top) drawn.y = box.y + box.height - layout.height;
        if (text->verticalAlign == Engine::UI::VerticalAlign::Middle)
          drawn.y = box.y + (box.height - layout.height) / 2;
        // On the screen (the rect is relative to its own pivot).
        const glm::mat4& toScreen = Engine::UI::RectOf(text)->LocalToScreen();
        const glm::vec4 low = toScreen * glm::vec4(drawn.x, drawn.y, 0.0f, 1.0f);
        const glm::vec4 high = toScreen * glm::vec4(drawn.x + drawn.width, drawn.y + drawn.height, 0.0f, 1.0f);
        const Engine::UI::Rect onScreen{std::min(low.x, high.x), std::min(low.y, high.y), std::abs(high.x - low.x),
                                        std::abs(high.y - low.y)};
        if (text->gameObject().ActiveSelf()) drawnByParent[text->transform().Parent()].push_back({text, onScreen});
      }
      // Two texts side by side on one line of a row or card never run into each other (a caption
      // and its value); texts stacked above each other may share the space between their lines.
      for (const auto& [parent, drawn] : drawnByParent)
        for (std::size_t i = 0; i < drawn.size(); ++i)
          for (std::size_t j = i + 1; j < drawn.size(); ++j) {
            const Engine::UI::Rect &a = drawn[i].second, &b = drawn[j].second;
            const bool sideBySide = std::abs(a.Center().y - b.Center().y) < 0.5f * std::min(a.height, b.height);
            if (!sideBySide || a.x + a.width <= b.x || b.x + b.width <= a.x) continue;
            ADD_FAILURE() << Corvane::LanguageName(language) << ", " << scene << ": \"" << drawn[i].first->GetText()
                          << "\" (" << PathOf(drawn[i].first->gameObject()) << ") runs into \""
                          << drawn[j].first->GetText() << "\" (" << PathOf(drawn[j].first->gameObject()) << ")";
          }
    }
  }
}

TEST_F(LocalizedScenes, TheFinishIsVoicedInEveryLanguageInItsOwnWords) {
  for (ProjectLanguages language : App::ShippedLanguages().ActiveLanguages()) {
    const std::string name(Corvane::LanguageName(language));
    // The language's own recording, not the default language's standing in for it.
    const auto own = Engine::Audio::AudioClip::Load(
        Engine::Content::Path(std::string(Multilanguage::AUDIO_PATH) + name + "/" + MomentSounds::WIN_VOICE + ".wav")
            .string());
    ASSERT_TRUE(own->IsLoaded()) << name << " has no voice for the finish";
    Open(language, "Game");
    for (bool muted : {true, false}) {
      MySoundController::SetGameSoundStatus(muted);
      MomentSounds::PlayVoice(MomentSounds::WIN_VOICE);
      const Engine::Audio::AudioSource* voice = nullptr;
      for (const Engine::Audio::AudioSource* source : Corvane::AudioController::instance->ActiveSounds())
        if (source->Clip() && source->Clip()->Name() == MomentSounds::WIN_VOICE) voice = source;
      if (muted) {
        EXPECT_EQ(voice, nullptr) << name;
      } else {
        ASSERT_NE(voice, nullptr) << name;
        EXPECT_EQ(voice->Clip()->Frames(), own->Frames()) << name;
      }
    }
  }
}

// ---- pages to look at ---------------------------------------------------------------------------

std::filesystem::path ShotDir() { return TestSupport::ScreenshotDir("ringfall-screenshots"); }

TEST_F(LocalizedScenes, PagesInArabicHindiThaiAndRussianAreDrawn) {
  if (!TestSupport::OffscreenWindow(WIDTH, HEIGHT).IsOpen()) GTEST_SKIP() << "no offscreen GL context";
  withRenderer = true;
  returningPlayer = true;
  struct Page {
    const char* name;
    std::function<void(Engine::Runtime&)> open;
    double settleSeconds;  // until the page's own entrances are over
  };
  auto economy = [] { return MyGameControllerScript::instance.Get(); };
  const std::vector<Page> pages = {
      {"challenge", [&](Engine::Runtime&) { economy()->ChallengePage->SetActive(true); }, 0.35},
      // A won level, as the game ends it: the play's interface gives way to the panel, whose
      // reward is then decided.
      {"win", [&](Engine::Runtime&) { GameController::WinGame(); }, GameController::RESULT_PANEL_DELAY + 2.0},
      {"shop", [&](Engine::Runtime&) { economy()->ShopPanelHolder->SetActive(true); }, 0.35},
      {"settings", [&](Engine::Runtime& r) { r.FindObjectOfType<SettingsWindow>(true)->SetState(true); }, 0.35},
  };
  using L = ProjectLanguages;
  for (L language : {L::Arabic, L::Hindi, L::Thai, L::Russian}) {
    for (const Page& page : pages) {
      Open(language, "Game");
      // Only this page over the game: those the economy opens at the start are closed.
      for (Engine::GameObject* shown : {economy()->ChallengePage, economy()->LoadingScreen, economy()->ShopPanelHolder})
        shown->SetActive(false);
      page.open(*runtime);
      runtime->Advance(static_cast<int>(page.settleSeconds / FRAME), FRAME);
      auto& window = TestSupport::OffscreenWindow(WIDTH, HEIGHT);
      Engine::RenderSystem::DrawFrame(*runtime, window.DrawableWidth(), window.DrawableHeight());
      const std::string file = std::string(Corvane::LanguageName(language)) + "-" + page.name + ".png";
      EXPECT_TRUE(window.Screenshot((ShotDir() / file).string())) << file;
    }
  }
}

}  // namespace
