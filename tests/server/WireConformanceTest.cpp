// The official request examples of the PlayFab client API description, sent to the real
// backend over loopback: as they stand they must draw the wire format's error answers with the
// official numbers, and adapted to our title they must draw answers with the official result
// fields, of the same JSON types.

#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/server/BackendTestSupport.h"

using namespace ServerTest;

namespace {

// Read and parsed once, on first use, then shared by the helpers below. The path starts at the
// source directory, so the tests do not depend on the working directory; a missing file makes the
// parse throw.
const nlohmann::json& Subset() {
  static const nlohmann::json subset = [] {
    std::ifstream file(std::filesystem::path(RINGFALL_SOURCE_DIR) / "tests/server/data/client-subset.json");
    std::stringstream text;
    text << file.rdbuf();
    return nlohmann::json::parse(text.str());
  }();
  return subset;
}

// Returns a copy, so a test can adapt the request without changing the shared subset for later
// ones. A call missing from the subset throws.
nlohmann::json Example(const std::string& call) { return Subset().at("calls").at(call).at("requestExample"); }
nlohmann::json ResultExample(const std::string& call) {
  return Subset().at("calls").at(call).at("resultExample").at("data");
}

// Checks that the body repeats the HTTP status as its code, and looks the expected number up by
// error name in the subset, so no number is written here. The ASSERT leaves only this helper; the
// calling test goes on.
void ExpectErrorShape(const Answer& answer, const std::string& error) {
  ASSERT_TRUE(answer.body.is_object()) << answer.raw;
  EXPECT_EQ(answer.body.at("code"), answer.status);
  EXPECT_TRUE(answer.body.at("status").is_string());
  EXPECT_EQ(answer.body.at("error"), error) << answer.raw;
  EXPECT_EQ(answer.body.at("errorCode"), Subset().at("errors").at(error).at("id")) << answer.raw;
  EXPECT_TRUE(answer.body.at("errorMessage").is_string());
  EXPECT_FALSE(answer.body.contains("data"));
  EXPECT_GE(answer.status, 400);
}

// Every field of the official result example is present with the same JSON type.
void ExpectSameShape(const nlohmann::json& ours, const nlohmann::json& official, const std::string& where) {
  // The check runs one way and one level deep: extra fields of ours pass, and nested objects or
  // lists are compared by kind only, not by content. Callers that care about a list's entries pass
  // an entry in themselves.
  ASSERT_TRUE(ours.is_object()) << where << ": " << ours.dump();
  for (const auto& [key, value] : official.items()) {
    // Stops at a missing field, since at() below would throw on it.
    ASSERT_TRUE(ours.contains(key)) << where << " lacks " << key << ": " << ours.dump();
    // Whole and fractional numbers count as the same type here.
    EXPECT_EQ(ours.at(key).is_number(), value.is_number()) << where << "." << key;
    EXPECT_EQ(ours.at(key).is_string(), value.is_string()) << where << "." << key;
    EXPECT_EQ(ours.at(key).is_boolean(), value.is_boolean()) << where << "." << key;
    EXPECT_EQ(ours.at(key).is_array(), value.is_array()) << where << "." << key;
    EXPECT_EQ(ours.at(key).is_object(), value.is_object()) << where << "." << key;
  }
}

void ExpectSuccessShape(const Answer& answer, const std::string& call) {
  ASSERT_EQ(answer.status, 200) << answer.raw;
  EXPECT_EQ(answer.body.at("code"), 200);
  EXPECT_EQ(answer.body.at("status"), "OK");
  ExpectSameShape(answer.Data(), ResultExample(call), call);
}

// regex_match must cover the whole string, so a longer id or one with lower-case digits fails.
bool IsPlayFabId(const std::string& id) { return std::regex_match(id, std::regex("[0-9A-F]{16}")); }

}  // namespace

