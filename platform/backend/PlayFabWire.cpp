/*
 * Turns request structs into JSON bodies and turns HTTP answers back into result structs,
 * reporting problems as text or as a PlayFabError. An answer goes through ParseEnvelope first,
 * which gives either the "data" object or an error; the matching FromJson overload then reads that
 * object. The FromJson overloads rest on FieldReader, which keeps the first problem and prefixes
 * it with the path of the field. A result struct may already be partly filled when FromJson
 * returns a problem, so its contents count only when the returned string is empty.
 */
#include "platform/backend/PlayFabWire.h"

#include <algorithm>
#include <limits>

namespace PlayFab {
namespace {

using nlohmann::json;

// Reads fields of one JSON object; the first problem found is kept and later reads are
// skipped, so the caller checks Problem() once at the end.
class FieldReader {
 public:
  // A value that is not an object sets the problem at once, so every later read does nothing and
  // the caller's one check at the end still catches it. With the path "data" the text is "data:
  // not an object".
  FieldReader(const json& object, std::string path) : object(object), path(std::move(path)) {
    if (!object.is_object()) problem = Name("") + "not an object";
  }

  const std::string& Problem() const { return problem; }

  // An absent optional field leaves out untouched, so whatever default the struct holds survives.
  // A required field must be present and not null, but an empty string passes.
  void String(const char* key, std::string& out, bool required = false) {
    const json* value = Find(key, required);
    if (!value) return;
    if (!value->is_string()) return Fail(key, "not a string");
    out = value->get<std::string>();
  }
  // Reads into a local string first, so out is set only by a well-formed value. Absent and null
  // leave it as it was, while an empty string in the JSON does set it.
  void String(const char* key, std::optional<std::string>& out) {
    std::string text;
    const json* value = Find(key, false);
    if (!value) return;
    String(key, text);
    if (problem.empty()) out = text;
  }
  // Only JSON true and false are accepted; a 0 or 1 is reported as "not a boolean".
  void Bool(const char* key, bool& out, bool required = false) {
    const json* value = Find(key, required);
    if (!value) return;
    if (!value->is_boolean()) return Fail(key, "not a boolean");
    out = value->get<bool>();
  }
  void Int32(const char* key, std::int32_t& out, bool required = false) {
    std::int64_t number = 0;
    if (Integer(key, required, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), number))
      out = static_cast<std::int32_t>(number);
  }
  void Int32(const char* key, std::optional<std::int32_t>& out) {
    std::int32_t number = 0;
    // Checked before the plain overload runs, because that one leaves number at 0 for an absent
    // field and the optional would then hold a 0 the backend never sent.
    if (!Find(key, false)) return;
    Int32(key, number);
    if (problem.empty()) out = number;
  }
  void UInt32(const char* key, std::uint32_t& out, bool required = false) {
    std::int64_t number = 0;
    // The 64-bit intermediate can hold the whole unsigned 32-bit range, up to 4294967295, so the
    // range check happens before anything is narrowed.
    if (Integer(key, required, 0, std::numeric_limits<std::uint32_t>::max(), number))
      out = static_cast<std::uint32_t>(number);
  }
  // Appends to out rather than replacing it. If an entry is not a string, the entries before it
  // stay in out and the problem is set.
  void StringList(const char* key, std::vector<std::string>& out) {
    const json* value = Find(key, false);
    if (!value) return;
    if (!value->is_array()) return Fail(key, "not a list");
    for (const json& item : *value) {
      if (!item.is_string()) return Fail(key, "holds a value that is not a string");
      out.push_back(item.get<std::string>());
    }
  }
  // A null entry inside the map is a problem here, unlike a null field, which counts as absent.
  // Entries with a name already in out overwrite the old value.
  void StringMap(const char* key, std::map<std::string, std::string>& out) {
    const json* value = Find(key, false);
    if (!value) return;
    if (!value->is_object()) return Fail(key, "not an object");
    for (const auto& [name, item] : value->items()) {
      if (!item.is_string()) return Fail(key, "holds a value that is not a string");
      out[name] = item.get<std::string>();
    }
  }
  // An optional field holding an object or a list, or null when absent.
  const json* Nested(const char* key, bool wantArray) {
    // Null comes back both for an absent field and for one of the wrong type; only Problem() tells
    // the two apart, so callers check it as well as the pointer.
    const json* value = Find(key, false);
    if (!value) return nullptr;
    if (wantArray ? !value->is_array() : !value->is_object()) {
      Fail(key, wantArray ? "not a list" : "not an object");
      return nullptr;
    }
    return value;
  }
  // Later calls change nothing once a problem is set, so the text names the first cause and not a
  // follow-up.
  void Fail(const std::string& key, const std::string& what) {
    if (problem.empty()) problem = Name(key) + what;
  }
  // Builds the prefix of a problem text: path "data" and key "Balance" give "data.Balance: ", an
  // empty path gives "Balance: ", an empty key gives "data: ", and with both empty there is no
  // prefix.
  std::string Name(const std::string& key) const {
    std::string name = path.empty() ? key : (key.empty() ? path : path + "." + key);
    return name.empty() ? "" : name + ": ";
  }

