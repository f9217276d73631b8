// Our requests and results against the official examples of PlayFab's API description.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "platform/backend/PlayFabWire.h"
#include "tests/platform/backend/PlayFabSubset.h"

using nlohmann::json;
using namespace PlayFab;

namespace {

// The names match the "jsontype" values of the API description, so the result can be compared with
// them directly. Integers and fractions are both "Number". Null and arrays reach the last line too
// and come out as "Object", so callers that care about the container's shape check it separately.
std::string JsonType(const json& value) {
  if (value.is_string()) return "String";
  if (value.is_boolean()) return "Boolean";
  if (value.is_number()) return "Number";
  return "Object";  // objects, and maps such as CustomTags
}

// Looks up how a request type declares one field. The reference points into the static subset and
// stays valid for the whole run. An unknown field name gives a null value, which callers test with
// is_null(); an unknown datatype makes at() throw instead.
const json& Property(const std::string& datatype, const std::string& name) {
  for (const json& property : PlayFabSubset::Get().at("datatypes").at(datatype).at("properties"))
    if (property.at("name") == name) return property;
  // Static because the function returns a reference, which must outlive the call.
  static const json none;
  return none;
}

// Gives the payload inside the official success answer, the part FromJson reads once the envelope
// is removed. It is a copy, so the tests below can damage it without touching the shared subset.
json Data(const std::string& call) { return PlayFabSubset::Call(call).at("resultExample").at("data"); }

// ok is true whatever the status, because it says that an answer arrived and not that the call
// succeeded: a 502 page is built here as well. Connection failures are built by hand in the
// envelope test.
Engine::HttpResponse Answer(long status, const std::string& body) {
  Engine::HttpResponse response;
  response.ok = true;
  response.status = status;
  response.body = body;
  return response;
}

// Builds our request from the official example's fields and serializes it.
const std::map<std::string, std::function<json(const json&, const CustomTagMap&)>> REQUEST_BUILDERS = {
    {"LoginWithAndroidDeviceID",
     [](const json& e, const CustomTagMap& tags) {
       // at() throws when the example lacks a field, so a renamed field in the subset fails the
       // test instead of leaving a default in the request.
       LoginWithAndroidDeviceIDRequest request;
       request.TitleId = e.at("TitleId");
       request.AndroidDeviceId = e.at("AndroidDeviceId");
       request.CreateAccount = e.at("CreateAccount");
       request.OS = e.at("OS").get<std::string>();
       request.AndroidDevice = e.at("AndroidDevice").get<std::string>();
       // The tags come from the caller and not from the example, because each builder runs twice:
       // once with no tags, to match the example, and once with one tag, to check the map itself.
       request.CustomTags = tags;
       return ToJson(request);
     }},
    {"LoginWithCustomID",
     [](const json& e, const CustomTagMap& tags) {
       LoginWithCustomIDRequest request;
       request.TitleId = e.at("TitleId");
       request.CustomId = e.at("CustomId");
       request.CreateAccount = e.at("CreateAccount");
       request.CustomTags = tags;
       return ToJson(request);
     }},
    {"AddUserVirtualCurrency",
     [](const json& e, const CustomTagMap& tags) {
       AddUserVirtualCurrencyRequest request;
       request.VirtualCurrency = e.at("VirtualCurrency");
       request.Amount = e.at("Amount");
       request.CustomTags = tags;
       return ToJson(request);
     }},
    {"SubtractUserVirtualCurrency",
     [](const json& e, const CustomTagMap& tags) {
       SubtractUserVirtualCurrencyRequest request;
       request.VirtualCurrency = e.at("VirtualCurrency");
       request.Amount = e.at("Amount");
       request.CustomTags = tags;
       return ToJson(request);
     }},
    {"GetUserInventory",
     [](const json&, const CustomTagMap& tags) {
       // Nothing is read from the example here, so the key comparison holds only while an untagged
       // request writes the same keys as the example.
       GetUserInventoryRequest request;
       request.CustomTags = tags;
       return ToJson(request);
     }},
    {"PurchaseItem",
     [](const json& e, const CustomTagMap& tags) {
       PurchaseItemRequest request;
       request.ItemId = e.at("ItemId");
       request.VirtualCurrency = e.at("VirtualCurrency");
       request.Price = e.at("Price");
       request.CustomTags = tags;
       return ToJson(request);
     }},
    {"GetTitleData",
     [](const json& e, const CustomTagMap&) {  // the call takes no CustomTags
       // The tag parameter stays in the signature so that all builders fit one map. The tagged
       // pass therefore yields the same JSON as the untagged one.
       GetTitleDataRequest request;
       request.Keys = e.at("Keys").get<std::vector<std::string>>();
       return ToJson(request);
     }},
};

// Parses the official success answer of a call into our result type.
const std::map<std::string, std::function<std::string(const json&)>> RESULT_PARSERS = {
    {"LoginWithAndroidDeviceID", [](const json& d) { LoginResult r; return FromJson(d, r); }},
    {"LoginWithCustomID", [](const json& d) { LoginResult r; return FromJson(d, r); }},
    {"AddUserVirtualCurrency", [](const json& d) { ModifyUserVirtualCurrencyResult r; return FromJson(d, r); }},
    {"SubtractUserVirtualCurrency", [](const json& d) { ModifyUserVirtualCurrencyResult r; return FromJson(d, r); }},
    {"GetUserInventory", [](const json& d) { GetUserInventoryResult r; return FromJson(d, r); }},
    {"PurchaseItem", [](const json& d) { PurchaseItemResult r; return FromJson(d, r); }},
    {"GetTitleData", [](const json& d) { GetTitleDataResult r; return FromJson(d, r); }},
};

}  // namespace

