#pragma once
// The one title the local backend serves, read from a JSON data file
// (content/backend/title.json): title id, currencies, catalogue, session lifetime and the
// economy policy that guards coin grants. The file's fields are described in server/README.md.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace Server {

struct CurrencyDefinition {
  std::string code;  // two upper-case letters
  std::string displayName;
  int32_t initialBalance = 0;
};

struct CatalogItem {
  std::string itemId;
  std::string displayName;
  std::string itemClass;
  std::string currency;
  int32_t price = 0;
};

// Limits on the coins one grant source may hand out.
struct GrantSourceRule {
  int32_t maxPerGrant = 0;
  int64_t maxPerDay = 0;       // per player and UTC day
  bool oncePerPlayer = false;  // the source pays a player at most once, ever
};

// Limits on a marker currency (the rating marker): small grants, at most once per player.
struct MarkerGrantRule {
  int32_t maxPerGrant = 0;
  bool oncePerPlayer = true;
};

struct EconomyPolicy {
  std::string coinCurrency = "CO";  // grants of it must name a known GrantSource
  int32_t maxGrantsPerMinute = 0;   // per player, over every currency
  std::map<std::string, GrantSourceRule> grantSources;
  std::map<std::string, MarkerGrantRule> markerGrants;  // currency -> rule
};

// What the geolocation endpoint answers on this backend (the local stand-in for a public
// IP-geolocation service: loopback callers have no country of their own).
struct GeolocationAnswer {
  std::string country;      // "India"
  std::string countryCode;  // "IN"
};

struct TitleConfig {
  std::string titleId;  // five upper-case hexadecimal characters
  int64_t sessionTicketLifetimeSeconds = 86400;
  std::vector<CurrencyDefinition> currencies;
  std::string catalogVersion;
  std::vector<CatalogItem> catalog;
  EconomyPolicy policy;
  std::optional<GeolocationAnswer> geolocation;  // absent: the endpoint is not served

  const CurrencyDefinition* FindCurrency(const std::string& code) const;
  const CatalogItem* FindItem(const std::string& itemId) const;

  // Reads and checks a title file; on failure returns nothing and says why in `error`.
  static std::optional<TitleConfig> Load(const std::filesystem::path& path, std::string& error);
  static std::optional<TitleConfig> Parse(const nlohmann::json& json, std::string& error);
};

}  // namespace Server
