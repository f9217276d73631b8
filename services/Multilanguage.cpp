/*
 * Chooses the game's language and serves its words, sounds and fonts from per-language content
 * files. Prepare settles the language from the stored choice, the device or the default, and hands
 * it to SetLanguage, which stores it, loads its resources and then raises the change event. The
 * static getters reach those resources through the one live instance and turn to the default
 * language where something is missing. With no live service, words still come from a default table
 * cached for the process, while sounds and fonts looked up by name alone are null.
 */
#include "services/Multilanguage.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/audio/AudioClip.h"
#include "platform/runtime/Content.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Log.h"
#include "platform/storage/PreferenceStore.h"
#include "platform/ui/Font.h"
#include "services/LangUtils.h"

namespace Corvane {
namespace {

std::filesystem::path WordFilePath(ProjectLanguages language) {
  return Engine::Content::Path(std::string(Multilanguage::TEXT_PATH) + std::string(LanguageName(language)) +
                               Multilanguage::WORD_FILE_EXTENSION);
}

// The font file of `name` in the language's folder, or "" when there is none.
std::string FontFile(std::string_view name, ProjectLanguages language) {
  // The extension is appended to the name rather than replacing part of it, so a name with a dot
  // in it stays whole. The first extension in FONT_EXTENSIONS that has a file wins.
  const std::filesystem::path base =
      Engine::Content::Path(std::string(Multilanguage::FONT_PATH) + std::string(LanguageName(language)) + "/" +
                            std::string(name));
  std::error_code error;
  for (const char* extension : Multilanguage::FONT_EXTENSIONS) {
    std::filesystem::path candidate = base;
    candidate += extension;
    if (std::filesystem::is_regular_file(candidate, error)) return candidate.string();
  }
  return "";
}

// Every clip of the language's audio folder (none when it has no folder).
std::vector<std::shared_ptr<Engine::Audio::AudioClip>> AudioClips(ProjectLanguages language) {
  const std::filesystem::path folder =
      Engine::Content::Path(std::string(Multilanguage::AUDIO_PATH) + std::string(LanguageName(language)));
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return {};
  return Engine::Audio::AudioClip::LoadFolder(folder.string());
}

// The default language's table: the words of pages built without a live service, and of keys
// a language has no word for yet. Read once per content folder for the process (the word files
// are read-only resources, the same for every runtime).
const Multilanguage::WordTable& DefaultWords() {
  // An empty table is cached as well, so a word file that appears later under the same root is not
  // noticed. The language is the default of a newly built settings object, not the live service's
  // setting.
  static std::map<std::filesystem::path, Multilanguage::WordTable> byRoot;
  const std::filesystem::path root = Engine::Content::Root();
  auto it = byRoot.find(root);
  if (it == byRoot.end())
    it = byRoot.emplace(root, Multilanguage::GetWords(MultilanguageSettings{}.defaultLanguage)).first;
  return it->second;
}

// The change event readers subscribe to when no service is live: never raised.
Multilanguage::OnLanguageChangedCallback& IdleEvent() {
  static Multilanguage::OnLanguageChangedCallback idle;  // one inert event for the process
  return idle;
}

}  // namespace

Multilanguage::Multilanguage()
    : linkLanguages{{ProjectLanguages::Belarusian, ProjectLanguages::Russian},
                    {ProjectLanguages::Catalan, ProjectLanguages::Spanish},
                    {ProjectLanguages::Chinese, ProjectLanguages::ChineseSimplified}} {}

// ---- waking ----------------------------------------------------------------------------------

void Multilanguage::Awake() {
  if (Multilanguage* live = instance.Get(); live && live != this) {
    // The service of an earlier scene stays; this copy (a scene built again) goes.
    duplicate = true;
    Engine::GameObject::Destroy(&gameObject());
    return;
  }
  Engine::GameObject::DontDestroyOnLoad(&gameObject());
  Prepare();
}

// Runs once, however often it is called. The instance is set before the language is chosen because
// loading fonts and the listeners of the change event look the service up through it.
void Multilanguage::Prepare() {
  if (prepared) return;
  prepared = true;
  instance.Set(this);
  ProjectLanguages language = ProjectLanguages::Unknown;
  bool stored = false;
  if (Engine::PreferenceStore::HasCurrent() && Engine::PreferenceStore::Current().HasKey(PREFS_KEY_NAME)) {
    // A stored number that stands for no language leaves stored false, so the device's language is
    // tried as on a first run.
    if (auto number = LanguageFromNumber(Engine::PreferenceStore::Current().GetInt(PREFS_KEY_NAME, -1))) {
      language = *number;
      stored = true;
    }
  }
  if (!stored) {
    language = LangUtils::GetSystemLanguage();
    // Links apply to the device's language only, and one step deep: a Belarusian device gets
    // Russian, while a stored choice is taken as it is.
    if (auto link = linkLanguages.find(language); link != linkLanguages.end()) language = link->second;
  }
  // This also catches a stored language that has since been switched off. The default must itself
  // be active, since SetLanguage ignores an inactive language and would load nothing.
  if (!IsLanguageActive(language)) language = multilanguageSettings.defaultLanguage;
  SetLanguage(language);
}

void Multilanguage::OnDestroy() {
  // A duplicate never became the instance, so it must not sign off in the place of the live
  // service.
  if (!duplicate) instance.Leave(this);
}

// ---- choosing and loading --------------------------------------------------------------------

void Multilanguage::SetLanguage(ProjectLanguages language) {
  if (!IsLanguageActive(language)) return;
  Engine::Log::Info("[Multilanguage]: Selected language - " + std::string(LanguageName(language)));
  // The enum's number is what gets stored, so renumbering the languages would change players'
  // saved choices. A language detected by Prepare is stored here too, and from then on it counts
  // as the choice.
  if (Engine::PreferenceStore::HasCurrent())
    Engine::PreferenceStore::Current().SetInt(PREFS_KEY_NAME, static_cast<int>(language));
  currentLanguage = language;
  LoadResources(language);
  // Raised last, so that listeners fetching their texts again already find the new tables.
  onLanguageChanged.Invoke();
}

void Multilanguage::LoadResources(ProjectLanguages language) {
  loadedWords = GetWords(language);
  // A key missing in the new language is worth a fresh warning, even if it was reported for the
  // previous one.
  reportedMissing.clear();
  Engine::Log::Info("[Multilanguage]: Loaded " + std::to_string(loadedWords.size()) + " words!");

  loadedAudio.clear();
  const std::vector<std::shared_ptr<Engine::Audio::AudioClip>> clips = AudioClips(language);
  Engine::Log::Info("[Multilanguage]: Loaded " + std::to_string(clips.size()) + " audio files!");
  for (const auto& clip : clips) loadedAudio[clip->Name()] = clip;
  defaultAudio.clear();
  // When the default language is the current one, its clips are already in loadedAudio and the
  // second table stays empty.
  if (language != multilanguageSettings.defaultLanguage)
    for (const auto& clip : AudioClips(multilanguageSettings.defaultLanguage)) defaultAudio[clip->Name()] = clip;

  loadedFonts.clear();
  for (const char* name : REQUIRED_FONTS) loadedFonts[name] = GetFont(name, language);
}

bool Multilanguage::IsLanguageActive(ProjectLanguages language) const {
  return multilanguageSettings.IsLanguageActive(language);
}

// ---- words -----------------------------------------------------------------------------------

Multilanguage::WordTable Multilanguage::ParseWords(std::string_view text) {
  WordTable words;
  bool header = true;
  std::size_t at = 0;
  while (at < text.size()) {
    // Either line-end character ends a piece. In "head\r\nplay=Go" the first piece ends at 4, the
    // second is empty at 5, and the third starts at 6.
    std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line.empty()) continue;  // the piece between a CR and its LF, and blank lines
    // The first line that is not blank is dropped whatever it holds, so a word placed there is
    // lost.
    if (header) {
      header = false;
      continue;
    }
    // Only the first "=" splits: "a=b=c" gives the key "a" and the word "b=c". Spaces around it
    // are kept as part of the key or word.
    const std::size_t split = line.find('=');
    if (split == std::string_view::npos) {
      Engine::Log::Warning("[Multilanguage]: A word line has no \"=\" and is skipped: " + std::string(line));
      continue;
    }
    auto [entry, added] = words.emplace(std::string(line.substr(0, split)), std::string(line.substr(split + 1)));
    if (!added) Engine::Log::Warning("[Multilanguage]: The word key \"" + entry->first + "\" is repeated; the first stays");
  }
  return words;
}

