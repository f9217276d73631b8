#pragma once
// The localization service: the display language, its word table, its audio clips and its
// fonts. Texts on screen get their words through the text components of MultilanguageText.h.
//
//   std::string title = Corvane::Multilanguage::GetWord("shop.title");
//   Corvane::Multilanguage::ChangeLanguage(Corvane::Multilanguage::ProjectLanguages::Arabic);
//
// Contracts:
// - The language is chosen when the service wakes: the stored choice ("settings.Language",
//   the language's number), else the device's language (linked: Belarusian reads Russian,
//   Catalan Spanish, Chinese simplified Chinese), else the settings' default; a choice that is
//   not active falls back to the default. Every choice is stored, so from the second run on
//   the stored language wins.
// - The service object survives scene loads; a second service (a scene built again) removes
//   its own object and the first one stays. Each runtime has its own.
// - Word files are the app's own resources: Content "Language/Text/<Language>.txt". The
//   first line is a header and is never read; every other non-empty line is "key=value", split
//   at the first "=", both kept verbatim. Lines end at CR, LF or CRLF.
// - Without a live service (a page built on its own in a test) GetWord answers from the
//   default language's word file, so such pages still show words, never keys.
// - OnLanguageChanged() is raised after a language has been loaded; handlers take no
//   arguments.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/Component.h"
#include "platform/runtime/Event.h"
#include "platform/runtime/SingleInstance.h"
#include "services/MultilanguageSettings.h"

namespace Engine {
namespace Audio {
class AudioClip;
}
namespace UI {
class Font;
}
}  // namespace Engine

namespace Corvane {

class Multilanguage : public Engine::Component {
 public:
  using ProjectLanguages = Corvane::ProjectLanguages;
  using OnLanguageChangedCallback = Engine::Event<>;
  using WordTable = std::map<std::string, std::string, std::less<>>;

  static constexpr const char* TEXT_PATH = "Language/Text/";
  static constexpr const char* AUDIO_PATH = "Language/Audio/";
  static constexpr const char* FONT_PATH = "Language/Fonts/";
  static constexpr const char* PREFS_KEY_NAME = "settings.Language";
  // Fonts loaded for every language (a file of this name in the language's font folder).
  static constexpr const char* REQUIRED_FONTS[] = {"default"};
  // The extensions tried, in order, for a text or font resource named without one.
  static constexpr const char* WORD_FILE_EXTENSION = ".txt";
  static constexpr const char* FONT_EXTENSIONS[] = {".ttf", ".otf"};

  static inline Engine::SingleInstance<Multilanguage> instance;

  // Authored: the shipped languages and the default.
  MultilanguageSettings multilanguageSettings;

  Multilanguage();

  // ---- static operations on the live service ----
  static ProjectLanguages CurrentLanguage();
  static void ChangeLanguage(ProjectLanguages language);
  // The word of `key` in the current language; "" for an empty key. A key the language has no
  // word for gives the default language's word (else "") and one log line per key and
  // language; a key no table holds leaves a text component's words as they were.
  static std::string GetWord(std::string_view key);
  // Every "{0}" of `word` replaced by `argument`.
  static std::string FormatWord(std::string word, const std::string& argument);
  // Every "{i}" of `word` replaced by arguments[i].
  static std::string FormatWord(std::string word, const std::vector<std::string>& arguments);
  // The word of `key` with its "{0}" replaced by `argument`.
  static std::string GetWord(std::string_view key, const std::string& argument) {
    return FormatWord(GetWord(key), argument);
  }
  // Whether the current language's table or the default language's holds `key`.
  static bool HasWord(std::string_view key);
  // The clip of that name in the current language's audio folder, else in the default
  // language's (a language need not voice every clip), else null.
  static std::shared_ptr<Engine::Audio::AudioClip> GetAudio(std::string_view key);
  // The loaded font of that name, or null.
  static std::shared_ptr<Engine::UI::Font> GetFont(std::string_view name);
  // "Language/Fonts/<language>/<name>", else the same name in the default language's folder.
  static std::shared_ptr<Engine::UI::Font> GetFont(std::string_view name, ProjectLanguages language);
  // A new table read from the language's word file (empty when there is none).
  static WordTable GetWords(ProjectLanguages language);
  // The live service's change event; a process-wide idle event without a live service.
  static OnLanguageChangedCallback& OnLanguageChanged();
  // Whether the current language is written right to left.
  static bool IsRightToLeft();

  // Reads a word file's text (see the contract above).
  static WordTable ParseWords(std::string_view text);

  // ---- instance operations ----
  void SetLanguage(ProjectLanguages language);
  void LoadResources(ProjectLanguages language);
  bool IsLanguageActive(ProjectLanguages language) const;
  ProjectLanguages Language() const { return currentLanguage; }
  const WordTable& LoadedWords() const { return loadedWords; }

  // Chooses and loads the language now, once (waking does it otherwise): the scene that
  // builds the service first calls it, so the texts built after it get their words as they
  // are made, hidden pages too.
  void Prepare();

  void Awake() override;
  void OnDestroy() override;

 private:
  // The word of a key the table lacks: logged once per key and language.
  void ReportMissing(std::string_view key);

  std::map<ProjectLanguages, ProjectLanguages> linkLanguages;
  ProjectLanguages currentLanguage = ProjectLanguages::Unknown;
  WordTable loadedWords;
  using AudioTable = std::map<std::string, std::shared_ptr<Engine::Audio::AudioClip>, std::less<>>;
  AudioTable loadedAudio;
  AudioTable defaultAudio;  // the default language's clips, while another language is loaded
  std::map<std::string, std::shared_ptr<Engine::UI::Font>, std::less<>> loadedFonts;
  std::vector<std::string> reportedMissing;
  OnLanguageChangedCallback onLanguageChanged;
  bool duplicate = false;
  bool prepared = false;
};

}  // namespace Corvane