// The other tests loop over the subset and look up each call with at(), so a missing builder or
// parser would throw there, and one for a call outside the subset would go unnoticed. Comparing
// whole sets reports both by name.
TEST(PlayFabConformance, EveryCallOfTheSubsetIsCovered) {
  std::set<std::string> calls;
  for (const auto& [name, call] : PlayFabSubset::Get().at("calls").items()) calls.insert(name);
  std::set<std::string> built, parsed;
  for (const auto& [name, builder] : REQUEST_BUILDERS) built.insert(name);
  for (const auto& [name, parser] : RESULT_PARSERS) parsed.insert(name);
  EXPECT_EQ(built, calls);
  EXPECT_EQ(parsed, calls);
}

// Checks each call in two passes. The untagged request must equal the official example in keys,
// types and values. The tagged request is then held against the field declarations of its request
// type, which also describe fields the example may leave out.
TEST(PlayFabConformance, RequestsHaveTheOfficialFieldNamesAndTypes) {
  for (const auto& [name, call] : PlayFabSubset::Get().at("calls").items()) {
    SCOPED_TRACE(name);
    const json& example = call.at("requestExample");
    json ours = REQUEST_BUILDERS.at(name)(example, {});
    // The lookups by key below need an object. A failed ASSERT leaves the whole test, so the calls
    // after this one are not checked either.
    ASSERT_TRUE(ours.is_object());
    std::set<std::string> ourKeys, exampleKeys;
    for (const auto& [key, value] : ours.items()) ourKeys.insert(key);
    for (const auto& [key, value] : example.items()) exampleKeys.insert(key);
    // The sets must be equal: a field we send that the example lacks fails just as a missing one
    // does.
    EXPECT_EQ(ourKeys, exampleKeys);
    for (const auto& [key, value] : example.items()) {
      SCOPED_TRACE(key);
      // ours is not const, so ours[key] would insert a null for a missing key. This check stops
      // the test before that can happen.
      ASSERT_TRUE(ours.contains(key));
      // Comparing the types first gives a clear message: 10 sent as "10" shows up as "String"
      // against "Number".
      EXPECT_EQ(JsonType(ours[key]), JsonType(value));
      EXPECT_EQ(ours[key], value);
    }
    // CustomTags: a map of strings, as the request type declares it.
    json tagged = REQUEST_BUILDERS.at(name)(example, {{"IdempotencyKey", "credit-7f3a"}});
    // This is the name of the request's datatype, the key under which the subset declares its
    // fields.
    const std::string requestType = call.at("request");
    for (const auto& [key, value] : tagged.items()) {
      SCOPED_TRACE(key);
      const json& property = Property(requestType, key);
      // Must come before the at() calls below, which throw on the null that Property returns for
      // an undeclared field.
      ASSERT_FALSE(property.is_null()) << key << " is not a field of " << requestType;
      // For a map or array, jsontype describes the elements and not the container. So the
      // container's shape is checked first and then each element: CustomTags must be an object,
      // and its value "credit-7f3a" is what gets compared with jsontype.
      if (property.at("collection") == "map" || property.at("collection") == "array") {
        ASSERT_TRUE(property.at("collection") == "map" ? value.is_object() : value.is_array());
        // items() also works on arrays, where the key is the index, so one loop serves both kinds.
        for (const auto& [tag, tagValue] : value.items()) EXPECT_EQ(JsonType(tagValue), property.at("jsontype"));
      } else {
        EXPECT_EQ(JsonType(value), property.at("jsontype"));
      }
    }
    // Calls whose request type has no CustomTags (GetTitleData) never send them.
    if (Property(requestType, "CustomTags").is_null())
      EXPECT_FALSE(tagged.contains("CustomTags"));
    else
      EXPECT_EQ(tagged.at("CustomTags"), json({{"IdempotencyKey", "credit-7f3a"}}));
    // Required fields of the request type are always written.
    for (const json& property : PlayFabSubset::Get().at("datatypes").at(requestType).at("properties"))
      if (!property.at("optional").get<bool>()) {
        // Looks at the untagged request, so a required field has to be there even when no tags are
        // given.
        EXPECT_TRUE(ours.contains(property.at("name"))) << property.at("name");
      }
  }
}

