#pragma once
// The device's language, as one of the localization service's languages.
//
// GetSystemLanguage(): the system's preferred language (SDL's preferred locales on the
// desktop), parsed by its English name; else the default locale's display language (the
// environment's LC_ALL / LC_MESSAGES / LANG), logged as "Android language is <name> detected
// as <name>"; else "[Multilanguage]: Unable to get device language!" and English.

#include <string>
#include <string_view>

#include "services/MultilanguageSettings.h"

namespace Corvane {

class LangUtils {
 public:
  static ProjectLanguages GetSystemLanguage();
  // The default locale's display language in English.
  static std::string GetDeviceDisplayLanguage();
  // Whether the language is one of those the template counts as mostly Muslim (exact,
  // case-sensitive names).
  static bool IsMuslim(std::string_view languageName);
  static bool IsMuslim(ProjectLanguages systemLanguage);
};

}  // namespace Corvane