 private:
  const json* Find(const char* key, bool required) {
    // This test is what makes all reads after the first problem do nothing.
    if (!problem.empty()) return nullptr;
    auto found = object.find(key);
    // A null counts as absent, as the official SDKs read it.
    if (found == object.end() || found->is_null()) {
      if (required) Fail(key, "missing");
      return nullptr;
    }
    // The pointer leads into the caller's JSON, so it is good only while that JSON lives and is
    // not changed.
    return &*found;
  }
  // Common path of the integer readers: out is written only when true is returned. The bounds are
  // inclusive, and high must not be negative because it is also compared as an unsigned number.
  bool Integer(const char* key, bool required, std::int64_t low, std::int64_t high, std::int64_t& out) {
    const json* value = Find(key, required);
    if (!value) return false;
    // The test is on the JSON number type, so 5.0 is refused even though its value is whole.
    if (!value->is_number_integer()) {
      Fail(key, "not a whole number");
      return false;
    }
    // Must come before the signed read below. An unsigned value above the signed 64-bit maximum
    // would wrap there: 18446744073709551615 would turn into -1 and pass the Int32 range check.
    if (value->is_number_unsigned() && value->get<std::uint64_t>() > static_cast<std::uint64_t>(high)) {
      Fail(key, "out of range");
      return false;
    }
    std::int64_t number = value->get<std::int64_t>();
    if (number < low || number > high) {
      Fail(key, "out of range");
      return false;
    }
    out = number;
    return true;
  }