// Sends every official answer along the full path: text, envelope, then the parser of its call.
// FromJson returns an empty string on success and a description of the problem otherwise. The
// values checked afterwards catch what an empty string cannot show, such as two fields being
// swapped.
TEST(PlayFabConformance, OfficialSuccessAnswersParseIntoOurResults) {
  for (const auto& [name, call] : PlayFabSubset::Get().at("calls").items()) {
    SCOPED_TRACE(name);
    // dump() turns the example back into text, so that ParseEnvelope has to read a body as it
    // would arrive over HTTP.
    auto envelope = ParseEnvelope(Answer(200, call.at("resultExample").dump()));
    // The streamed message is evaluated only when the assertion fails. That matters, because
    // std::get<PlayFabError> throws while the variant holds json.
    ASSERT_TRUE(std::holds_alternative<json>(envelope)) << std::get<PlayFabError>(envelope).GenerateErrorReport();
    EXPECT_EQ(RESULT_PARSERS.at(name)(std::get<json>(envelope)), "");
  }

  LoginResult login;
  ASSERT_EQ(FromJson(Data("LoginWithAndroidDeviceID"), login), "");
  EXPECT_EQ(login.PlayFabId, "50DF92E291CCD4C3");
  EXPECT_EQ(login.SessionTicket, "50DF92E291CCD4C3---A54F-8D3909FF54DEE10-B7817722BC94E536.A6DCCFE1C9709ABB");
  EXPECT_FALSE(login.NewlyCreated);

  ModifyUserVirtualCurrencyResult modify;
  ASSERT_EQ(FromJson(Data("AddUserVirtualCurrency"), modify), "");
  EXPECT_EQ(modify.PlayFabId, "B456AE0");
  EXPECT_EQ(modify.VirtualCurrency, "GC");
  EXPECT_EQ(modify.BalanceChange, 10);
  EXPECT_EQ(modify.Balance, 1500);

  GetUserInventoryResult inventory;
  ASSERT_EQ(FromJson(Data("GetUserInventory"), inventory), "");
  // Must be an ASSERT, since indexing a vector past its end is undefined.
  ASSERT_EQ(inventory.Inventory.size(), 2u);
  EXPECT_EQ(inventory.Inventory[0].ItemId, "shield_level_5");
  EXPECT_EQ(inventory.Inventory[0].ItemClass, "shields");
  // No count has to remain distinguishable from a count: this item leaves the optional unset,
  // while the next one holds 4.
  EXPECT_FALSE(inventory.Inventory[0].RemainingUses.has_value());
  EXPECT_EQ(inventory.Inventory[1].RemainingUses, 4);
  EXPECT_EQ(inventory.VirtualCurrency, (std::map<std::string, std::int32_t>{{"GC", 15}}));
  // Comes before the lookups with [], which would add an empty entry for a missing currency and
  // hide the real cause.
  ASSERT_EQ(inventory.VirtualCurrencyRechargeTimes.count("GC"), 1u);
  EXPECT_EQ(inventory.VirtualCurrencyRechargeTimes["GC"].SecondsToRecharge, 3600);
  EXPECT_EQ(inventory.VirtualCurrencyRechargeTimes["GC"].RechargeTime, "2014-01-01T12:00:00Z");
  EXPECT_EQ(inventory.VirtualCurrencyRechargeTimes["GC"].RechargeMax, 50);

  PurchaseItemResult purchase;
  ASSERT_EQ(FromJson(Data("PurchaseItem"), purchase), "");
  ASSERT_EQ(purchase.Items.size(), 1u);
  EXPECT_EQ(purchase.Items[0].ItemInstanceId, "123456789ABC");
  EXPECT_EQ(purchase.Items[0].PurchaseDate, "2014-03-07T00:00:00Z");
  EXPECT_EQ(purchase.Items[0].DisplayName, "Level 5 Shield");
  EXPECT_EQ(purchase.Items[0].UnitCurrency, "GV");
  EXPECT_EQ(purchase.Items[0].UnitPrice, 25u);
}

