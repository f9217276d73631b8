/*
 * Turns the title's adRewards JSON into checked rules, or stops at the first field that breaks its
 * rule and returns nothing with one error text. A field left out keeps the default from the
 * struct. Parse calls ParseFields first and then checks the shop source against the sources its
 * caller knows, so that name is only checked for form here.
 */
#include "server/adproof/AdRewardRules.h"

#include <fmt/format.h>

#include "server/adproof/AdSignature.h"

namespace Server {

std::optional<AdRewardRules> AdRewardRules::ParseFields(const nlohmann::json& json, std::string& error) {
  if (!json.is_object()) {
    error = "adRewards must be an object";
    return std::nullopt;
  }
  AdRewardRules rules;
  if (json.contains("shopVideoSource")) {
    if (!json["shopVideoSource"].is_string() || json["shopVideoSource"].get<std::string>().empty()) {
      error = "adRewards.shopVideoSource must be a grant source name";
      return std::nullopt;
    }
    rules.shopVideoSource = json["shopVideoSource"].get<std::string>();
  }
  if (json.contains("callbackWindowSeconds")) {
    const auto& window = json["callbackWindowSeconds"];
    // The type test runs first, so 60.5 or "60" is refused before get is called. The upper bound
    // is 7 * 86400 = 604800 seconds.
    if (!window.is_number_integer() || window.get<int64_t>() < 10 || window.get<int64_t>() > 7 * 86400) {
      error = "adRewards.callbackWindowSeconds must lie in 10..604800";
      return std::nullopt;
    }
    rules.callbackWindowSeconds = window.get<int64_t>();
  }
  if (json.contains("publicKeys")) {
    const auto& keys = json["publicKeys"];
    if (!keys.is_object()) {
      error = "adRewards.publicKeys must be an object of key id to public key PEM";
      return std::nullopt;
    }
    for (const auto& [id, pem] : keys.items()) {
      std::string why;
      if (id.empty() || id.size() > 32 || id.find_first_not_of("0123456789") != std::string::npos) {
        error = fmt::format("adRewards.publicKeys: \"{}\" is not a key id (1 to 32 digits)", id);
        return std::nullopt;
      }
      // Parses the key only to prove it is a P-256 public key, so a bad PEM fails at load. The
      // rules keep the text, not the parsed key.
      if (!pem.is_string() || !EcKey::FromPublicPem(pem.get<std::string>(), why)) {
        error = fmt::format("adRewards.publicKeys.{} is {}", id, pem.is_string() ? why : "not a string");
        return std::nullopt;
      }
      rules.publicKeys[id] = pem.get<std::string>();
    }
  }
  return rules;
}

}  // namespace Server
