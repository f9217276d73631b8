/*
 * Overrides authored ad timings with remote ones, field by field. The two single numbers go
 * through the settings' bounded getters with the field's present value as fallback, so a refused
 * value leaves the field as it was. The cap times arrive as text and are parsed here, all three or
 * none.
 */
#include "shell/RemoteAdFrequencies.h"

#include <array>
#include <optional>
#include <sstream>
#include <string>

#include <fmt/format.h>

#include "monetization/AdsScript.h"
#include "platform/runtime/Log.h"
#include "services/AdsData.h"
#include "services/RemoteSettings.h"

namespace {

// "70,60,50": three whole numbers within the bounds, or nothing.
std::optional<std::array<int, 3>> CapTimes(const std::string& text) {
  std::array<int, 3> times{};
  std::size_t count = 0;
  std::stringstream parts(text);
  std::string part;
  while (std::getline(parts, part, ',')) {
    auto value = Corvane::RemoteSettings::ParseInteger(part);
    // The count is tested first, so in "70,60,50,40" the fourth part is refused before it could be
    // written past the array.
    if (count == times.size() || !value || *value < REMOTE_INTERSTITIAL_CAP_TIMES.min ||
        *value > REMOTE_INTERSTITIAL_CAP_TIMES.max)
      return std::nullopt;
    times[count++] = static_cast<int>(*value);
  }
  // "70,60" ends with a count of 2 and empty text with 0; both are refused.
  if (count != times.size()) return std::nullopt;
  return times;
}

}  // namespace

void ApplyRemoteAdFrequencies(const Corvane::RemoteSettings& remote, Corvane::AdsData* adsData, AdsScript* ads) {
  if (adsData) {
    auto& delay = adsData->adsFrequensy.showInterstitialDelay;
    delay = remote.GetInt(REMOTE_TEMPLATE_INTERSTITIAL_DELAY.key, delay, REMOTE_TEMPLATE_INTERSTITIAL_DELAY.min,
                          REMOTE_TEMPLATE_INTERSTITIAL_DELAY.max);
  }
  // The template delay is already written by now, so a null `ads` skips just the AdsScript values.
  if (!ads) return;
  ads->updateInterval =
      remote.GetFloat(REMOTE_INTERSTITIAL_GAP.key, ads->updateInterval, static_cast<float>(REMOTE_INTERSTITIAL_GAP.min),
                      static_cast<float>(REMOTE_INTERSTITIAL_GAP.max));
  if (auto text = remote.GetText(REMOTE_INTERSTITIAL_CAP_TIMES.key)) {
    if (auto times = CapTimes(*text))
      ads->interstitialCapTimes = *times;
    else
      Engine::Log::Warning(
          fmt::format("[RemoteSettings] \"{}\" = \"{}\" refused (three whole numbers {} .. {} "
                      "wanted); the game keeps its own value",
                      REMOTE_INTERSTITIAL_CAP_TIMES.key, *text, REMOTE_INTERSTITIAL_CAP_TIMES.min,
                      REMOTE_INTERSTITIAL_CAP_TIMES.max));
  }
}
