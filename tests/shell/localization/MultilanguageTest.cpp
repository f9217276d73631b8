// The localization service: how word files read, how the language is chosen and stored, how
// the text components follow it, and which audio clip a language gets.

#include "services/Multilanguage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/runtime/Content.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiFactory.h"
#include "services/LangUtils.h"
#include "services/MultilanguageText.h"
#include "tests/platform/audio/AudioTestSupport.h"
#include "tests/support/ScopedPreferenceStore.h"
#include "tests/support/TempDir.h"

using Corvane::Multilanguage;
using Corvane::MultilanguageSettings;
using Corvane::ProjectLanguages;
using namespace Engine;

namespace {

// The process's locale as the device reports it, put back afterwards.
class ScopedLocale {
 public:
  // Saves all four variables and clears them before setting LANG, because on a POSIX system LC_ALL
  // and LC_MESSAGES outrank LANG and LANGUAGE can too: a value left over from the machine would
  // decide the test. A null `lang` leaves the process with no locale at all.
  explicit ScopedLocale(const char* lang) {
    for (const char* name : NAMES) {
      const char* value = std::getenv(name);
      // Copied into a string at once, since the pointer from getenv may go stale with the next
      // setenv or unsetenv. An unset variable is kept as nullopt, so that it stays distinct from
      // one set to an empty string.
      saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
    if (lang) setenv("LANG", lang, 1);
  }
  // Variables that were unset before are unset again rather than set to empty, so later tests see
  // the environment they would have seen without this object.
  ~ScopedLocale() {
    for (std::size_t i = 0; i < saved.size(); ++i) {
      if (saved[i]) setenv(NAMES[i], saved[i]->c_str(), 1);
      else unsetenv(NAMES[i]);
    }
  }

 private:
  // `saved` is filled in this order and read back by the same index.
  static constexpr const char* NAMES[] = {"LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES"};
  std::vector<std::optional<std::string>> saved;
};

// Settings that ship just the given languages, whatever list a fresh MultilanguageSettings starts
// with. The default is English in each test, also where the list holds other languages.
MultilanguageSettings Active(const std::vector<ProjectLanguages>& languages) {
  MultilanguageSettings settings;
  settings.activeLanguages.clear();
  for (ProjectLanguages language : languages) settings.activeLanguages.push_back({language});
  settings.defaultLanguage = ProjectLanguages::English;
  return settings;
}

// Gives each test an empty content folder, a preference store of its own and a runtime. Word and
// clip files have to be written before the service wakes or changes to their language, because
// that is when they are read.
class Localization : public ::testing::Test {
 protected:
  void SetUp() override { Content::SetRoot(content.path); }
  void TearDown() override {
    // The runtime goes down first, while the content root still points to the temporary folder;
    // the root is reset before that folder is removed with the fixture.
    runtime.Shutdown();
    Content::SetRoot({});
  }
  void WriteWords(std::string_view language, const std::string& text) {
    std::filesystem::create_directories(content.path / "Language/Text");
    // Binary mode keeps the line ends as the test wrote them on every platform.
    std::ofstream(content.path / "Language/Text" / (std::string(language) + ".txt"), std::ios::binary) << text;
  }
  // The service woken with `settings`, as a scene's first object.
  Multilanguage* Service(MultilanguageSettings settings) {
    GameObject* object = GameObject::Create("Multilanguage");
    // Held inactive while it is set up: on an active object the component would wake inside
    // AddComponent, before its settings are in place. SetActive(true) then wakes it, and it picks
    // its language and loads the words before Service returns.
    object->SetActive(false);
    auto* service = object->AddComponent<Multilanguage>();
    service->multilanguageSettings = std::move(settings);
    object->SetActive(true);
    return service;
  }