  // A reference, not a copy: the JSON must outlive the reader.
  const json& object;
  std::string path;
  // Empty as long as all reads so far went well.
  std::string problem;
};

// Without tags the key is left out altogether, so no empty object is sent.
void PutTags(json& body, const CustomTagMap& tags) {
  if (!tags.empty()) body["CustomTags"] = tags;
}

// Reads one inventory or purchase entry and returns its first problem, or an empty string. Path is
// only used to name the entry in that text.
std::string ReadItem(const json& item, const std::string& path, ItemInstance& out) {
  FieldReader reader(item, path);
  reader.String("ItemId", out.ItemId);
  reader.String("ItemInstanceId", out.ItemInstanceId);
  reader.String("ItemClass", out.ItemClass);
  reader.String("CatalogVersion", out.CatalogVersion);
  reader.String("DisplayName", out.DisplayName);
  reader.String("PurchaseDate", out.PurchaseDate);
  reader.String("Expiration", out.Expiration);
  reader.String("UnitCurrency", out.UnitCurrency);
  // The only field an item must have. A price of 0 is accepted; a missing, null or negative one
  // makes the whole answer fail.
  reader.UInt32("UnitPrice", out.UnitPrice, true);
  reader.Int32("RemainingUses", out.RemainingUses);
  reader.Int32("UsesIncrementedBy", out.UsesIncrementedBy);
  reader.String("Annotation", out.Annotation);
  reader.String("BundleParent", out.BundleParent);
  reader.StringList("BundleContents", out.BundleContents);
  reader.StringMap("CustomData", out.CustomData);
  return reader.Problem();
}

// A problem inside an item is returned but not recorded in reader, so callers must use the return
// value and not reader.Problem(). Items read before the bad one stay in out. An absent list is a
// success that adds nothing.
std::string ReadItems(FieldReader& reader, const char* key, std::vector<ItemInstance>& out) {
  const json* list = reader.Nested(key, true);
  if (!reader.Problem().empty()) return reader.Problem();
  if (!list) return {};
  for (std::size_t index = 0; index < list->size(); ++index) {
    ItemInstance item;
    // The index goes into the path, so a bad third entry reads like "Inventory[2].UnitPrice:
    // missing".
    std::string problem = ReadItem((*list)[index], std::string(key) + "[" + std::to_string(index) + "]", item);
    if (!problem.empty()) return problem;
    out.push_back(std::move(item));
  }
  return {};
}

}  // namespace

// ---- Requests ---------------------------------------------------------------------------

json ToJson(const LoginWithAndroidDeviceIDRequest& request) {
  json body = {{"TitleId", request.TitleId},
               {"AndroidDeviceId", request.AndroidDeviceId},
               {"CreateAccount", request.CreateAccount}};
  // Optional fields are sent when they are set, even to an empty string; unset ones leave no key,
  // not a null.
  if (request.OS) body["OS"] = *request.OS;
  if (request.AndroidDevice) body["AndroidDevice"] = *request.AndroidDevice;
  PutTags(body, request.CustomTags);
  return body;
}

json ToJson(const LoginWithCustomIDRequest& request) {
  json body = {{"TitleId", request.TitleId}, {"CustomId", request.CustomId}, {"CreateAccount", request.CreateAccount}};
  PutTags(body, request.CustomTags);
  return body;
}

json ToJson(const AddUserVirtualCurrencyRequest& request) {
  json body = {{"VirtualCurrency", request.VirtualCurrency}, {"Amount", request.Amount}};
  PutTags(body, request.CustomTags);
  return body;
}

json ToJson(const SubtractUserVirtualCurrencyRequest& request) {
  // The body has the same shape as the one for adding, so nothing in it marks a subtraction; the
  // amount goes out unchanged.
  json body = {{"VirtualCurrency", request.VirtualCurrency}, {"Amount", request.Amount}};
  PutTags(body, request.CustomTags);
  return body;
}

json ToJson(const GetUserInventoryRequest& request) {
  // Starts as an explicit object because a default json value is null, and without tags the body
  // would then be "null" instead of "{}".
  json body = json::object();
  PutTags(body, request.CustomTags);
  return body;
}

json ToJson(const PurchaseItemRequest& request) {
  json body = {{"ItemId", request.ItemId}, {"Price", request.Price}, {"VirtualCurrency", request.VirtualCurrency}};
  if (request.CatalogVersion) body["CatalogVersion"] = *request.CatalogVersion;
  if (request.StoreId) body["StoreId"] = *request.StoreId;
  PutTags(body, request.CustomTags);
  return body;
}

json ToJson(const GetTitleDataRequest& request) {
  json body = json::object();
  // An empty key list is left out rather than sent as an empty list.
  if (!request.Keys.empty()) body["Keys"] = request.Keys;
  if (request.OverrideLabel) body["OverrideLabel"] = *request.OverrideLabel;
  return body;
}

json ToJson(const GetCatalogItemsRequest& request) {
  json body = json::object();
  if (request.CatalogVersion) body["CatalogVersion"] = *request.CatalogVersion;
  PutTags(body, request.CustomTags);
  return body;
}