Multilanguage::WordTable Multilanguage::GetWords(ProjectLanguages language) {
  std::ifstream file(WordFilePath(language), std::ios::binary);
  // A language without a word file gets an empty table, and its words then come from the default
  // language.
  if (!file) return {};
  std::ostringstream text;
  text << file.rdbuf();
  return ParseWords(text.str());
}

std::string Multilanguage::GetWord(std::string_view key) {
  if (key.empty()) return "";
  Multilanguage* live = instance.Get();
  // An entry with nothing after its "=" counts as found and gives empty text, without turning to
  // the default language.
  if (live)
    if (auto it = live->loadedWords.find(key); it != live->loadedWords.end()) return it->second;
  // A key the language has no word for yet reads in the default language, never blank.
  const WordTable& fallback = DefaultWords();
  auto it = fallback.find(key);
  // Reported whether or not the default table has the word; a key in neither table gives empty
  // text.
  if (live) live->ReportMissing(key);
  return it != fallback.end() ? it->second : "";
}

std::string Multilanguage::FormatWord(std::string word, const std::string& argument) {
  static constexpr std::string_view PLACEHOLDER = "{0}";
  // The search resumes behind the inserted text, so an argument that itself contains "{0}" is not
  // expanded again: "Hi {0}" with "{0}!" gives "Hi {0}!" and ends.
  for (std::size_t at = word.find(PLACEHOLDER); at != std::string::npos;
       at = word.find(PLACEHOLDER, at + argument.size()))
    word.replace(at, PLACEHOLDER.size(), argument);
  return word;
}