  TestSupport::TempDir content{"ringfall-words"};
  TestSupport::ScopedPreferenceStore store;
  Runtime runtime;
};

// ---- word files -------------------------------------------------------------------------------

TEST_F(Localization, WordFilesReadByTheirRules) {
  // ParseWords is static and works on the text alone, so these cases need neither a file nor a
  // service.
  struct Case {
    const char* name;
    std::string text;
    Multilanguage::WordTable expected;
  };
  // For example "header\r\na=1\r\n\r\nb=2\r\n" loses its first line, then gives a=1 and b=2; the
  // empty line between them has no = and adds nothing. In "url=a=b={0}" the key ends at the first
  // =, so the value keeps the other one and its placeholder.
  const std::vector<Case> cases = {
      {"the first line is a header, even when it holds a pair", "lost=pair\nkept=yes\n", {{"kept", "yes"}}},
      {"split at the first = only", "header\nurl=a=b={0}\n", {{"url", "a=b={0}"}}},
      {"blanks around key and value stay", "header\n key = value \n", {{" key ", " value "}}},
      {"Windows line ends read like line feeds", "header\r\na=1\r\n\r\nb=2\r\n", {{"a", "1"}, {"b", "2"}}},
      {"bare carriage returns end lines too", "header\ra=1\rb=2", {{"a", "1"}, {"b", "2"}}},
      {"an empty value is a word", "header\nempty=\n", {{"empty", ""}}},
      {"a line without = is skipped", "header\nbroken\nok=1\n", {{"ok", "1"}}},
      {"a repeated key keeps its first word", "header\na=1\na=2\n", {{"a", "1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Multilanguage::ParseWords(c.text), c.expected);
  }
}

TEST_F(Localization, AMissingWordFileLoadsNoWords) {
  // Capturing starts before the service wakes, because both lines are logged while it wakes. No
  // word file was written, and English is still selected with an empty table.
  LogCapture log;
  ScopedLocale locale("en_US.UTF-8");
  Multilanguage* service = Service(Active({ProjectLanguages::English}));
  EXPECT_TRUE(service->LoadedWords().empty());
  EXPECT_TRUE(log.Contains("[Multilanguage]: Loaded 0 words!"));
  EXPECT_TRUE(log.Contains("[Multilanguage]: Selected language - English"));
}

// ---- the language choice ------------------------------------------------------------------------

TEST_F(Localization, TheLanguageComesFromTheStoreTheDeviceOrTheDefault) {
  using L = ProjectLanguages;
  // `stored` is the raw number in the preference store, nullopt for a first start. `locale` goes
  // to ScopedLocale, where null means no locale.
  struct Case {
    const char* name;
    std::optional<int> stored;
    const char* locale;
    std::vector<L> active;
    L chosen;
  };
  // The order of choice: a stored number that names a language settles the matter, and if that
  // language is not active the default is taken without asking the device. With 36 stored and only
  // English active the result is English. A number that names no language, such as 999, counts as
  // nothing stored, so the Thai device gets Thai.
  const std::vector<Case> cases = {
      {"Catalan device, Spanish active: linked to Spanish", std::nullopt, "ca_ES.UTF-8", {L::English, L::Spanish},
       L::Spanish},
      {"Belarusian device reads Russian", std::nullopt, "be_BY.UTF-8", {L::English, L::Russian}, L::Russian},
      {"a stored English wins over the device", 10, "ru_RU.UTF-8", {L::English, L::Russian}, L::English},
      {"a device language that is not shipped: the default", std::nullopt, "ja_JP.UTF-8", {L::English, L::Thai},
       L::English},
      {"a stored language no longer shipped: the default", 36, "th_TH.UTF-8", {L::English}, L::English},
      {"a stored number that names no language: the device's", 999, "th_TH.UTF-8", {L::English, L::Thai}, L::Thai},
      {"no locale at all: English", std::nullopt, nullptr, {L::English, L::Thai}, L::English},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The store is shared by the cases and each service writes its choice into it. Without this
    // the Belarusian case would find the Spanish of the case before, which it does not ship, and
    // end in English instead of Russian.
    store->DeleteAll();
    if (c.stored) store->SetInt(Multilanguage::PREFS_KEY_NAME, *c.stored);
    ScopedLocale locale(c.locale);
    Multilanguage* service = Service(Active(c.active));
    EXPECT_EQ(Multilanguage::CurrentLanguage(), c.chosen);
    // The choice is written back even when it came from the device or the default. The fallback -1
    // makes a missing entry fail here.
    EXPECT_EQ(store->GetInt(Multilanguage::PREFS_KEY_NAME, -1), static_cast<int>(c.chosen));
    GameObject::Destroy(&service->gameObject());
    // A frame for the destroyed service to go, so that the next case starts with its own.
    runtime.Tick(0.02);
  }
}

TEST_F(Localization, OnlyActiveLanguagesCanBeChosen) {
  WriteWords("English", "h\nhello=Hello\n");
  WriteWords("French", "h\nhello=Bonjour\n");
  ScopedLocale locale("en_GB.UTF-8");
  Service(Active({ProjectLanguages::English, ProjectLanguages::French}));
  int changes = 0;
  // Counts for as long as this object lives, which is to the end of the test. It is made after the
  // service woke, so the first choice of a language is not counted.
  EventSubscription counting(Multilanguage::OnLanguageChanged(), [&] { ++changes; });

  // German is not among the active languages: the request is dropped without an event and the
  // current language stays.
  Multilanguage::ChangeLanguage(ProjectLanguages::German);
  EXPECT_EQ(Multilanguage::CurrentLanguage(), ProjectLanguages::English);
  EXPECT_EQ(changes, 0);
  Multilanguage::ChangeLanguage(ProjectLanguages::French);
  // The new words are loaded by the time ChangeLanguage returns; no frame has to pass.
  EXPECT_EQ(Multilanguage::GetWord("hello"), "Bonjour");
  EXPECT_EQ(store->GetInt(Multilanguage::PREFS_KEY_NAME), 14);
  EXPECT_EQ(changes, 1);
}

TEST_F(Localization, AnEmptyKeyIsTheEmptyWordAndAMissingKeyIsReportedOnce) {
  WriteWords("English", "h\nhello=Hello\n");
  ScopedLocale locale("en_GB.UTF-8");
  Service(Active({ProjectLanguages::English}));
  // Made after the service woke, so it holds only what the lookups below log.
  LogCapture log;
  EXPECT_EQ(Multilanguage::GetWord(""), "");
  EXPECT_FALSE(log.Contains("No word"));
  EXPECT_EQ(Multilanguage::GetWord("nope"), "");
  EXPECT_EQ(Multilanguage::GetWord("nope"), "");
  // Two lookups of the same missing key give one line, so a text that asks again and again does
  // not flood the log.
  EXPECT_EQ(log.Count("No word for the key \"nope\""), 1);
  // An argument for a word without a placeholder is ignored.
  EXPECT_EQ(Multilanguage::GetWord("hello", "x"), "Hello");
}

TEST_F(Localization, AWordNotYetTranslatedReadsInTheDefaultLanguage) {
  WriteWords("English", "h\nplay=PLAY\nnew=NEW\n");
  WriteWords("French", "h\nplay=JOUER\n");
  ScopedLocale locale("fr_FR.UTF-8");
  Service(Active({ProjectLanguages::English, ProjectLanguages::French}));
  // The rest has a meaning only in French: in English "new" would be found directly and nothing
  // would be logged.
  ASSERT_EQ(Multilanguage::CurrentLanguage(), ProjectLanguages::French);
  LogCapture log;
  EXPECT_EQ(Multilanguage::GetWord("play"), "JOUER");
  EXPECT_EQ(Multilanguage::GetWord("new"), "NEW");
  // HasWord counts the default language's words too, so it agrees with what GetWord can deliver.
  EXPECT_TRUE(Multilanguage::HasWord("new"));
  EXPECT_FALSE(Multilanguage::HasWord("none"));
  // The fallback is still reported as a gap in French, once, although "new" was looked up twice.
  EXPECT_EQ(log.Count("No word for the key \"new\" in French"), 1);
}

TEST_F(Localization, LanguageNamesParseWithoutCase) {
  // The two enumerators and their spellings cross over: the text "hugarian" gives Hungarian, and
  // "HUNGARIAN" gives Hugarian, whose LanguageName is "Hungarian" again. Changing one side alone
  // would break the way from name to language and back.
  EXPECT_EQ(Corvane::ParseLanguage("hugarian"), ProjectLanguages::Hungarian);
  EXPECT_EQ(Corvane::ParseLanguage("HUNGARIAN"), ProjectLanguages::Hugarian);
  EXPECT_EQ(Corvane::LanguageName(ProjectLanguages::Hugarian), "Hungarian");
  EXPECT_EQ(Corvane::ParseLanguage("chinesesimplified"), ProjectLanguages::ChineseSimplified);
  EXPECT_EQ(Corvane::ParseLanguage("Klingon"), std::nullopt);
  EXPECT_TRUE(Corvane::LangUtils::IsMuslim("Turkish"));
  // Unlike ParseLanguage, the text form of IsMuslim minds the case.
  EXPECT_FALSE(Corvane::LangUtils::IsMuslim("turkish"));
  EXPECT_TRUE(Corvane::LangUtils::IsMuslim(ProjectLanguages::Arabic));
}

// ---- the text components --------------------------------------------------------------------------

TEST_F(Localization, SmartTextsFollowTheLanguageWithTheirSizeOverride) {
  WriteWords("English", "h\nplay=PLAY\n");
  WriteWords("French", "h\nplay=JOUER\n");
  WriteWords("Arabic", "h\nplay=\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA8\n");
  ScopedLocale locale("en_GB.UTF-8");
  Service(Active({ProjectLanguages::English, ProjectLanguages::French, ProjectLanguages::Arabic}));

  UI::Text* text = UI::CreateText(nullptr, "Label", "", 40, glm::vec4(1.0f));
  text->horizontalAlign = UI::HorizontalAlign::Left;
  // Hidden while the component gets its key and sizes, so that it first fills the text with both
  // in place.
  text->gameObject().SetActive(false);
  auto* smart = text->gameObject().AddComponent<Corvane::MultilanguageSmartText>();
  smart->key = "play";
  // Only French has a size of its own; the other languages use the 40 the text was created with.
  smart->fontSizeOverrides = {{ProjectLanguages::French, 30.0f}};
  text->gameObject().SetActive(true);
  EXPECT_EQ(text->text, "PLAY");
  EXPECT_EQ(text->fontSize, 40.0f);

  Multilanguage::ChangeLanguage(ProjectLanguages::French);
  EXPECT_EQ(text->text, "JOUER");
  EXPECT_EQ(text->fontSize, 30.0f);

  // Hidden while the language changes: it catches up when shown again, mirrored for Arabic.
  text->gameObject().SetActive(false);
  Multilanguage::ChangeLanguage(ProjectLanguages::Arabic);
  EXPECT_EQ(text->text, "JOUER");
  text->gameObject().SetActive(true);
  // The word arrives byte for byte as in the file. What is mirrored is the alignment, from Left to
  // Right.
  EXPECT_EQ(text->text, "\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA8");
  // Back to the authored 40, not the 30 that French left behind: the component remembers the
  // original size and does not build on the last one.
  EXPECT_EQ(text->fontSize, 40.0f);
  EXPECT_EQ(text->horizontalAlign, UI::HorizontalAlign::Right);

  Multilanguage::ChangeLanguage(ProjectLanguages::English);
  // The authored alignment is remembered in the same way and returns with a language that reads
  // from the left.
  EXPECT_EQ(text->horizontalAlign, UI::HorizontalAlign::Left);
}

TEST_F(Localization, CodeBuiltTextsAreBuiltAgainInANewLanguageWhileShownOrWhenShownAgain) {
  WriteWords("English", "h\nfor=for {0} coins\n");
  WriteWords("French", "h\nfor=pour {0} pièces\n");
  WriteWords("German", "h\nfor=für {0} Münzen\n");
  ScopedLocale locale("en_GB.UTF-8");
  Service(Active({ProjectLanguages::English, ProjectLanguages::French, ProjectLanguages::German}));
  UI::Text* text = UI::CreateText(nullptr, "Option", "", 40, glm::vec4(1.0f));
  int builds = 0;
  auto build = [&] {
    ++builds;
    text->SetText("$1  " + Multilanguage::GetWord("for", "15000"));
  };
  // Attach does not call the function itself, it only notes the language of the moment. The caller
  // therefore builds once beforehand, or the text would stay empty until the next change.
  build();
  Corvane::MultilanguageRefresh::Attach(text->gameObject(), build);
  EXPECT_EQ(builds, 1) << "built in the current language already";

  Multilanguage::ChangeLanguage(ProjectLanguages::French);
  EXPECT_EQ(text->text, "$1  pour 15000 pièces");
  text->gameObject().SetActive(false);
  text->gameObject().SetActive(true);
  EXPECT_EQ(builds, 2) << "shown again in the language it was built in: not built again";

  text->gameObject().SetActive(false);
  Multilanguage::ChangeLanguage(ProjectLanguages::German);
  EXPECT_EQ(builds, 2) << "hidden: built when shown";
  text->gameObject().SetActive(true);
  EXPECT_EQ(text->text, "$1  für 15000 Münzen");
  // One build by hand, one for French while shown, one for German when shown again.
  EXPECT_EQ(builds, 3);
}

// ---- audio ----------------------------------------------------------------------------------------

TEST_F(Localization, ALanguagesClipsComeFromItsFolderAndTheDefaultLanguagesFillIn) {
  // Clips told apart by their length: English voices both clips, French only one.
  const auto clip = [&](const char* language, const char* name, double seconds) {
    // A clip is found by its place: the folder names the language and the file name without its
    // ending is the clip's name.
    std::filesystem::create_directories(content.path / "Language/Audio" / language);
    AudioTest::WriteSine(content.path / "Language/Audio" / language / (std::string(name) + ".wav"), 440.0, seconds);
  };
  clip("English", "win", 0.5);
  clip("English", "jackpot", 0.25);
  clip("French", "win", 0.75);
  ScopedLocale locale("fr_FR.UTF-8");
  LogCapture log;
  Service(Active({ProjectLanguages::English, ProjectLanguages::French, ProjectLanguages::German}));
  ASSERT_EQ(Multilanguage::CurrentLanguage(), ProjectLanguages::French);
  // Only French's own clip is counted; the English ones that fill in are not part of the number.
  EXPECT_TRUE(log.Contains("[Multilanguage]: Loaded 1 audio files!"));

  struct Case {
    ProjectLanguages language;
    const char* name;
    float seconds;  // 0: no clip
  };
  // One service walks through these rows in order, so each row also tests the change from the row
  // before. The last one shows that clips of English do not linger after the change back to
  // French.
  const Case cases[] = {
      {ProjectLanguages::French, "win", 0.75f},      // its own
      {ProjectLanguages::French, "jackpot", 0.25f},  // the default language's
      {ProjectLanguages::French, "none", 0.0f},
      {ProjectLanguages::German, "win", 0.5f},  // a language with no audio folder at all
      {ProjectLanguages::English, "win", 0.5f},
      {ProjectLanguages::English, "jackpot", 0.25f},
      {ProjectLanguages::French, "win", 0.75f},  // and back
  };
  for (const Case& c : cases) {
    Multilanguage::ChangeLanguage(c.language);
    SCOPED_TRACE(std::string(Corvane::LanguageName(c.language)) + " " + c.name);
    const auto found = Multilanguage::GetAudio(c.name);
    if (c.seconds == 0.0f) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      // The three lengths lie 0.25 s apart, so a tolerance of 0.01 cannot let the wrong clip pass.
      EXPECT_NEAR(found->Length(), c.seconds, 0.01f);
    }
  }
}

TEST_F(Localization, PlainTextsFillOnceAndCodeTextsOnRequest) {
  WriteWords("English", "h\ntitle=SHOP\nbuy=BUY\n");
  WriteWords("French", "h\ntitle=BOUTIQUE\nbuy=ACHETER\n");
  ScopedLocale locale("en_GB.UTF-8");
  Service(Active({ProjectLanguages::English, ProjectLanguages::French}));

  UI::Text* plain = UI::CreateText(nullptr, "Plain", "", 40, glm::vec4(1.0f));
  // The key may be set after AddComponent here, because this component fills its text on the next
  // frame and not while it is being added.
  plain->gameObject().AddComponent<Corvane::MultilanguageText>()->key = "title";
  runtime.Tick(0.02);
  EXPECT_EQ(plain->text, "SHOP");
  // The component removes itself once the text is filled, which is why the change to French below
  // leaves "SHOP" standing.
  EXPECT_EQ(plain->gameObject().GetComponent<Corvane::MultilanguageText>(), nullptr);
  Multilanguage::ChangeLanguage(ProjectLanguages::French);
  EXPECT_EQ(plain->text, "SHOP");

  UI::Text* coded = UI::CreateText(nullptr, "Coded", "old", 40, glm::vec4(1.0f));
  auto* properties = coded->gameObject().AddComponent<Corvane::MultilanguageTextProperties>();
  properties->fontSizeOverrides = {{ProjectLanguages::French, 20.0f}};
  // InitWord writes the word and the size at once, in the language current at the call, which is
  // French by now.
  properties->InitWord("buy");
  EXPECT_EQ(coded->text, "ACHETER");
  EXPECT_EQ(coded->fontSize, 20.0f);
  properties->InitWord("missing");  // a key the table lacks leaves the text as it was
  EXPECT_EQ(coded->text, "ACHETER");
}

TEST_F(Localization, WithoutAServiceWordsComeFromTheDefaultLanguage) {
  // Replaces the temporary folder set by SetUp, which has no word files in this test.
  Content::SetRoot({});  // the game's own word files
  EXPECT_EQ(Multilanguage::instance.Get(), nullptr);
  // With no service awake, GetWord still finds the English word and puts the argument into it.
  EXPECT_EQ(Multilanguage::GetWord("game.level", "3"), "Level 3");
  EXPECT_EQ(Multilanguage::CurrentLanguage(), ProjectLanguages::English);
}

}  // namespace
