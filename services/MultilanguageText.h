#pragma once
// The text components of the localization service: each sits on an object with a text
// element and fills it with the word of a key in the current language.
//
// - MultilanguageSmartText follows the language: it fills when enabled (if the language
//   changed since its last fill) and on every language change. With a `font` name it takes
//   that loaded font; a size override for the current language replaces the text's own size.
//   In a right-to-left language its left and right alignments are mirrored.
// - MultilanguageText fills once, on its first frame, and then removes itself.
// - MultilanguageTextProperties is for texts that code fills: InitWord(key).
// - MultilanguageRefresh reruns code that builds texts from words when the language changes.
//
// A key the word table does not hold leaves the text as it was (the service logs the key).

#include <functional>
#include <string>
#include <vector>

#include "platform/runtime/Component.h"
#include "platform/runtime/Event.h"
#include "platform/ui/TextLayout.h"
#include "services/MultilanguageSettings.h"

namespace Engine::UI {
class Text;
}

namespace Corvane {

struct MultilanguageFontSizeOverride {
  ProjectLanguages language = ProjectLanguages::English;
  float fontSize = 0.0f;
};

class MultilanguageSmartText : public Engine::Component {
 public:
  using TextProcessor = std::function<std::string(const std::string&)>;

  std::string key;
  std::string font;  // a font name of the service (empty: the text keeps its own)
  std::vector<MultilanguageFontSizeOverride> fontSizeOverrides;
  Engine::UI::Text* textComponent = nullptr;
  ProjectLanguages initedLanguage = ProjectLanguages::Unknown;
  float defaultFontSize = 0.0f;
  TextProcessor textProcessor;

  // Fills the text from `key` in the current language.
  void InitWord();

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  Engine::UI::HorizontalAlign authoredAlign = Engine::UI::HorizontalAlign::Center;
  Engine::EventSubscription languageChanged;
};

class MultilanguageText : public Engine::Component {
 public:
  std::string key;
  std::string font;

  void Start() override;
};

class MultilanguageTextProperties : public Engine::Component {
 public:
  std::string font;
  std::vector<MultilanguageFontSizeOverride> fontSizeOverrides;
  Engine::UI::Text* textComponent = nullptr;
  bool inited = false;
  float defaultFontSize = 0.0f;

  // Fills the text from `key` in the current language, with the size override of that
  // language (the text element and its size are taken on first use).
  void InitWord(const std::string& key);
};

// A row laid out for left-to-right reading, mirrored while the language reads right to left:
// its children's places swap sides (anchors, pivot and position about the row's middle) and
// the alignment of its plain texts swaps too (smart texts mirror their own).
class MultilanguageRowMirror : public Engine::Component {
 public:
  void OnEnable() override;
  void OnDisable() override;
  void Apply();
  bool IsMirrored() const { return mirrored; }

 private:
  bool mirrored = false;
  Engine::EventSubscription languageChanged;
};

// Texts that code builds from words (a drop-down's options, a status word, a count with its
// word) do not follow a language change by themselves: this runs `refresh` again on every
// change while it is enabled, and when it is enabled after the language changed while it was
// off (a hidden page).
//
//   Corvane::MultilanguageRefresh::Attach(dropdown->gameObject(), [dropdown] { dropdown->options = Options(); });
class MultilanguageRefresh : public Engine::Component {
 public:
  std::function<void()> refresh;

  // Adds one to `object` that takes the current language as already shown.
  static MultilanguageRefresh* Attach(Engine::GameObject& object, std::function<void()> refresh);

  void OnEnable() override;
  void OnDisable() override;

 private:
  void Run();

  ProjectLanguages refreshedLanguage = ProjectLanguages::Unknown;
  Engine::EventSubscription languageChanged;
};

// The size of the first override for `language`, else `fallback`.
float FontSizeFor(const std::vector<MultilanguageFontSizeOverride>& overrides, ProjectLanguages language,
                  float fallback);
// Left and right swapped in a right-to-left language.
Engine::UI::HorizontalAlign MirroredAlign(Engine::UI::HorizontalAlign align, ProjectLanguages language);

}  // namespace Corvane