// ---- Results ----------------------------------------------------------------------------

std::string FromJson(const json& data, LoginResult& result) {
  FieldReader reader(data, "data");
  // The game needs both: the id names the player, the ticket authorizes every later call.
  reader.String("PlayFabId", result.PlayFabId, true);
  reader.String("SessionTicket", result.SessionTicket, true);
  reader.Bool("NewlyCreated", result.NewlyCreated);
  reader.String("LastLoginTime", result.LastLoginTime);
  // The required reads above let an empty string through, so emptiness is tested here. It runs
  // only when no problem is set, and PlayFabId is named first if both are empty.
  if (reader.Problem().empty() && (result.PlayFabId.empty() || result.SessionTicket.empty()))
    reader.Fail(result.PlayFabId.empty() ? "PlayFabId" : "SessionTicket", "empty");
  return reader.Problem();
}

std::string FromJson(const json& data, ModifyUserVirtualCurrencyResult& result) {
  FieldReader reader(data, "data");
  reader.String("PlayFabId", result.PlayFabId);
  reader.String("VirtualCurrency", result.VirtualCurrency);
  // Both numbers are required, since a missing one left at its default could pass for a real
  // balance. Negative values within 32 bits are accepted.
  reader.Int32("BalanceChange", result.BalanceChange, true);
  reader.Int32("Balance", result.Balance, true);
  return reader.Problem();
}

std::string FromJson(const json& data, GetUserInventoryResult& result) {
  FieldReader reader(data, "data");
  std::string problem = ReadItems(reader, "Inventory", result.Inventory);
  // Item problems live only in this return value, so the reader check at the end would miss them.
  if (!problem.empty()) return problem;
  if (const json* balances = reader.Nested("VirtualCurrency", false)) {
    FieldReader balanceReader(*balances, "data.VirtualCurrency");
    for (const auto& [code, value] : balances->items()) {
      std::int32_t balance = 0;
      // Looks the code up again through the reader to get its type and range checks. Passing
      // required turns a null balance into a problem such as "data.VirtualCurrency.XX: missing"
      // instead of a silent 0.
      balanceReader.Int32(code.c_str(), balance, true);
      if (!balanceReader.Problem().empty()) return balanceReader.Problem();
      result.VirtualCurrency[code] = balance;
    }
  }
  if (const json* recharges = reader.Nested("VirtualCurrencyRechargeTimes", false)) {
    for (const auto& [code, value] : recharges->items()) {
      // Each entry gets its own reader, whose constructor also catches a value that is not an
      // object.
      FieldReader rechargeReader(value, "data.VirtualCurrencyRechargeTimes." + code);
      VirtualCurrencyRechargeTime recharge;
      rechargeReader.Int32("RechargeMax", recharge.RechargeMax, true);
      rechargeReader.String("RechargeTime", recharge.RechargeTime, true);
      rechargeReader.Int32("SecondsToRecharge", recharge.SecondsToRecharge, true);
      if (!rechargeReader.Problem().empty()) return rechargeReader.Problem();
      result.VirtualCurrencyRechargeTimes[code] = recharge;
    }
  }
  // Catches a VirtualCurrency or VirtualCurrencyRechargeTimes of the wrong type: Nested gave null,
  // the block was skipped, and the problem waits in the reader.
  return reader.Problem();
}

std::string FromJson(const json& data, PurchaseItemResult& result) {
  FieldReader reader(data, "data");
  // An answer without "Items" is a success with nothing added.
  return ReadItems(reader, "Items", result.Items);
}

std::string FromJson(const json& data, GetTitleDataResult& result) {
  FieldReader reader(data, "data");
  reader.StringMap("Data", result.Data);  // a title without data may leave it out
  return reader.Problem();
}