// Posts each example unchanged with a valid ticket, so the refusals come from the contents of the
// requests and not from a missing session.
TEST(WireConformance, OfficialExamplesAsTheyStandGetOfficialErrors) {
  RunningBackend server(TitleWithoutWinProofs());
  Player player = server.NewPlayer("conformance-device");
  httplib::Client client("127.0.0.1", server.Port());
  struct Case {
    const char* call;
    const char* error;  // nullptr: success
  };
  // The examples name title "144" and currencies "GC" / "GV", which this title does not have.
  const Case cases[] = {
      {"LoginWithAndroidDeviceID", "InvalidTitleId"},
      {"LoginWithCustomID", "InvalidTitleId"},
      {"AddUserVirtualCurrency", "InvalidVirtualCurrency"},
      {"SubtractUserVirtualCurrency", "InvalidVirtualCurrency"},
      {"GetUserInventory", nullptr},
      {"PurchaseItem", "ItemNotFound"},
      {"GetCatalogItems", "InvalidParams"},  // catalogue "1"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    Answer answer = Post(client, c.call, Example(c.call).dump(), player.ticket);
    if (c.error)
      ExpectErrorShape(answer, c.error);
    else
      ExpectSuccessShape(answer, c.call);
  }
  // None of the examples, the currency and purchase calls included, may have moved the player's
  // coins.
  EXPECT_EQ(player.Balance(), 0);
}

TEST(WireConformance, AdaptedExamplesGetOfficialResultShapes) {
  RunningBackend server(TitleWithoutWinProofs());
  httplib::Client client("127.0.0.1", server.Port());

  // Only the title and the wish to create an account are adapted; the rest of the example is sent
  // as it stands.
  auto android = Example("LoginWithAndroidDeviceID");
  android["TitleId"] = server.TitleId();
  android["CreateAccount"] = true;
  Answer first = Post(client, "LoginWithAndroidDeviceID", android.dump());
  ExpectSuccessShape(first, "LoginWithAndroidDeviceID");
  EXPECT_TRUE(first.Data().at("NewlyCreated").get<bool>());
  std::string playFabId = first.Data().at("PlayFabId");
  EXPECT_TRUE(IsPlayFabId(playFabId)) << playFabId;
  std::string ticket = first.Data().at("SessionTicket");

  // The same device id finds the same account, but each login hands out a ticket of its own. The
  // first ticket is used for the calls further down, so it has to outlive this second login.
  Answer again = Post(client, "LoginWithAndroidDeviceID", android.dump());
  ExpectSuccessShape(again, "LoginWithAndroidDeviceID");
  EXPECT_FALSE(again.Data().at("NewlyCreated").get<bool>());
  EXPECT_EQ(again.Data().at("PlayFabId"), playFabId);
  EXPECT_NE(again.Data().at("SessionTicket"), ticket);

  auto custom = Example("LoginWithCustomID");
  custom["TitleId"] = server.TitleId();
  // Sent before CreateAccount is set: an unknown id is then refused instead of quietly getting an
  // account.
  ExpectErrorShape(Post(client, "LoginWithCustomID", custom.dump()), "AccountNotFound");
  custom["CreateAccount"] = true;
  Answer customLogin = Post(client, "LoginWithCustomID", custom.dump());
  ExpectSuccessShape(customLogin, "LoginWithCustomID");
  EXPECT_TRUE(IsPlayFabId(customLogin.Data().at("PlayFabId")));
  // A custom id and a device id lead to separate accounts, even within one title.
  EXPECT_NE(customLogin.Data().at("PlayFabId"), playFabId);

  // The amount stays the example's own, which is where the 100 checked below comes from. The
  // currency must be one of our title's, and the grant source is added through CustomTags.
  auto add = Example("AddUserVirtualCurrency");
  add["VirtualCurrency"] = "CO";
  add["CustomTags"]["GrantSource"] = "level";
  Answer added = Post(client, "AddUserVirtualCurrency", add.dump(), ticket);
  ExpectSuccessShape(added, "AddUserVirtualCurrency");
  EXPECT_EQ(added.Data().at("Balance"), 100);
  EXPECT_EQ(added.Data().at("BalanceChange"), 100);
  EXPECT_EQ(added.Data().at("PlayFabId"), playFabId);
  EXPECT_EQ(added.Data().at("VirtualCurrency"), "CO");

  auto subtract = Example("SubtractUserVirtualCurrency");
  subtract["VirtualCurrency"] = "CO";
  subtract["Amount"] = 40;
  Answer subtracted = Post(client, "SubtractUserVirtualCurrency", subtract.dump(), ticket);
  ExpectSuccessShape(subtracted, "SubtractUserVirtualCurrency");
  // 100 granted less 40 leaves 60, which the inventory below must show as well.
  EXPECT_EQ(subtracted.Data().at("Balance"), 60);

  Answer inventory = Post(client, "GetUserInventory", Example("GetUserInventory").dump(), ticket);
  ExpectSuccessShape(inventory, "GetUserInventory");
  // The whole object is compared, so a currency the player never received must still be listed,
  // with 0.
  EXPECT_EQ(inventory.Data().at("VirtualCurrency"), (nlohmann::json{{"CO", 60}, {"RS", 0}}));
  EXPECT_TRUE(inventory.Data().at("Inventory").empty());
  EXPECT_TRUE(inventory.Data().at("VirtualCurrencyRechargeTimes").empty());

  auto catalog = Example("GetCatalogItems");
  catalog["CatalogVersion"] = "shop";
  Answer items = Post(client, "GetCatalogItems", catalog.dump(), ticket);
  ExpectSuccessShape(items, "GetCatalogItems");
  // Held by value: ResultExample returns a temporary, and a reference to its first entry would
  // dangle after this line.
  const auto official = ResultExample("GetCatalogItems").at("Catalog")[0];
  for (const char* field : {"ItemId", "ItemClass", "CatalogVersion", "DisplayName", "VirtualCurrencyPrices",
                            "CanBecomeCharacter", "IsStackable", "IsTradable", "IsLimitedEdition",
                            "InitialLimitedEditionCount"}) {
    SCOPED_TRACE(field);
    ASSERT_TRUE(items.Data().at("Catalog")[0].contains(field));
    // Stricter than ExpectSameShape: type() also tells whole numbers from fractional ones.
    EXPECT_EQ(items.Data().at("Catalog")[0].at(field).type(), official.at(field).type());
  }
}

