/*
 * Lays the title's configured win rules over the struct's defaults and stops at the first field
 * that breaks its rule, with the message in `error`. Parse calls it first and then asks its
 * predicate about the three source names, which are checked here only for being non-empty text.
 */
#include "server/proof/WinProofRules.h"

#include <fmt/format.h>

namespace Server {

std::optional<WinProofRules> WinProofRules::ParseFields(const nlohmann::json& json, std::string& error) {
  if (!json.is_object()) {
    error = "winProofs must be an object";
    return std::nullopt;
  }
  WinProofRules rules;
  auto text = [&](const char* key, std::string& out) {
    if (!json.contains(key)) return true;
    if (!json[key].is_string() || json[key].get<std::string>().empty()) {
      error = fmt::format("winProofs.{} must be a grant source name", key);
      return false;
    }
    out = json[key].get<std::string>();
    return true;
  };
  // The range is tested on the 64-bit value before it is narrowed to int: 4294967297 is refused
  // here, where a plain get<int>() could turn it into 1.
  auto whole = [&](const char* key, int& out, int min, int max) {
    if (!json.contains(key)) return true;
    if (!json[key].is_number_integer() || json[key].get<int64_t>() < min || json[key].get<int64_t>() > max) {
      error = fmt::format("winProofs.{} must lie in {}..{}", key, min, max);
      return false;
    }
    out = json[key].get<int>();
    return true;
  };
  bool ok = text("levelSource", rules.levelSource) && text("wheelSource", rules.wheelSource) &&
            text("bigRewardSource", rules.bigRewardSource) &&
            whole("challengeLevels", rules.challengeLevels, 1, 10000) &&
            whole("wheelMaxPrize", rules.wheelMaxPrize, 1, 1'000'000) &&
            whole("bigRewardMin", rules.bigRewardMin, 1, 1'000'000) &&
            whole("bigRewardMax", rules.bigRewardMax, 1, 1'000'000) &&
            whole("videoMultiplier", rules.videoMultiplier, 1, 10) &&
            whole("replayWorkers", rules.replayWorkers, 1, 64);
  if (!ok) return std::nullopt;
  if (json.contains("replaySeconds")) {
    if (!json["replaySeconds"].is_number() || json["replaySeconds"].get<double>() < 0.1 ||
        json["replaySeconds"].get<double>() > 600) {
      error = "winProofs.replaySeconds must lie in 0.1..600";
      return std::nullopt;
    }
    rules.replaySeconds = json["replaySeconds"].get<double>();
  }
  // Checked after both fields are read, because either may still be the default: a title that sets
  // just bigRewardMin to 3000 is refused against the default maximum of 2499.
  if (rules.bigRewardMin > rules.bigRewardMax) {
    error = "winProofs.bigRewardMin must not exceed winProofs.bigRewardMax";
    return std::nullopt;
  }
  return rules;
}

}  // namespace Server