// The error wrapper arrives with HTTP 400, and its fields must all reach PlayFabError, including
// the details, which map a field name to a list of messages.
TEST(PlayFabConformance, OfficialErrorAnswerParses) {
  auto envelope = ParseEnvelope(Answer(400, PlayFabSubset::ErrorExample().dump()));
  ASSERT_TRUE(std::holds_alternative<PlayFabError>(envelope));
  const PlayFabError& error = std::get<PlayFabError>(envelope);
  EXPECT_EQ(error.HttpCode, 400);
  EXPECT_EQ(error.HttpStatus, "BadRequest");
  EXPECT_EQ(error.Error, "InsufficientFunds");
  EXPECT_EQ(error.ErrorCode, 1059);
  EXPECT_TRUE(error.Is(PlayFabErrorCode::InsufficientFunds));
  EXPECT_EQ(error.ErrorMessage, "Insufficient funds to purchase the item");
  EXPECT_EQ(error.ErrorDetails.at("Price"), std::vector<std::string>{"balance is 10, price is 25"});
  // Sending the same purchase again cannot help while the balance is 10 and the price 25.
  EXPECT_FALSE(IsRetryable(error));
}

// The check runs from our enum to the official table. A new enum value is covered only once it is
// added to this map by hand, and a name the table does not know makes at() throw.
TEST(PlayFabConformance, OurErrorNumbersMatchTheOfficialOnes) {
  const std::map<std::string, PlayFabErrorCode> ours = {
      {"InvalidParams", PlayFabErrorCode::InvalidParams},
      {"AccountNotFound", PlayFabErrorCode::AccountNotFound},
      {"InvalidTitleId", PlayFabErrorCode::InvalidTitleId},
      {"ItemNotFound", PlayFabErrorCode::ItemNotFound},
      {"InvalidVirtualCurrency", PlayFabErrorCode::InvalidVirtualCurrency},
      {"WrongVirtualCurrency", PlayFabErrorCode::WrongVirtualCurrency},
      {"WrongPrice", PlayFabErrorCode::WrongPrice},
      {"InsufficientFunds", PlayFabErrorCode::InsufficientFunds},
      {"NotAuthenticated", PlayFabErrorCode::NotAuthenticated},
      {"APINotEnabledForGameClientAccess", PlayFabErrorCode::APINotEnabledForGameClientAccess},
      {"NotAuthorized", PlayFabErrorCode::NotAuthorized},
      {"InvalidSessionTicket", PlayFabErrorCode::InvalidSessionTicket},
      {"InternalServerError", PlayFabErrorCode::InternalServerError},
      {"ServiceUnavailable", PlayFabErrorCode::ServiceUnavailable},
      {"APIClientRequestRateLimitExceeded", PlayFabErrorCode::APIClientRequestRateLimitExceeded},
  };
  for (const auto& [name, code] : ours)
    EXPECT_EQ(PlayFabSubset::Get().at("errors").at(name).at("id").get<int>(), static_cast<int>(code)) << name;
}