std::string FromJson(const json& data, GetCatalogItemsResult& result) {
  FieldReader reader(data, "data");
  const json* list = reader.Nested("Catalog", true);
  if (!reader.Problem().empty()) return reader.Problem();
  if (!list) return {};
  for (std::size_t index = 0; index < list->size(); ++index) {
    const std::string path = "data.Catalog[" + std::to_string(index) + "]";
    FieldReader itemReader((*list)[index], path);
    CatalogItem item;
    // The one field a catalog entry cannot do without; the others keep their defaults when absent.
    itemReader.String("ItemId", item.ItemId, true);
    itemReader.String("ItemClass", item.ItemClass);
    itemReader.String("CatalogVersion", item.CatalogVersion);
    itemReader.String("DisplayName", item.DisplayName);
    itemReader.String("Description", item.Description);
    itemReader.StringList("Tags", item.Tags);
    itemReader.String("CustomData", item.CustomData);
    itemReader.Bool("IsStackable", item.IsStackable);
    itemReader.Bool("IsTradable", item.IsTradable);
    itemReader.Bool("IsLimitedEdition", item.IsLimitedEdition);
    if (const json* prices = itemReader.Nested("VirtualCurrencyPrices", false)) {
      FieldReader priceReader(*prices, path + ".VirtualCurrencyPrices");
      for (const auto& [code, value] : prices->items()) {
        std::uint32_t price = 0;
        priceReader.UInt32(code.c_str(), price, true);
        // Price problems sit in priceReader and not in itemReader, so they have to be returned
        // from here.
        if (!priceReader.Problem().empty()) return priceReader.Problem();
        item.VirtualCurrencyPrices[code] = price;
      }
    }
    // One check covers all reads of the entry, including a price table of the wrong type, and
    // comes before the push so that only fully read entries reach the catalog.
    if (!itemReader.Problem().empty()) return itemReader.Problem();
    result.Catalog.push_back(std::move(item));
  }
  return {};
}

// ---- Envelope and errors ----------------------------------------------------------------

PlayFabError MakeConnectionError(const Engine::HttpResponse& response) {
  PlayFabError error;
  error.HttpCode = static_cast<int>(response.status);
  error.Error = CONNECTION_ERROR_NAME;
  error.ErrorCode = static_cast<int>(PlayFabErrorCode::ConnectionError);
  error.ErrorMessage = response.error.empty() ? "no answer from the backend" : response.error;
  return error;
}

PlayFabError MakeUnexpectedResponse(long httpCode, const std::string& what) {
  PlayFabError error;
  error.HttpCode = static_cast<int>(httpCode);
  error.Error = UNEXPECTED_RESPONSE_NAME;
  error.ErrorCode = static_cast<int>(PlayFabErrorCode::UnexpectedResponse);
  error.ErrorMessage = "Unexpected answer from the backend: " + what;
  return error;
}

