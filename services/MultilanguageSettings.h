#pragma once
// The languages the localization service knows, and the authored list of those the app ships.
// A language's member name doubles as its resource folder and file name; its number is what
// the preference store keeps.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Corvane {

enum class ProjectLanguages : std::int32_t {
  Afrikaans = 0,
  Arabic = 1,
  Basque = 2,
  Belarusian = 3,
  Bulgarian = 4,
  Catalan = 5,
  Chinese = 6,
  Czech = 7,
  Danish = 8,
  Dutch = 9,
  English = 10,
  Estonian = 11,
  Faroese = 12,
  Finnish = 13,
  French = 14,
  German = 15,
  Greek = 16,
  Hebrew = 17,
  Hugarian = 18,  // the older spelling; both names parse to 18, "Hungarian" names the files
  Hungarian = 18,
  Icelandic = 19,
  Indonesian = 20,
  Italian = 21,
  Japanese = 22,
  Korean = 23,
  Latvian = 24,
  Lithuanian = 25,
  Norwegian = 26,
  Polish = 27,
  Portuguese = 28,
  Romanian = 29,
  Russian = 30,
  SerboCroatian = 31,
  Slovak = 32,
  Slovenian = 33,
  Spanish = 34,
  Swedish = 35,
  Thai = 36,
  Turkish = 37,
  Ukrainian = 38,
  Vietnamese = 39,
  ChineseSimplified = 40,
  ChineseTraditional = 41,
  Hindi = 42,
  Telugu = 43,
  Bangla = 44,
  Unknown = 45,
};

// The member name of a language ("Hungarian" for 18); "Unknown" for a number out of range.
std::string_view LanguageName(ProjectLanguages language);
// A member name, compared case-insensitively ("hugarian" and "Hungarian" both give 18).
std::optional<ProjectLanguages> ParseLanguage(std::string_view name);
// A stored number, when it names a language.
std::optional<ProjectLanguages> LanguageFromNumber(std::int64_t number);
// Languages written right to left.
bool IsRightToLeft(ProjectLanguages language);

struct LanguageCase {
  ProjectLanguages projectLanguages = ProjectLanguages::English;
};

// The data asset listing the languages the app ships. A fresh asset holds English alone.
struct MultilanguageSettings {
  std::vector<LanguageCase> activeLanguages{LanguageCase{ProjectLanguages::English}};
  ProjectLanguages defaultLanguage = ProjectLanguages::English;

  bool IsLanguageActive(ProjectLanguages language) const;
  std::vector<ProjectLanguages> ActiveLanguages() const;
};

}  // namespace Corvane