// Each parser must answer bad data with a non-empty problem text. Apart from the case where the
// data is a list, a case is an official example with one thing changed, so a refusal can be traced
// to that change.
TEST(PlayFabWire, AnswersOfTheWrongShapeAreErrorsNeverSuccesses) {
  // Parsing waits until the loop calls it, and std::function lets cases with different result
  // types share one table.
  struct Case {
    const char* name;
    std::function<std::string()> parse;
  };
  // The inner lambda captures data by copy. The argument is often a temporary that is gone by the
  // time the loop runs the parser.
  auto modify = [](const json& data) {
    return [data] { ModifyUserVirtualCurrencyResult r; return FromJson(data, r); };
  };
  auto login = [](const json& data) {
    return [data] { LoginResult r; return FromJson(data, r); };
  };
  auto inventory = [](const json& data) {
    return [data] { GetUserInventoryResult r; return FromJson(data, r); };
  };
  auto purchase = [](const json& data) {
    return [data] { PurchaseItemResult r; return FromJson(data, r); };
  };
  json good = Data("AddUserVirtualCurrency");
  // Takes the json by value, so the example stays whole for the next case. Erasing a key that does
  // not exist changes nothing, and such a case would then fail in the loop because the data still
  // parses.
  auto without = [](json data, const char* key) { data.erase(key); return data; };
  auto with = [](json data, const char* key, json value) { data[key] = std::move(value); return data; };
  json items = Data("PurchaseItem");
  json badItem = items;
  // -1 is a valid JSON integer, so only a check of the sign can refuse it.
  badItem["Items"][0]["UnitPrice"] = -1;
  json inv = Data("GetUserInventory");
  json badRecharge = inv;
  // The key sits two levels down, out of reach of without(), which erases at the top level only.
  badRecharge["VirtualCurrencyRechargeTimes"]["GC"].erase("RechargeMax");
  // The Balance cases stand for values that a loose conversion would accept: "1500" read as a
  // number, 15.5 cut to 15, and 2147483648, which is one more than an int32 can hold and would
  // wrap to a negative balance.
  const Case cases[] = {
      {"Balance missing", modify(without(good, "Balance"))},
      {"BalanceChange missing", modify(without(good, "BalanceChange"))},
      {"Balance as text", modify(with(good, "Balance", "1500"))},
      {"Balance fractional", modify(with(good, "Balance", 15.5))},
      {"Balance beyond int32", modify(with(good, "Balance", 2147483648LL))},
      {"PlayFabId a number", modify(with(good, "PlayFabId", 7))},
      {"data a list", modify(json::array())},
      {"login without ticket", login(without(Data("LoginWithCustomID"), "SessionTicket"))},
      {"login with empty id", login(with(Data("LoginWithCustomID"), "PlayFabId", ""))},
      {"NewlyCreated as text", login(with(Data("LoginWithCustomID"), "NewlyCreated", "false"))},
      {"Inventory an object", inventory(with(inv, "Inventory", json::object()))},
      {"VirtualCurrency balance as text", inventory(with(inv, "VirtualCurrency", {{"CO", "12"}}))},
      {"VirtualCurrency a list", inventory(with(inv, "VirtualCurrency", json::array({1})))},
      {"recharge without RechargeMax", inventory(badRecharge)},
      {"Items with a negative price", purchase(badItem)},
      {"Items of numbers", purchase(with(items, "Items", json::array({1, 2})))},
  };
  for (const Case& test : cases) EXPECT_NE(test.parse(), "") << test.name;
}