// The empty path makes problems read like "errorCode: missing". Both code and errorCode are
// required, so an error answer without them becomes UnexpectedResponse but still carries the HTTP
// code.
PlayFabError ParseErrorWrapper(const json& body, long httpCode) {
  FieldReader reader(body, "");
  std::int32_t code = 0;
  std::int32_t errorCode = 0;
  reader.Int32("code", code, true);
  reader.Int32("errorCode", errorCode, true);
  PlayFabError error;
  reader.String("status", error.HttpStatus);
  reader.String("error", error.Error);
  reader.String("errorMessage", error.ErrorMessage);
  if (!reader.Problem().empty())
    return MakeUnexpectedResponse(httpCode, "malformed error answer (" + reader.Problem() + ")");
  // A real HTTP error status wins over the one in the body; HTTP 200 with "code" 400 inside gives
  // 400.
  error.HttpCode = httpCode >= 400 ? static_cast<int>(httpCode) : code;
  error.ErrorCode = errorCode;
  // Details are informative only: keep the well-formed entries.
  auto details = body.find("errorDetails");
  if (details != body.end() && details->is_object()) {
    for (const auto& [field, messages] : details->items()) {
      // Entries of the wrong shape are skipped, not reported, and a field without a single string
      // message gets no entry at all.
      if (!messages.is_array()) continue;
      for (const json& message : messages)
        if (message.is_string()) error.ErrorDetails[field].push_back(message.get<std::string>());
    }
  }
  // PlayFab's throttling answers say how long to hold off; a wait beyond a day is not believed.
  auto retryAfter = body.find("retryAfterSeconds");
  // The body's wait is capped, so 100000 becomes 86400. Zero, negative and non-numeric values
  // leave the field at its default.
  if (retryAfter != body.end() && retryAfter->is_number() && retryAfter->get<double>() > 0.0)
    error.RetryAfterSeconds = std::min(retryAfter->get<double>(), 86'400.0);
  return error;
}

std::variant<json, PlayFabError> ParseEnvelope(const Engine::HttpResponse& response) {
  if (!response.ok) return MakeConnectionError(response);
  // With exceptions turned off, bad JSON yields a discarded value, which the next test turns into
  // an error.
  json body = json::parse(response.body, nullptr, false);
  if (body.is_discarded() || !body.is_object())
    return MakeUnexpectedResponse(response.status, "the body is not a JSON object (" +
                                                       std::to_string(response.body.size()) + " bytes, HTTP " +
                                                       std::to_string(response.status) + ")");
  // An error key makes the answer an error even under HTTP 200, and every status other than 200
  // takes this path too, whatever its body holds.
  if (response.status != 200 || body.contains("errorCode") || body.contains("error")) {
    PlayFabError error = ParseErrorWrapper(body, response.status);
    // The wait given in the body comes first; the one from the HTTP response only fills in when
    // the body gave none.
    if (error.RetryAfterSeconds <= 0.0 && response.retryAfterSeconds > 0)
      error.RetryAfterSeconds = static_cast<double>(response.retryAfterSeconds);
    return error;
  }
  auto data = body.find("data");
  if (data == body.end() || !data->is_object())
    return MakeUnexpectedResponse(response.status, data == body.end() ? "no \"data\" in a success answer"
                                                                      : "\"data\" is not an object");
  // The explicit move takes the object out of the local body; without it the whole data tree would
  // be copied.
  return std::move(*data);
}

// Puts the error on one line and leaves out empty parts, for example "InvalidParams (1000), HTTP
// 400 BadRequest: Invalid input; Amount: too low". With HttpCode 0 the HTTP status text is dropped
// as well.
std::string PlayFabError::GenerateErrorReport() const {
  std::string report = (Error.empty() ? std::string("Error") : Error) + " (" + std::to_string(ErrorCode) + ")";
  if (HttpCode != 0) report += ", HTTP " + std::to_string(HttpCode) + (HttpStatus.empty() ? "" : " " + HttpStatus);
  if (!ErrorMessage.empty()) report += ": " + ErrorMessage;
  for (const auto& [field, messages] : ErrorDetails)
    for (const std::string& message : messages) report.append("; ").append(field).append(": ").append(message);
  return report;
}

// Judges by the error alone; whether repeating the request does harm is for the caller to know.
// Codes and names are both compared, so an error with only one of them filled in still matches.
bool IsRetryable(const PlayFabError& error) {
  if (error.Is(PlayFabErrorCode::ConnectionError) || error.Error == CONNECTION_ERROR_NAME) return true;
  // This also covers UnexpectedResponse errors made from a server failure: a 502 with an HTML page
  // keeps its HTTP code and is therefore retryable.
  if (error.HttpCode >= 500 && error.HttpCode <= 599) return true;
  if (error.HttpCode == 429) return true;  // the HTTP form of the rate limit
  return error.Is(PlayFabErrorCode::ServiceUnavailable) || error.Error == "ServiceUnavailable" ||
         error.Is(PlayFabErrorCode::APIClientRequestRateLimitExceeded) ||
         error.Error == "APIClientRequestRateLimitExceeded";
}

}  // namespace PlayFab