TEST(WireConformance, PurchaseAnswersCarryTheOfficialItemInstanceFields) {
  RunningBackend server;  // relaxed caps, so the price can be granted quickly
  Player player = server.NewPlayer("buyer");
  // Seven grants are needed: six give 14994, just short of the price of 15000, and the seventh
  // brings 17493.
  for (int i = 0; i < 7; ++i) ASSERT_EQ(player.Grant(2499, "bigreward").status, 200);  // 17493
  auto purchase = Example("PurchaseItem");
  purchase["ItemId"] = "1 USD";
  purchase["VirtualCurrency"] = "CO";
  purchase["Price"] = 15000;
  Answer bought = player.Call("PurchaseItem", purchase);
  ExpectSuccessShape(bought, "PurchaseItem");
  const auto& items = bought.Data().at("Items");
  ASSERT_EQ(items.size(), 1u);
  // Goes one level further than ExpectSuccessShape, which only sees that Items is a list.
  ExpectSameShape(items[0], ResultExample("PurchaseItem").at("Items")[0], "Items[0]");
  EXPECT_EQ(items[0].at("ItemId"), "1 USD");
  EXPECT_EQ(items[0].at("UnitCurrency"), "CO");
  EXPECT_EQ(items[0].at("UnitPrice"), 15000);
  // Accepts a UTC time with or without milliseconds; a numeric offset in place of the Z fails.
  EXPECT_TRUE(std::regex_match(items[0].at("PurchaseDate").get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3})?Z)")));

  Answer inventory = player.Call("GetUserInventory", nlohmann::json::object());
  ASSERT_EQ(inventory.status, 200);
  ASSERT_EQ(inventory.Data().at("Inventory").size(), 1u);
  const auto& held = inventory.Data().at("Inventory")[0];
  ExpectSameShape(held, ResultExample("GetUserInventory").at("Inventory")[0], "Inventory[0]");
  // Compares the whole object, so the inventory must repeat every field of the purchase answer
  // with the same value, not just name the same item.
  EXPECT_EQ(held, items[0]);
  // 17493 less 15000: the price was taken exactly once.
  EXPECT_EQ(inventory.Data().at("VirtualCurrency").at("CO"), 2493);
}