// Failures fall into three kinds: errors named by the service, ConnectionError with HTTP code 0
// when no answer came, and UnexpectedResponse when an answer came but could not be understood.
TEST(PlayFabWire, EnvelopeTellsSuccessFromEachKindOfFailure) {
  // For a success only the first check applies; errorName, httpCode and retryable are not looked
  // at.
  struct Case {
    const char* name;
    Engine::HttpResponse response;
    bool success;
    std::string errorName;
    int httpCode;
    bool retryable;
  };
  Engine::HttpResponse refused;
  refused.error = "Request failed (Connection refused): http://127.0.0.1:1/Client/GetUserInventory";
  Engine::HttpResponse timedOut = refused;
  // Only the flag differs from the refused connection, and both must end as the same retryable
  // ConnectionError.
  timedOut.timedOut = true;
  // The code inside the wrapper is separate from the HTTP status given to Answer, so a case can
  // make the two disagree.
  auto wrapper = [](int code, const char* status, const char* name, int number) {
    return json{{"code", code}, {"status", status}, {"error", name}, {"errorCode", number}, {"errorMessage", "m"}}
        .dump();
  };
  // Retrying depends on more than one thing. An HTML page is retryable with 502 but not with 200,
  // and a rate limit is retryable even with 400, where insufficient funds are not. In the last
  // case the wrapper's 400 wins over the HTTP status 200.
  const Case cases[] = {
      {"official success", Answer(200, PlayFabSubset::Call("GetUserInventory").at("resultExample").dump()), true, "", 200, false},
      {"no connection", refused, false, "ConnectionError", 0, true},
      {"time-out", timedOut, false, "ConnectionError", 0, true},
      {"not JSON", Answer(200, "<html>proxy login</html>"), false, "UnexpectedResponse", 200, false},
      {"truncated JSON", Answer(200, R"({"code":200,"status":"OK","data":{"Bal)"), false, "UnexpectedResponse", 200, false},
      {"JSON but not an object", Answer(200, "[1,2]"), false, "UnexpectedResponse", 200, false},
      {"success without data", Answer(200, R"({"code":200,"status":"OK"})"), false, "UnexpectedResponse", 200, false},
      {"data not an object", Answer(200, R"({"code":200,"status":"OK","data":"x"})"), false, "UnexpectedResponse", 200, false},
      {"gateway error page", Answer(502, "<html>Bad Gateway</html>"), false, "UnexpectedResponse", 502, true},
      {"error wrapper without errorCode", Answer(400, R"({"code":400,"status":"BadRequest"})"), false, "UnexpectedResponse", 400, false},
      {"insufficient funds", Answer(400, wrapper(400, "BadRequest", "InsufficientFunds", 1059)), false, "InsufficientFunds", 400, false},
      {"not authenticated", Answer(401, wrapper(401, "Unauthorized", "NotAuthenticated", 1074)), false, "NotAuthenticated", 401, false},
      {"invalid ticket", Answer(401, wrapper(401, "Unauthorized", "InvalidSessionTicket", 1100)), false, "InvalidSessionTicket", 401, false},
      {"server fault", Answer(500, wrapper(500, "InternalServerError", "InternalServerError", 1110)), false, "InternalServerError", 500, true},
      {"service unavailable", Answer(503, wrapper(503, "ServiceUnavailable", "ServiceUnavailable", 1123)), false, "ServiceUnavailable", 503, true},
      {"rate limit", Answer(429, wrapper(429, "TooManyRequests", "APIClientRequestRateLimitExceeded", 1199)), false, "APIClientRequestRateLimitExceeded", 429, true},
      {"rate limit at 400", Answer(400, wrapper(400, "BadRequest", "APIClientRequestRateLimitExceeded", 1199)), false, "APIClientRequestRateLimitExceeded", 400, true},
      {"error wrapper with 200", Answer(200, wrapper(400, "BadRequest", "InvalidParams", 1000)), false, "InvalidParams", 400, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    auto envelope = ParseEnvelope(test.response);
    // Must stop the test on a mismatch, because std::get below throws when the variant holds the
    // other type.
    ASSERT_EQ(std::holds_alternative<json>(envelope), test.success);
    if (test.success) continue;
    const PlayFabError& error = std::get<PlayFabError>(envelope);
    EXPECT_EQ(error.Error, test.errorName);
    EXPECT_EQ(error.HttpCode, test.httpCode);
    EXPECT_EQ(IsRetryable(error), test.retryable);
    EXPECT_FALSE(error.GenerateErrorReport().empty());
    if (test.errorName == "ConnectionError") {
      // Negative numbers keep failures found on our side apart from the service's own codes, such
      // as 1059.
      EXPECT_EQ(error.ErrorCode, -1);
      EXPECT_EQ(error.ErrorMessage, test.response.error);
    }
    if (test.errorName == "UnexpectedResponse") {
      EXPECT_EQ(error.ErrorCode, -2);
    }
  }
}
