#pragma once
// The title's rules for coins that need a rewarded video proven by the ad network's signed
// server-side callback ("adRewards" in the title file, server/README.md): which grant source
// is the shop's video reward, how fresh a callback must be, and the ad networks' public keys.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace Server {

struct AdRewardRules {
  std::string shopVideoSource = "shopvideo";  // every grant of it needs a verified video
  // A callback signed longer ago than this (or this far in the future) is refused as stale.
  int64_t callbackWindowSeconds = 3600;
  // Key id -> public key PEM (P-256) of the ad networks whose callbacks are trusted. The
  // stand-in network's own key is added at start when the backend runs it.
  std::map<std::string, std::string> publicKeys;

  // Reads the "adRewards" object; the shop's source must be one the caller knows. Nothing,
  // with `error` set, when a field breaks its rule.
  template <typename KnownSource>
  static std::optional<AdRewardRules> Parse(const nlohmann::json& json, KnownSource&& known, std::string& error) {
    auto rules = ParseFields(json, error);
    if (rules && !known(rules->shopVideoSource)) {
      error = "adRewards names the grant source \"" + rules->shopVideoSource +
              "\", which economyPolicy.grantSources lacks";
      return std::nullopt;
    }
    return rules;
  }

 private:
  static std::optional<AdRewardRules> ParseFields(const nlohmann::json& json, std::string& error);
};

}  // namespace Server
