/*
 * Converts languages between enum value, name and stored number, and answers questions about the
 * list of active languages. One name table serves both directions, with the position in the table
 * as the language's number, so its order and length must match the enum. Bad numbers and unmatched
 * names yield "Unknown" or an empty optional.
 */
#include "services/MultilanguageSettings.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace Corvane {
namespace {

// Indexed by number; 18 is named once, by its current spelling.
constexpr std::array<std::string_view, 46> NAMES = {
    "Afrikaans", "Arabic",     "Basque",     "Belarusian",    "Bulgarian", "Catalan",    "Chinese",
    "Czech",     "Danish",     "Dutch",      "English",       "Estonian",  "Faroese",    "Finnish",
    "French",    "German",     "Greek",      "Hebrew",        "Hungarian", "Icelandic",  "Indonesian",
    "Italian",   "Japanese",   "Korean",     "Latvian",       "Lithuanian", "Norwegian", "Polish",
    "Portuguese", "Romanian",  "Russian",    "SerboCroatian", "Slovak",    "Slovenian",  "Spanish",
    "Swedish",   "Thai",       "Turkish",    "Ukrainian",     "Vietnamese", "ChineseSimplified",
    "ChineseTraditional", "Hindi", "Telugu", "Bangla",        "Unknown",
};

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  // The size test comes first because std::equal reads as many characters from b as a has. The
  // casts keep bytes above 127 from reaching tolower as negative values, which is undefined.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::string_view LanguageName(ProjectLanguages language) {
  // A negative number turns into a huge index here, so one range test covers both ends.
  const auto index = static_cast<std::size_t>(language);
  return index < NAMES.size() ? NAMES[index] : NAMES.back();
}

std::optional<ProjectLanguages> ParseLanguage(std::string_view name) {
  // This spelling is not in the table, so it needs its own test.
  if (EqualsIgnoringCase(name, "Hugarian")) return ProjectLanguages::Hugarian;
  for (std::size_t i = 0; i < NAMES.size(); ++i)
    if (EqualsIgnoringCase(name, NAMES[i])) return static_cast<ProjectLanguages>(i);
  return std::nullopt;
}

std::optional<ProjectLanguages> LanguageFromNumber(std::int64_t number) {
  // Accepts 0 to 45, so Unknown passes as a language; -1 and 46 do not.
  if (number < 0 || number >= static_cast<std::int64_t>(NAMES.size())) return std::nullopt;
  return static_cast<ProjectLanguages>(number);
}

bool IsRightToLeft(ProjectLanguages language) {
  return language == ProjectLanguages::Arabic || language == ProjectLanguages::Hebrew;
}

bool MultilanguageSettings::IsLanguageActive(ProjectLanguages language) const {
  return std::any_of(activeLanguages.begin(), activeLanguages.end(),
                     [language](const LanguageCase& entry) { return entry.projectLanguages == language; });
}

// Keeps the authored order, and repeats an entry that is listed twice.
std::vector<ProjectLanguages> MultilanguageSettings::ActiveLanguages() const {
  std::vector<ProjectLanguages> languages;
  languages.reserve(activeLanguages.size());
  for (const LanguageCase& entry : activeLanguages) languages.push_back(entry.projectLanguages);
  return languages;
}

}  // namespace Corvane
