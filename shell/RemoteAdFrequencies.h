#pragma once
// The ad frequencies the remote settings may override, and the bounds the client holds them
// to: a remote value outside its bounds (or not a whole number) is refused with a log line and
// the authored value stays, so a mistyped title data entry can neither flood the player with
// interstitials nor switch them off for good.
//
//   key                               what it sets                                  bounds (s)
//   "InterstitialGapSeconds"          the advertising front's gap between two       30 .. 900
//                                     interstitials (AdsScript::updateInterval)
//   "TemplateInterstitialDelaySeconds" the template's gap between its own             10 .. 900
//                                     interstitials (AdsData showInterstitialDelay)
//   "InterstitialCapTimes"            the level-dependent interval table, three     20 .. 900 each
//                                     whole numbers "below 7,below 15,from 15"
//                                     (AdsScript::interstitialCapTimes)

namespace Corvane {
class AdsData;
class RemoteSettings;
}  // namespace Corvane
class AdsScript;

struct RemoteAdFrequencyBounds {
  const char* key;
  int min;
  int max;
};

inline constexpr RemoteAdFrequencyBounds REMOTE_INTERSTITIAL_GAP{"InterstitialGapSeconds", 30, 900};
inline constexpr RemoteAdFrequencyBounds REMOTE_TEMPLATE_INTERSTITIAL_DELAY{"TemplateInterstitialDelaySeconds", 10,
                                                                            900};
inline constexpr RemoteAdFrequencyBounds REMOTE_INTERSTITIAL_CAP_TIMES{"InterstitialCapTimes", 20, 900};

// Writes the remote values that pass their bounds into `adsData` and `ads` (either may be null).
void ApplyRemoteAdFrequencies(const Corvane::RemoteSettings& remote, Corvane::AdsData* adsData, AdsScript* ads);
