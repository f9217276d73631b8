/*
 * Maps the language names the device reports to a ProjectLanguages value, and tests names against
 * a fixed list. The preferred language is tried first and the display language is the second
 * source; when neither parses, English is returned, so callers have no failed lookup to handle.
 */
#include "services/LangUtils.h"

#include <array>

#include "platform/device/Device.h"
#include "platform/runtime/Log.h"

namespace Corvane {

ProjectLanguages LangUtils::GetSystemLanguage() {
  if (auto language = ParseLanguage(Engine::Device::SystemLanguage())) return *language;
  const std::string display = GetDeviceDisplayLanguage();
  const std::optional<ProjectLanguages> detected = ParseLanguage(display);
  // Logged before the result is tested, so a display name that does not parse still appears in the
  // log, paired with "Unknown".
  Engine::Log::Info("Android language is " + display + " detected as " +
                    std::string(LanguageName(detected.value_or(ProjectLanguages::Unknown))));
  if (detected) return *detected;
  Engine::Log::Warning("[Multilanguage]: Unable to get device language!");
  return ProjectLanguages::English;
}

std::string LangUtils::GetDeviceDisplayLanguage() { return Engine::Device::DisplayLanguage(); }

bool LangUtils::IsMuslim(std::string_view languageName) {
  static constexpr std::array<std::string_view, 8> NAMES = {"Arabic",  "Albanian", "Bengali", "Indonesian",
                                                            "Kyrgyz", "Kazakh",   "Sinhala", "Turkish"};
  for (std::string_view name : NAMES)
    if (languageName == name) return true;
  return false;
}

bool LangUtils::IsMuslim(ProjectLanguages systemLanguage) { return IsMuslim(LanguageName(systemLanguage)); }

}  // namespace Corvane
