#pragma once
// How the desktop stand-in ad network behaves: load time, fill rate, video length, and a
// simulated user for headless runs and tests.
//
// Sources, later ones winning: the defaults below, the "ads" object of the content settings
// file (settings.json), then the RINGFALL_ADS environment variable, a comma-separated list of
// key=value pairs or presets, e.g.
//   RINGFALL_ADS=no-fill
//   RINGFALL_ADS=fills-at-once,user=closes-early
//   RINGFALL_ADS=load_seconds=2,fill_rate=0.5,rewarded_seconds=8,seed=7
// Keys (also the settings file's): initialize_seconds, load_seconds, fill_rate (0..1),
// rewarded_seconds, user (person | watches | closes-early), user_seconds, native_fills, seed.
// Presets: no-fill (fill_rate=0), fills-at-once (fill_rate=1, load_seconds=0,
// initialize_seconds=0), closes-early (user=closes-early), watches (user=watches).

#include <cstdint>
#include <string>
#include <string_view>

namespace Engine::Ads {

struct StandInAdOptions {
  // Who handles the full-screen cards.
  enum class User {
    Person,        // nobody: the cards wait for real presses on their buttons
    WatchesToEnd,  // closes an interstitial after userSeconds, a video userSeconds after its end
    ClosesEarly,   // closes every card userSeconds after it appeared (a video before its end)
  };

  double initializeSeconds = 0.5;  // real seconds from initialize() to the success event
  double loadSeconds = 1.5;        // real seconds from a load request to its outcome
  double fillRate = 1.0;           // share of loads (and banner shows) that fill, 0..1
  double rewardedSeconds = 5.0;    // length of a rewarded video, real seconds
  User user = User::Person;
  double userSeconds = 1.0;
  bool nativeFills = false;  // the stand-in has no native inventory unless asked to
  std::uint64_t seed = 0;    // 0: a different sequence every run

  // Defaults, then the settings file's "ads" object, then $RINGFALL_ADS. Bad entries are
  // logged ("[Ads] ...") and skipped; the rest still applies.
  static StandInAdOptions Load();

  // Applies "key=value,preset,..." to `options`. On a bad entry returns false with a message
  // naming it; entries before it stay applied, the bad one changes nothing.
  static bool ApplyOverrides(std::string_view text, StandInAdOptions& options, std::string& error);
  // Applies a JSON object text with the same keys (numbers, strings and booleans).
  static bool ApplyJson(std::string_view jsonText, StandInAdOptions& options, std::string& error);
};

}  // namespace Engine::Ads
