#pragma once
// The title's rules for coins that need a verified level win ("winProofs" in the title file,
// server/README.md): which grant sources pay for a win, and what each may pay.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace Server {

struct WinProofRules {
  std::string levelSource = "level";          // the win panel's coins: 10 .. 2 x level + 19
  std::string wheelSource = "wheel";          // a lucky-wheel prize instead of them
  std::string bigRewardSource = "bigreward";  // after every level of one challenge was won
  int challengeLevels = 30;
  int wheelMaxPrize = 300;
  int bigRewardMin = 1500;
  int bigRewardMax = 2499;
  int videoMultiplier = 3;  // a rewarded video multiplies a level's coins or a wheel prize
  int replayWorkers = 2;
  double replaySeconds = 5.0;  // wall time one replay may take

  // The coins a won level offers without a video (its level number is index + 1).
  static int LevelCoinsMin() { return 10; }
  static int LevelCoinsMax(int levelIndex) { return 2 * (levelIndex + 1) + 19; }

  // Reads the "winProofs" object; the sources must be among `knownSources` (checked by the
  // caller's predicate). Nothing, with `error` set, when a field breaks its rule.
  template <typename KnownSource>
  static std::optional<WinProofRules> Parse(const nlohmann::json& json, KnownSource&& known, std::string& error) {
    auto rules = ParseFields(json, error);
    if (!rules) return rules;
    for (const std::string* source : {&rules->levelSource, &rules->wheelSource, &rules->bigRewardSource})
      if (!known(*source)) {
        error = "winProofs names the grant source \"" + *source + "\", which economyPolicy.grantSources lacks";
        return std::nullopt;
      }
    return rules;
  }

 private:
  static std::optional<WinProofRules> ParseFields(const nlohmann::json& json, std::string& error);
};

}  // namespace Server
