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

#include "server/adproof/AdRewardRules.h"
#include "server/proof/WinProofRules.h"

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
  // Set for items a player owns once (the shop's skins and smash effects): the price group
  // whose owned items raise the item's price (see Catalog::priceRisePercent).
  std::string priceGroup;
};

// A catalogue besides the primary one, asked for by its version (the shop's is "shop").
struct Catalog {
  std::string version;
  std::vector<CatalogItem> items;
  // An item with a price group costs price + price x n x priceRisePercent / 100 (whole coins,
  // rounded down), n the items of its group the player already owns.
  int32_t priceRisePercent = 0;

  const CatalogItem* FindItem(const std::string& itemId) const;
  // What `item` costs a player who owns `ownedInGroup` items of its price group.
  int32_t PriceFor(const CatalogItem& item, int64_t ownedInGroup) const;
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

// Provider postbacks ("postbacks" in the title file): with them, survey and offerwall coins
// are paid only against a signed postback of the provider's server (server/PostbackReceiver.h).
struct PostbackRules {
  std::string surveySource = "survey";        // grant source paid by a /postback/survey
  std::string offerwallSource = "offerwall";  // grant source paid by a /postback/offerwall
  int64_t maxAgeSeconds = 86400;  // a new postback whose ts is older is stale (providers retry for hours)
  int64_t maxAheadSeconds = 300;              // ... or further ahead of the backend's clock
};

// How many accounts may be made from one client address, or one device identity, within a
// window (counted in the database). Existing accounts always log in.
struct NewAccountLimit {
  int64_t accounts = 0;
  int64_t windowSeconds = 0;
};
struct AccountLimits {
  NewAccountLimit perAddress{30, 3600};
  NewAccountLimit perDevice{3, 86400};
};

struct TitleConfig {
  std::string titleId;  // five upper-case hexadecimal characters
  int64_t sessionTicketLifetimeSeconds = 86400;
  std::vector<CurrencyDefinition> currencies;
  std::string catalogVersion;  // the primary catalogue (the cash-out's)
  std::vector<CatalogItem> catalog;
  std::vector<Catalog> catalogs;  // the others, by version
  EconomyPolicy policy;
  // Present: the level, wheel and big-reward coins are paid only for verified wins.
  std::optional<WinProofRules> winProofs;
  // Present: the shop's video reward and the video multiplier of level coins and wheel prizes
  // are paid only for a rewarded video the ad network's signed callback proved.
  std::optional<AdRewardRules> adRewards;
  std::optional<GeolocationAnswer> geolocation;  // absent: the endpoint is not served
  // Present: survey and offerwall coins are paid only against a verified postback.
  std::optional<PostbackRules> postbacks;
  AccountLimits accountLimits;

  const CurrencyDefinition* FindCurrency(const std::string& code) const;
  // In the primary catalogue.
  const CatalogItem* FindItem(const std::string& itemId) const;
  // A catalogue other than the primary one; null when the title has none of that version.
  const Catalog* FindCatalog(const std::string& version) const;

  // Reads and checks a title file; on failure returns nothing and says why in `error`.
  static std::optional<TitleConfig> Load(const std::filesystem::path& path, std::string& error);
  static std::optional<TitleConfig> Parse(const nlohmann::json& json, std::string& error);
};

}  // namespace Server
