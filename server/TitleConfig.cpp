/*
 * Turns a title's JSON into a checked TitleConfig, and answers lookups and prices from it. Load
 * reads the file and hands it to Parse, which runs ParseOrThrow; small readers fetch one member
 * each and throw on the first problem, and Parse turns that into the error text, so a caller gets
 * a complete configuration or none. The order of the sections matters: currencies come before the
 * items and policies that name them, and grant sources before the win proofs, ad rewards and
 * postbacks that refer to them.
 */
#include "server/TitleConfig.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <sstream>

namespace Server {
namespace {

// Thrown inside Parse only, turned into the `error` text there.
struct ConfigError {
  // Reaches the user as it stands, so it names the place in the configuration as well as the
  // problem.
  std::string text;
};

// Does not return, which lets the readers below go on without checking a result.
[[noreturn]] void Fail(const std::string& text) { throw ConfigError{text}; }

// The reference points into the caller's JSON and lives only as long as that does. `where` is used
// for the message alone.
const nlohmann::json& Member(const nlohmann::json& object, const char* key, const std::string& where) {
  if (!object.is_object()) Fail(where + " must be an object");
  auto it = object.find(key);
  if (it == object.end()) Fail(where + " lacks \"" + key + "\"");
  return *it;
}

std::string String(const nlohmann::json& object, const char* key, const std::string& where) {
  const auto& value = Member(object, key, where);
  if (!value.is_string()) Fail(where + "." + key + " must be a string");
  return value.get<std::string>();
}

// Only an absent member gives the empty string; one that is present with another type, null
// included, still fails.
std::string OptionalString(const nlohmann::json& object, const char* key, const std::string& where) {
  if (!object.contains(key)) return {};
  return String(object, key, where);
}

int64_t Integer(const nlohmann::json& object, const char* key, const std::string& where, int64_t min,
                int64_t max) {
  const auto& value = Member(object, key, where);
  // A number written with a fraction, even 5.0, is a floating-point value in the JSON library and
  // is refused.
  if (!value.is_number_integer()) Fail(where + "." + key + " must be a whole number");
  // An unsigned value beyond the int64 range turns negative here. Every caller's `min` is 0 or
  // more, so the range check below refuses it; a negative `min` would lose that.
  int64_t number = value.get<int64_t>();
  if (number < min || number > max)
    Fail(where + "." + key + " must lie in " + std::to_string(min) + ".." + std::to_string(max));
  return number;
}

bool OptionalBool(const nlohmann::json& object, const char* key, const std::string& where) {
  if (!object.contains(key)) return false;
  const auto& value = object.at(key);
  if (!value.is_boolean()) Fail(where + "." + key + " must be true or false");
  return value.get<bool>();
}

// Lower case is refused: "1A2F0" passes, "1a2f0" does not.
bool IsTitleId(const std::string& id) {
  if (id.size() != 5) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

bool IsCurrencyCode(const std::string& code) {
  return code.size() == 2 && code[0] >= 'A' && code[0] <= 'Z' && code[1] >= 'A' && code[1] <= 'Z';
}

// The upper bound given to Integer() wherever the result is narrowed to 32 bits, so those casts
// lose nothing.
constexpr int64_t INT32_TOP = std::numeric_limits<int32_t>::max();

// Expects `config` to hold all its currencies already, since the item's currency is looked up
// there. The item's id is read first so that later messages can name the item.
CatalogItem ParseItem(const TitleConfig& config, const nlohmann::json& entry, bool mayHavePriceGroup) {
  CatalogItem item;
  item.itemId = String(entry, "itemId", "catalogue item");
  std::string where = "catalogue item \"" + item.itemId + "\"";
  if (item.itemId.empty()) Fail("catalogue item ids must not be empty");
  item.displayName = OptionalString(entry, "displayName", where);
  item.itemClass = OptionalString(entry, "itemClass", where);
  item.currency = String(entry, "currency", where);
  if (!config.FindCurrency(item.currency)) Fail(where + " is priced in the undefined currency " + item.currency);
  item.price = static_cast<int32_t>(Integer(entry, "price", where, 1, INT32_TOP));
  // Without this member the group stays empty, which PriceFor() takes as a fixed price. An empty
  // string in the file would mean the same, so it is refused instead of passing for a group.
  if (entry.contains("priceGroup")) {
    if (!mayHavePriceGroup) Fail(where + ": price groups belong to the other catalogues, not the primary one");
    item.priceGroup = String(entry, "priceGroup", where);
    if (item.priceGroup.empty()) Fail(where + ".priceGroup must not be empty");
  }
  return item;
}

TitleConfig ParseOrThrow(const nlohmann::json& json) {
  TitleConfig config;
  config.titleId = String(json, "titleId", "title");
  if (!IsTitleId(config.titleId)) Fail("title.titleId must be five upper-case hexadecimal characters");
  // From one minute to 365 days, which is 31,536,000 seconds.
  config.sessionTicketLifetimeSeconds =
      Integer(json, "sessionTicketLifetimeSeconds", "title", 60, 365LL * 24 * 3600);

  const auto& currencies = Member(json, "currencies", "title");
  if (!currencies.is_array() || currencies.empty()) Fail("title.currencies must be a non-empty list");
  for (const auto& entry : currencies) {
    CurrencyDefinition currency;
    currency.code = String(entry, "code", "currency");
    if (!IsCurrencyCode(currency.code)) Fail("currency code \"" + currency.code + "\" must be two upper-case letters");
    std::string where = "currency " + currency.code;
    currency.displayName = OptionalString(entry, "displayName", where);
    currency.initialBalance = static_cast<int32_t>(Integer(entry, "initialBalance", where, 0, INT32_TOP));
    // Checked before the entry is added, or it would find itself.
    if (config.FindCurrency(currency.code)) Fail("currency " + currency.code + " is defined twice");
    config.currencies.push_back(currency);
  }

  config.catalogVersion = String(json, "catalogVersion", "title");
  const auto& catalog = Member(json, "catalog", "title");
  // Unlike the currencies, the primary catalogue may be an empty list.
  if (!catalog.is_array()) Fail("title.catalog must be a list");
  for (const auto& entry : catalog) {
    CatalogItem item = ParseItem(config, entry, false);
    if (config.FindItem(item.itemId)) Fail("catalogue item \"" + item.itemId + "\" is defined twice");
    config.catalog.push_back(item);
  }
  if (json.contains("catalogs")) {
    const auto& catalogs = json.at("catalogs");
    if (!catalogs.is_array()) Fail("title.catalogs must be a list");
    for (const auto& entry : catalogs) {
      Catalog extra;
      extra.version = String(entry, "catalogVersion", "catalogue");
      std::string where = "catalogue \"" + extra.version + "\"";
      if (extra.version.empty()) Fail("catalogue versions must not be empty");
      // Compared with the primary version too, which FindCatalog() does not cover, so that a
      // version names one catalogue only.
      if (extra.version == config.catalogVersion || config.FindCatalog(extra.version))
        Fail(where + " is defined twice");
      // Percent added to the base price for each item already owned in the group; 0, the value
      // when absent, keeps prices flat.
      extra.priceRisePercent =
          entry.contains("priceRisePercent")
              ? static_cast<int32_t>(Integer(entry, "priceRisePercent", where, 0, 1000))
              : 0;
      const auto& items = Member(entry, "items", where);
      if (!items.is_array()) Fail(where + ".items must be a list");
      for (const auto& itemEntry : items) {
        CatalogItem item = ParseItem(config, itemEntry, true);
        // Ids must be unique within one catalogue only; the same id may appear in another, with
        // another price.
        if (extra.FindItem(item.itemId)) Fail("catalogue item \"" + item.itemId + "\" of " + where + " is defined twice");
        extra.items.push_back(item);
      }
      config.catalogs.push_back(std::move(extra));
    }
  }

  const auto& policy = Member(json, "economyPolicy", "title");
  const std::string where = "economyPolicy";
  config.policy.coinCurrency = String(policy, "coinCurrency", where);
  if (!config.FindCurrency(config.policy.coinCurrency))
    Fail("economyPolicy.coinCurrency names the undefined currency " + config.policy.coinCurrency);
  config.policy.maxGrantsPerMinute = static_cast<int32_t>(Integer(policy, "maxGrantsPerMinute", where, 1, INT32_TOP));
  const auto& sources = Member(policy, "grantSources", where);
  if (!sources.is_object() || sources.empty()) Fail("economyPolicy.grantSources must be a non-empty object");
  for (const auto& [name, entry] : sources.items()) {
    std::string at = "grant source \"" + name + "\"";
    GrantSourceRule rule;
    rule.maxPerGrant = static_cast<int32_t>(Integer(entry, "maxPerGrant", at, 1, INT32_TOP));
    // The daily limit is kept in 64 bits, as many grants of up to the 32-bit maximum may add up in
    // a day. It is not compared with maxPerGrant here.
    rule.maxPerDay = Integer(entry, "maxPerDay", at, 1, std::numeric_limits<int64_t>::max());
    rule.oncePerPlayer = OptionalBool(entry, "oncePerPlayer", at);
    config.policy.grantSources[name] = rule;
  }
  if (policy.contains("markerGrants")) {
    const auto& markers = policy.at("markerGrants");
    if (!markers.is_object()) Fail("economyPolicy.markerGrants must be an object");
    for (const auto& [code, entry] : markers.items()) {
      std::string at = "marker currency " + code;
      if (!config.FindCurrency(code)) Fail("economyPolicy.markerGrants names the undefined currency " + code);
      // Keeps the two rule sets apart: coins fall under grantSources, the other listed currencies
      // under these rules.
      if (code == config.policy.coinCurrency) Fail("the coin currency cannot also be a marker currency");
      MarkerGrantRule rule;
      rule.maxPerGrant = static_cast<int32_t>(Integer(entry, "maxPerGrant", at, 1, INT32_TOP));
      // The default is the opposite of the one for grant sources: a marker counts as once per
      // player unless the file says false.
      rule.oncePerPlayer = entry.contains("oncePerPlayer") ? OptionalBool(entry, "oncePerPlayer", at) : true;
      config.policy.markerGrants[code] = rule;
    }
  }
  if (json.contains("winProofs")) {
    std::string error;
    // The callback lets the rules check the source names they mention against the policy read
    // above, so this must stay after the grantSources loop. The same holds for adRewards.
    config.winProofs = WinProofRules::Parse(
        json.at("winProofs"), [&](const std::string& source) { return config.policy.grantSources.count(source) > 0; },
        error);
    if (!config.winProofs) Fail(error);
  }
  if (json.contains("adRewards")) {
    std::string error;
    config.adRewards = AdRewardRules::Parse(
        json.at("adRewards"), [&](const std::string& source) { return config.policy.grantSources.count(source) > 0; },
        error);
    if (!config.adRewards) Fail(error);
  }
  if (json.contains("postbacks")) {
    const auto& entry = json.at("postbacks");
    const std::string at = "postbacks";
    if (!entry.is_object()) Fail("postbacks must be an object");
    PostbackRules rules;
    if (entry.contains("surveySource")) rules.surveySource = String(entry, "surveySource", at);
    if (entry.contains("offerwallSource")) rules.offerwallSource = String(entry, "offerwallSource", at);
    // The defaults in PostbackRules are checked as well: even an empty postbacks object needs both
    // default sources to be defined in grantSources.
    for (const std::string* source : {&rules.surveySource, &rules.offerwallSource})
      if (!config.policy.grantSources.count(*source))
        Fail("postbacks names the grant source \"" + *source + "\", which economyPolicy.grantSources lacks");
    if (rules.surveySource == rules.offerwallSource) Fail("postbacks.surveySource and .offerwallSource must differ");
    // The age may be set from one minute to 30 days (2,592,000 seconds), the time ahead from 0 to
    // one hour; members left out keep the defaults of PostbackRules.
    if (entry.contains("maxAgeSeconds")) rules.maxAgeSeconds = Integer(entry, "maxAgeSeconds", at, 60, 30LL * 86400);
    if (entry.contains("maxAheadSeconds")) rules.maxAheadSeconds = Integer(entry, "maxAheadSeconds", at, 0, 3600);
    config.postbacks = rules;
  }
  if (json.contains("accountLimits")) {
    const auto& entry = json.at("accountLimits");
    if (!entry.is_object()) Fail("accountLimits must be an object");
    // A limit left out keeps its default, but one that is present must give both numbers: a count
    // without its window fails in Integer().
    auto limit = [&](const char* key, NewAccountLimit& out) {
      if (!entry.contains(key)) return;
      const std::string at = std::string("accountLimits.") + key;
      out.accounts = Integer(entry.at(key), "accounts", at, 1, 1'000'000'000);
      out.windowSeconds = Integer(entry.at(key), "windowSeconds", at, 1, 365LL * 86400);
    };
    limit("perAddress", config.accountLimits.perAddress);
    limit("perDevice", config.accountLimits.perDevice);
  }
  if (json.contains("geolocation")) {
    const auto& answer = json.at("geolocation");
    GeolocationAnswer geolocation;
    geolocation.country = String(answer, "country", "geolocation");
    geolocation.countryCode = String(answer, "countryCode", "geolocation");
    if (geolocation.country.empty() || geolocation.country.size() > 100)
      Fail("geolocation.country must be 1..100 characters");
    // Country codes have the same form as currency codes, two letters A to Z, so the check is
    // shared. Only the form is tested, not whether the country exists.
    if (geolocation.countryCode.size() != 2 || !IsCurrencyCode(geolocation.countryCode))
      Fail("geolocation.countryCode must be two upper-case letters");
    config.geolocation = geolocation;
  }
  return config;
}

}  // namespace

// Returns nullptr for an unknown code. The pointer leads into the `currencies` vector and must not
// be kept across a change to it; the parser uses the result only as a yes or no while the list
// still grows.
const CurrencyDefinition* TitleConfig::FindCurrency(const std::string& code) const {
  for (const auto& currency : currencies)
    if (currency.code == code) return &currency;
  return nullptr;
}

// Searches the primary catalogue only; items of the others are found through FindCatalog() and
// Catalog::FindItem().
const CatalogItem* TitleConfig::FindItem(const std::string& itemId) const {
  for (const auto& item : catalog)
    if (item.itemId == itemId) return &item;
  return nullptr;
}

// Knows the additional catalogues only, so the primary catalogVersion gives nullptr here.
const Catalog* TitleConfig::FindCatalog(const std::string& version) const {
  for (const auto& extra : catalogs)
    if (extra.version == version) return &extra;
  return nullptr;
}

const CatalogItem* Catalog::FindItem(const std::string& itemId) const {
  for (const auto& item : items)
    if (item.itemId == itemId) return &item;
  return nullptr;
}

// The price rises in a straight line with the number owned, not compounding: at a price of 1000, a
// rise of 10 percent and 3 owned, it is 1000 + 1000 * 3 * 10 / 100 = 1300. The division comes last
// and drops the fraction, so a price of 5 with one owned stays 5. Results above the 32-bit maximum
// are cut to it.
int32_t Catalog::PriceFor(const CatalogItem& item, int64_t ownedInGroup) const {
  if (item.priceGroup.empty()) return item.price;
  // In 64 bits: a long-owned group must not wrap the price round to something cheap.
  const int64_t price = int64_t{item.price} + int64_t{item.price} * ownedInGroup * priceRisePercent / 100;
  return static_cast<int32_t>(std::min<int64_t>(price, INT32_TOP));
}

// On failure `error` is set and nothing is returned; on success `error` is left as it was.
// Exceptions of the JSON library are caught too, so a failed access ends as an error text like the
// other problems.
std::optional<TitleConfig> TitleConfig::Parse(const nlohmann::json& json, std::string& error) {
  try {
    return ParseOrThrow(json);
  } catch (const ConfigError& failure) {
    error = failure.text;
  } catch (const nlohmann::json::exception& failure) {
    error = failure.what();
  }
  return std::nullopt;
}

std::optional<TitleConfig> TitleConfig::Load(const std::filesystem::path& path, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "cannot open " + path.string();
    return std::nullopt;
  }
  std::stringstream text;
  text << file.rdbuf();
  // With exceptions switched off, malformed text yields a discarded value, which the next check
  // turns into an error.
  auto json = nlohmann::json::parse(text.str(), nullptr, false);
  if (json.is_discarded()) {
    error = path.string() + " is not valid JSON";
    return std::nullopt;
  }
  auto config = Parse(json, error);
  // Parse() does not know the file, so its path is put in front here.
  if (!config) error = path.string() + ": " + error;
  return config;
}

}  // namespace Server
