/*
 * Turns one named client call with its JSON body into an HTTP status and a JSON answer. Handle
 * passes the call to Dispatch, which checks the name, then the session ticket, then the body, and
 * only then runs the call's own method. Those methods read their fields through the helpers at the
 * top, which throw FieldError on a bad field, while refusals on the title's rules are returned as
 * a CallResult. Handle catches whatever is thrown, so both kinds end in Answer. Changes to
 * accounts, balances and items are left to the store, which receives requests already checked
 * against the title's configuration.
 */
#include "server/ClientApi.h"

#include <chrono>
#include <limits>

#include <fmt/format.h>

#include "platform/runtime/Log.h"
#include "server/adproof/AdRewardCallbacks.h"
#include "server/PostbackProofs.h"
#include "server/proof/WinProofs.h"

namespace Server {
namespace {

// These limits are compared with std::string::size(), so they count UTF-8 bytes: 100 bytes hold
// 100 ASCII letters but only 50 letters of two bytes each.
constexpr size_t MAX_ID_LENGTH = 100;
constexpr size_t MAX_TAG_LENGTH = 128;
constexpr size_t MAX_TITLE_DATA_KEYS = 100;
// A login's CustomTags entry naming the device beyond the login's own id (a hardware
// identity), for the limit on new accounts per device.
constexpr const char* DEVICE_IDENTITY_TAG = "DeviceIdentity";

// A refused field: InvalidParams with errorDetails {field: [message]}.
struct FieldError {
  // Becomes the key in the answer's error details. For a bad tag this is the tag's own name, such
  // as GrantSource, while a CustomTags entry that is not a string is reported under CustomTags.
  std::string field;
  std::string message;
};

WireError ToWireError(const FieldError& failure) {
  WireError error{WireErrorKind::InvalidParams, failure.message};
  error.details[failure.field] = {failure.message};
  return error;
}

// Throws instead of returning, so the readers below can use a value straight after their checks.
// FieldError does not derive from std::exception, so code that calls these helpers needs a handler
// for it, as Handle has; otherwise a client's mistake would be answered as an internal error.
[[noreturn]] void RefuseField(const std::string& field, const std::string& message) {
  throw FieldError{field, message};
}

// An absent field and an explicit null both give nullopt, but an empty string is returned as a
// value. Callers for which empty means "not given" have to test for that themselves, as
// PurchaseItem does with StoreId.
std::optional<std::string> OptionalString(const nlohmann::json& request, const char* field, size_t maxLength) {
  auto it = request.find(field);
  if (it == request.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) RefuseField(field, fmt::format("{} must be a string", field));
  const auto& text = it->get_ref<const std::string&>();
  if (text.size() > maxLength) RefuseField(field, fmt::format("{} is longer than {} characters", field, maxLength));
  return text;
}

std::string RequiredString(const nlohmann::json& request, const char* field, size_t maxLength) {
  auto text = OptionalString(request, field, maxLength);
  if (!text || text->empty()) RefuseField(field, fmt::format("{} is required", field));
  return *text;
}

// Accepts only numbers the parser stored as integers: 5 passes, while 5.0 is a floating-point
// value and is refused, as is "5".
int32_t RequiredInt32(const nlohmann::json& request, const char* field) {
  auto it = request.find(field);
  if (it == request.end() || it->is_null()) RefuseField(field, fmt::format("{} is required", field));
  if (!it->is_number_integer()) RefuseField(field, fmt::format("{} must be a whole number", field));
  // The parser keeps non-negative integers as unsigned 64-bit, so they are compared unsigned. Read
  // as int64_t first, 18446744073709551615 would turn into -1 and pass the range check; this way
  // it is refused, as is 3000000000, which exceeds 2147483647.
  bool fits = it->is_number_unsigned()
                  ? it->get<uint64_t>() <= uint64_t{std::numeric_limits<int32_t>::max()}
                  : it->get<int64_t>() >= std::numeric_limits<int32_t>::min() &&
                        it->get<int64_t>() <= std::numeric_limits<int32_t>::max();
  if (!fits) RefuseField(field, fmt::format("{} does not fit a 32-bit integer", field));
  return static_cast<int32_t>(it->get<int64_t>());
}

// Absent and null both mean false, so a login creates an account only when CreateAccount is
// explicitly true.
bool OptionalBool(const nlohmann::json& request, const char* field) {
  auto it = request.find(field);
  if (it == request.end() || it->is_null()) return false;
  if (!it->is_boolean()) RefuseField(field, fmt::format("{} must be true or false", field));
  return it->get<bool>();
}

// Which tags matter depends on the call: ChangeCurrency passes on the key, the source and the
// proofs, PurchaseItem only the key, and Login only the device identity. The other calls read the
// tags just to have their shape checked.
struct Tags {
  std::optional<std::string> idempotencyKey;
  std::optional<std::string> grantSource;
  std::optional<std::string> deviceIdentity;  // a login's: what the device says it is
  std::map<std::string, std::string> proofs;  // the tags naming a grant's proof
};

Tags ReadCustomTags(const nlohmann::json& request) {
  Tags tags;
  auto it = request.find("CustomTags");
  if (it == request.end() || it->is_null()) return tags;
  if (!it->is_object()) RefuseField("CustomTags", "CustomTags must be an object of strings");
  // Runs over all entries, including tags the backend does not use, before one is picked out. A
  // null tag is therefore refused here, although OptionalString alone would treat it as absent.
  for (const auto& [key, value] : it->items())
    if (!value.is_string()) RefuseField("CustomTags", fmt::format("CustomTags.{} must be a string", key));
  // No key at all is allowed and stays nullopt. An empty key is refused, so the store is never
  // handed a key that unrelated requests would share.
  tags.idempotencyKey = OptionalString(*it, "IdempotencyKey", MAX_TAG_LENGTH);
  if (tags.idempotencyKey && tags.idempotencyKey->empty())
    RefuseField("IdempotencyKey", "IdempotencyKey must not be empty");
  tags.grantSource = OptionalString(*it, "GrantSource", MAX_TAG_LENGTH);
  for (const char* proof : {WinProofs::PLAY_TAG, PostbackProofs::POSTBACK_TAG, AdRewardCallbacks::REWARD_TAG})
    if (auto named = OptionalString(*it, proof, MAX_TAG_LENGTH)) tags.proofs[proof] = *named;
  tags.deviceIdentity = OptionalString(*it, DEVICE_IDENTITY_TAG, MAX_TAG_LENGTH);
  return tags;
}

// The JSON parser takes a NUL byte for the end of its input, so a body of a valid object, a
// NUL and anything at all would pass; bytes after the object are refused here instead.
std::optional<nlohmann::json> ParseBody(const std::string& body) {
  if (body.find('\0') != std::string::npos) return std::nullopt;
  // With exceptions switched off, malformed text comes back as a discarded value. An empty body
  // ends the same way, and arrays or bare values fail the object test, so the callers can look up
  // fields without checking the type again.
  auto request = nlohmann::json::parse(body, nullptr, false);
  if (request.is_discarded() || !request.is_object()) return std::nullopt;
  return request;
}

// What an idempotent change is compared by when its key comes again: the whole request,
// with the object keys in order.
std::string RequestFingerprint(const nlohmann::json& request) {
  // The JSON object sorts its keys, so {"b":2,"a":1} and {"a":1,"b":2} give the same text.
  // CustomTags are part of it, so a repeat with a different GrantSource gives a different
  // fingerprint. Invalid UTF-8 is replaced instead of making dump throw.
  return request.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The length is tested first, which keeps code[1] in range for empty and one-letter input. "GD"
// passes; "Gd" and "GDX" do not.
bool IsCurrencyCode(const std::string& code) {
  return code.size() == 2 && code[0] >= 'A' && code[0] <= 'Z' && code[1] >= 'A' && code[1] <= 'Z';
}

}  // namespace

// Keeps references to the title and the store and a plain pointer to the title data, so all of
// them must outlive this object.
ClientApi::ClientApi(const TitleConfig& title, BackendStore& store, TitleData* titleData)
    : title(title), store(store), titleData(titleData) {}

// Dispatch relies on this list: a call that none of its branches matches is answered as
// GetUserInventory. A name added here therefore needs its own branch there, or clients would get
// an inventory for it.
bool ClientApi::IsKnownCall(const std::string& call) {
  return call == "LoginWithAndroidDeviceID" || call == "LoginWithCustomID" || call == "AddUserVirtualCurrency" ||
         call == "SubtractUserVirtualCurrency" || call == "GetUserInventory" || call == "PurchaseItem" ||
         call == "GetTitleData" || call == "GetCatalogItems" || call == "ExecuteCloudScript";
}

// Every text in an answer is UTF-8 already; should one not be, it is answered with
// replacement characters rather than an exception.
HttpAnswer ClientApi::Answer(const WireError& error) {
  return {error.HttpStatus(), error.ToJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

// An error takes precedence: when one is set, the result's data is not sent.
HttpAnswer ClientApi::Answer(const CallResult& result) {
  if (result.error) return Answer(*result.error);
  return {200, SuccessJson(result.data).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

// The boundary for exceptions thrown while a call is handled. A FieldError keeps its message,
// because that tells the client which field to correct. Other exceptions are logged with their
// text, but the client gets only a general sentence, so internal details stay in the log.
HttpAnswer ClientApi::Handle(const std::string& call, const std::string& body,
                             const std::optional<std::string>& authorization, const std::string& clientAddress) {
  CallResult result;
  try {
    result = Dispatch(call, body, authorization, clientAddress);
  } catch (const FieldError& failure) {
    result = CallResult::Failure(ToWireError(failure));
  } catch (const std::exception& failure) {
    Engine::Log::Error(fmt::format("[LocalBackend] {} failed: {}", call, failure.what()));
    result = CallResult::Failure(WireErrorKind::InternalServerError, "The backend could not handle the request");
  } catch (...) {
    Engine::Log::Error(fmt::format("[LocalBackend] {} failed with an unknown error", call));
    result = CallResult::Failure(WireErrorKind::InternalServerError, "The backend could not handle the request");
  }
  // Refusals are ordinary client mistakes and are logged at debug level. Internal errors are left
  // out, since those that were thrown have already been logged above.
  if (result.error && result.error->kind != WireErrorKind::InternalServerError)
    Engine::Log::Debug(fmt::format("[LocalBackend] Refused {}: {} ({})", call, result.error->Name(),
                                   result.error->message));
  return Answer(result);
}

// The order of the checks decides which error a client sees: an unknown name gives 404 even
// without a ticket, and a missing or expired ticket is reported before the body is parsed. A
// malformed body is thus reported only for a login or a caller with a valid ticket.
CallResult ClientApi::Dispatch(const std::string& call, const std::string& body,
                               const std::optional<std::string>& authorization, const std::string& clientAddress) {
  if (!IsKnownCall(call)) {
    WireError error{WireErrorKind::InvalidParams, fmt::format("Unknown call \"{}\"", call)};
    error.httpStatusOverride = 404;
    return CallResult::Failure(error);
  }
  bool login = call == "LoginWithAndroidDeviceID" || call == "LoginWithCustomID";
  // Stays empty for a login. For the other calls it comes from the ticket alone, so no field in
  // the request can select another player's account.
  std::string playFabId;
  if (!login) {
    if (!authorization || authorization->empty())
      return CallResult::Failure(WireErrorKind::NotAuthenticated,
                                 "This call needs the session ticket of a login in the X-Authorization header");
    auto player = store.PlayerForTicket(*authorization);
    if (!player)
      return CallResult::Failure(WireErrorKind::InvalidSessionTicket,
                                 "The session ticket is unknown or has expired; log in again");
    playFabId = *player;
  }

  auto request = ParseBody(body);
  if (!request)
    return CallResult::Failure(WireErrorKind::InvalidParams,
                               "The request body must be exactly one JSON object and nothing after it");

  if (call == "LoginWithAndroidDeviceID") return Login(IdentityKind::AndroidDevice, *request, clientAddress);
  if (call == "LoginWithCustomID") return Login(IdentityKind::CustomId, *request, clientAddress);
  if (call == "AddUserVirtualCurrency") return ChangeCurrency(playFabId, *request, false);
  if (call == "SubtractUserVirtualCurrency") return ChangeCurrency(playFabId, *request, true);
  if (call == "PurchaseItem") return PurchaseItem(playFabId, *request);
  if (call == "GetTitleData") return GetTitleData(*request);
  if (call == "GetCatalogItems") return CatalogItems(*request);
  if (call == "ExecuteCloudScript") return ExecuteCloudScript(playFabId, *request);
  ReadCustomTags(*request);  // GetUserInventory: nothing else to check
  return store.Inventory(playFabId);
}

// All fields are read before the title is compared, so a malformed request gets InvalidParams even
// if its TitleId is wrong as well.
CallResult ClientApi::Login(IdentityKind kind, const nlohmann::json& request, const std::string& clientAddress) {
  std::string titleId = RequiredString(request, "TitleId", MAX_ID_LENGTH);
  const char* idField = kind == IdentityKind::AndroidDevice ? "AndroidDeviceId" : "CustomId";
  std::string externalId = RequiredString(request, idField, MAX_ID_LENGTH);
  bool createAccount = OptionalBool(request, "CreateAccount");
  if (kind == IdentityKind::AndroidDevice) {
    // The values are not used; the calls are there for their checks, which refuse a wrong type or
    // an overlong text.
    OptionalString(request, "OS", MAX_ID_LENGTH);
    OptionalString(request, "AndroidDevice", MAX_ID_LENGTH);
  }
  Tags tags = ReadCustomTags(request);
  if (titleId != title.titleId)
    return CallResult::Failure(WireErrorKind::InvalidTitleId, fmt::format("Unknown title \"{}\"", titleId));
  // A login without the device tag hands over an empty identity, the same as one that sends the
  // tag empty.
  return store.Login(kind, externalId, createAccount, NewAccountOrigin{clientAddress, tags.deviceIdentity.value_or("")});
}

// Serves both adding and subtracting. The direction travels in `subtract` and the amount stays
// positive, from 1 to 2147483647.
CallResult ClientApi::ChangeCurrency(const std::string& playFabId, const nlohmann::json& request, bool subtract) {
  std::string currency = RequiredString(request, "VirtualCurrency", MAX_ID_LENGTH);
  int32_t amount = RequiredInt32(request, "Amount");
  Tags tags = ReadCustomTags(request);
  // Without this, adding -5 would be a subtraction under another name, and subtracting -5 a grant.
  if (amount <= 0) RefuseField("Amount", "Amount must be positive");
  // Separates a malformed code from an unknown one: "gold" is InvalidParams, while "ZZ" in a title
  // without that currency is InvalidVirtualCurrency.
  if (!IsCurrencyCode(currency)) RefuseField("VirtualCurrency", "VirtualCurrency must be two upper-case letters");
  if (!title.FindCurrency(currency))
    return CallResult::Failure(WireErrorKind::InvalidVirtualCurrency,
                               fmt::format("The title has no virtual currency {}", currency));
  CurrencyChange change{playFabId, currency, amount, subtract, tags.grantSource, tags.idempotencyKey,
                        RequestFingerprint(request), tags.proofs};
  return store.ChangeCurrency(change);
}

// The client states the price and currency it expects to pay, and both are compared with the
// catalogue, so a client with an outdated catalogue is refused instead of being charged a price it
// did not show.
CallResult ClientApi::PurchaseItem(const std::string& playFabId, const nlohmann::json& request) {
  std::string itemId = RequiredString(request, "ItemId", MAX_ID_LENGTH);
  int32_t price = RequiredInt32(request, "Price");
  std::string currency = RequiredString(request, "VirtualCurrency", MAX_ID_LENGTH);
  auto catalogVersion = OptionalString(request, "CatalogVersion", MAX_ID_LENGTH);
  auto storeId = OptionalString(request, "StoreId", MAX_ID_LENGTH);
  OptionalString(request, "CharacterId", MAX_ID_LENGTH);
  Tags tags = ReadCustomTags(request);

  // An empty StoreId counts as none; any other value is refused.
  if (storeId && !storeId->empty())
    return CallResult::Failure(WireErrorKind::StoreNotFound, fmt::format("The title has no store \"{}\"", *storeId));
  // A missing version, an empty one and the title's own version all select the main catalogue, for
  // which `other` stays null.
  const bool primary = !catalogVersion || catalogVersion->empty() || *catalogVersion == title.catalogVersion;
  const Catalog* other = primary ? nullptr : title.FindCatalog(*catalogVersion);
  // An unknown catalogue version leaves both `other` and `item` null, so it is answered as
  // ItemNotFound, unlike in CatalogItems, which reports the version itself.
  const CatalogItem* item = primary ? title.FindItem(itemId) : other ? other->FindItem(itemId) : nullptr;
  if (!item)
    return CallResult::Failure(WireErrorKind::ItemNotFound,
                               fmt::format("The catalogue has no item \"{}\"", itemId));
  if (!title.FindCurrency(currency))
    return CallResult::Failure(WireErrorKind::InvalidVirtualCurrency,
                               fmt::format("The title has no virtual currency {}", currency));
  if (currency != item->currency)
    return CallResult::Failure(WireErrorKind::WrongVirtualCurrency,
                               fmt::format("\"{}\" is priced in {}, not {}", itemId, item->currency, currency));
  // The price of an item of a price group depends on what the player owns: the store checks it
  // in the purchase's own transaction.
  if (item->priceGroup.empty() && price != item->price)
    return CallResult::Failure(WireErrorKind::WrongPrice,
                               fmt::format("\"{}\" costs {} {}, not {}", itemId, item->price, item->currency, price));
  return store.PurchaseItem(Purchase{playFabId, item, tags.idempotencyKey, RequestFingerprint(request), other, price});
}

CallResult ClientApi::CatalogItems(const nlohmann::json& request) {
  auto catalogVersion = OptionalString(request, "CatalogVersion", MAX_ID_LENGTH);
  ReadCustomTags(request);
  const bool primary = !catalogVersion || catalogVersion->empty() || *catalogVersion == title.catalogVersion;
  const Catalog* other = primary ? nullptr : title.FindCatalog(*catalogVersion);
  // Must come before the two selections below, which dereference `other` whenever the main
  // catalogue was not chosen.
  if (!primary && !other) {
    WireError error{WireErrorKind::InvalidParams, fmt::format("The title has no catalogue \"{}\"", *catalogVersion)};
    error.details["CatalogVersion"] = {error.message};
    return CallResult::Failure(error);
  }
  const std::string& version = primary ? title.catalogVersion : other->version;
  const std::vector<CatalogItem>& items = primary ? title.catalog : other->items;
  nlohmann::json list = nlohmann::json::array();
  for (const CatalogItem& item : items) {
    // The double braces around currency and price make a JSON object keyed by the currency, such
    // as {"GD": 500}. The flags and the edition count are the same for every item.
    nlohmann::json entry = {{"ItemId", item.itemId},
                            {"CatalogVersion", version},
                            {"VirtualCurrencyPrices", {{item.currency, item.price}}},
                            {"CanBecomeCharacter", false},
                            {"IsStackable", false},
                            {"IsTradable", false},
                            {"IsLimitedEdition", false},
                            {"InitialLimitedEditionCount", 0}};
    // Empty texts are left out of the entry, so a client sees a missing field and not an empty
    // string.
    if (!item.displayName.empty()) entry["DisplayName"] = item.displayName;
    if (!item.itemClass.empty()) entry["ItemClass"] = item.itemClass;
    if (!item.priceGroup.empty()) {
      // The listed price is the group's base; how owned items raise it travels with the item.
      entry["Tags"] = nlohmann::json::array({item.priceGroup});
      entry["CustomData"] =
          nlohmann::json{{"priceGroup", item.priceGroup}, {"priceRisePercent", other->priceRisePercent}}.dump();
    }
    list.push_back(std::move(entry));
  }
  return CallResult::Success({{"Catalog", std::move(list)}});
}

// The title's remote settings, all of them or the keys asked for (keys it does not have are
// left out, as PlayFab does).
CallResult ClientApi::GetTitleData(const nlohmann::json& request) {
  std::vector<std::string> keys;
  // Absent, null and an empty list all leave `keys` empty, which further down means every setting.
  if (auto it = request.find("Keys"); it != request.end() && !it->is_null()) {
    if (!it->is_array()) RefuseField("Keys", "Keys must be a list of strings");
    // Checked before the keys are copied, so an oversized list costs no further work. Exactly 100
    // keys are accepted, 101 are refused.
    if (it->size() > MAX_TITLE_DATA_KEYS) RefuseField("Keys", fmt::format("Keys holds more than {} keys", MAX_TITLE_DATA_KEYS));
    for (const auto& key : *it) {
      if (!key.is_string()) RefuseField("Keys", "Keys must be a list of strings");
      if (key.get_ref<const std::string&>().size() > TitleData::MAX_KEY_LENGTH)
        RefuseField("Keys", fmt::format("a key in Keys is longer than {} characters", TitleData::MAX_KEY_LENGTH));
      keys.push_back(key.get<std::string>());
    }
  }
  OptionalString(request, "OverrideLabel", MAX_ID_LENGTH);
  ReadCustomTags(request);
  TitleData::Values values = titleData ? titleData->Current() : TitleData::Values{};
  nlohmann::json data = nlohmann::json::object();
  if (keys.empty()) {
    for (const auto& [key, value] : values) data[key] = value;
  } else {
    // A key asked for twice writes the same entry twice, so the answer holds it once.
    for (const std::string& key : keys)
      if (auto found = values.find(key); found != values.end()) data[key] = found->second;
  }
  return CallResult::Success({{"Data", std::move(data)}});
}

// PlayFab runs the title's own functions here; a function that fails answers 200 with its
// Error set in the result, which the caller must check.
CallResult ClientApi::ExecuteCloudScript(const std::string& playFabId, const nlohmann::json& request) {
  std::string function = RequiredString(request, "FunctionName", MAX_ID_LENGTH);
  auto revision = OptionalString(request, "RevisionSelection", MAX_ID_LENGTH);
  // The selection is checked but does not choose anything: the same functions run for each value,
  // and the answer always gives revision 1.
  if (revision && *revision != "Live" && *revision != "Latest" && *revision != "Specific")
    RefuseField("RevisionSelection", "RevisionSelection must be Live, Latest or Specific");
  // The const operator[] must not be used with a missing key, so contains has to come first. Null
  // counts as not given.
  if (request.contains("SpecificRevision") && !request["SpecificRevision"].is_null())
    RequiredInt32(request, "SpecificRevision");
  OptionalBool(request, "GeneratePlayStreamEvent");
  ReadCustomTags(request);
  // Started after the request checks, so the reported time covers finding and running the
  // function. A steady clock keeps it from jumping when the system time is set.
  const auto started = std::chrono::steady_clock::now();
  nlohmann::json data = {{"FunctionName", function}, {"Revision", 1},           {"Logs", nlohmann::json::array()},
                         {"ProcessorTimeSeconds", 0.0}, {"MemoryConsumedBytes", 0}, {"APIRequestsIssued", 0},
                         {"HttpRequestsIssued", 0}};
  // Moves `data` into the result, so it may be called only once and after the last field has been
  // written; each path below returns with it directly.
  auto finish = [&] {
    data["ExecutionTimeSeconds"] =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return CallResult::Success(std::move(data));
  };
  // Both a backend without functions and an unknown name are answered as a success that carries an
  // Error in its data.
  if (!cloudScript || !cloudScript->HasFunction(function)) {
    data["Error"] = {{"Error", "CloudScriptNotFound"},
                     {"Message", fmt::format("No function named \"{}\" was found to execute", function)}};
    return finish();
  }
  static const nlohmann::json NO_PARAMETER = nlohmann::json::object();
  // Only an absent parameter is replaced by an empty object; an explicit null reaches the function
  // as null.
  auto parameter = request.find("FunctionParameter");
  WinProofs::Outcome outcome =
      cloudScript->Execute(playFabId, function, parameter == request.end() ? NO_PARAMETER : *parameter);
  // Two kinds of failure part here: a failed result is returned as it is and becomes a wire error,
  // while a script error goes into the data of a 200 answer.
  if (!outcome.result.Ok()) return outcome.result;
  if (!outcome.scriptError.empty())
    data["Error"] = {{"Error", outcome.scriptError}, {"Message", outcome.message}};
  else
    data["FunctionResult"] = std::move(outcome.result.data);
  return finish();
}

}  // namespace Server