std::string Multilanguage::FormatWord(std::string word, const std::vector<std::string>& arguments) {
  // Goes from the last argument to the first, so a lower placeholder brought in by a higher
  // argument is still filled: "{1}" with "A" and "{0}" becomes "{0}", then "A". Placeholders
  // beyond the list stay as they are.
  for (std::size_t i = arguments.size(); i-- > 0;) {
    const std::string placeholder = "{" + std::to_string(i) + "}";
    for (std::size_t at = word.find(placeholder); at != std::string::npos;
         at = word.find(placeholder, at + arguments[i].size()))
      word.replace(at, placeholder.size(), arguments[i]);
  }
  return word;
}

// Looks in the same two tables as GetWord but logs no missing key.
bool Multilanguage::HasWord(std::string_view key) {
  Multilanguage* live = instance.Get();
  if (live && live->loadedWords.find(key) != live->loadedWords.end()) return true;
  return DefaultWords().find(key) != DefaultWords().end();
}

void Multilanguage::ReportMissing(std::string_view key) {
  // Each key is warned about once per language load, so a text that is fetched repeatedly does not
  // fill the log.
  if (std::find(reportedMissing.begin(), reportedMissing.end(), key) != reportedMissing.end()) return;
  reportedMissing.emplace_back(key);
  Engine::Log::Warning("[Multilanguage]: No word for the key \"" + std::string(key) + "\" in " +
                       std::string(LanguageName(currentLanguage)) + "; add it to its word file");
}

// ---- static access ---------------------------------------------------------------------------

ProjectLanguages Multilanguage::CurrentLanguage() {
  Multilanguage* live = instance.Get();
  return live ? live->currentLanguage : MultilanguageSettings{}.defaultLanguage;
}

void Multilanguage::ChangeLanguage(ProjectLanguages language) {
  if (Multilanguage* live = instance.Get()) live->SetLanguage(language);
}

// The qualified name picks the free function; the plain one would find this member, which takes no
// argument.
bool Multilanguage::IsRightToLeft() { return Corvane::IsRightToLeft(CurrentLanguage()); }

Multilanguage::OnLanguageChangedCallback& Multilanguage::OnLanguageChanged() {
  Multilanguage* live = instance.Get();
  // A subscription made while no service is live stays on the idle event and is not carried over
  // to a service that wakes later.
  return live ? live->onLanguageChanged : IdleEvent();
}

std::shared_ptr<Engine::Audio::AudioClip> Multilanguage::GetAudio(std::string_view key) {
  Multilanguage* live = instance.Get();
  if (!live) return nullptr;
  if (auto it = live->loadedAudio.find(key); it != live->loadedAudio.end()) return it->second;
  auto it = live->defaultAudio.find(key);
  return it != live->defaultAudio.end() ? it->second : nullptr;
}

std::shared_ptr<Engine::UI::Font> Multilanguage::GetFont(std::string_view name) {
  Multilanguage* live = instance.Get();
  if (!live) return nullptr;
  // Finds only the names in REQUIRED_FONTS, loaded with the language; the fallback to the default
  // language was already made then.
  auto it = live->loadedFonts.find(name);
  return it != live->loadedFonts.end() ? it->second : nullptr;
}

std::shared_ptr<Engine::UI::Font> Multilanguage::GetFont(std::string_view name, ProjectLanguages language) {
  std::string path = FontFile(name, language);
  if (path.empty()) {
    const ProjectLanguages fallback =
        instance.Get() ? instance->multilanguageSettings.defaultLanguage : MultilanguageSettings{}.defaultLanguage;
    path = FontFile(name, fallback);
  }
  return path.empty() ? nullptr : Engine::UI::Font::Load(path);
}

}  // namespace Corvane
