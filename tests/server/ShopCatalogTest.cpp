// The shop's catalogue on the backend: listed with GetCatalogItems beside the cash-out's, bought
// with PurchaseItem at a price the backend works out from what the player owns, owned once, kept
// with the account (so a new device of the same player finds it), and charged once per
// idempotency key.

#include <gtest/gtest.h>

#include "server/TitleConfig.h"
#include "tests/server/BackendTestSupport.h"

using namespace ServerTest;

namespace {

nlohmann::json Buy(const std::string& itemId, int price, const std::optional<std::string>& key = std::nullopt) {
  nlohmann::json request = {{"ItemId", itemId}, {"VirtualCurrency", "CO"}, {"Price", price}, {"CatalogVersion", "shop"}};
  if (key) request["CustomTags"] = {{"IdempotencyKey", *key}};
  return request;
}

std::vector<std::string> OwnedIds(Player& player) {
  std::vector<std::string> ids;
  Answer inventory = player.Call("GetUserInventory", nlohmann::json::object());
  for (const auto& item : inventory.Data().at("Inventory")) ids.push_back(item.at("ItemId"));
  return ids;
}

}  // namespace

TEST(ShopCatalog, BothCataloguesAreListedAndAnUnknownOneIsRefused) {
  RunningBackend server(ShippedTitle());
  Player player = server.NewPlayer("catalogue-reader");

  Answer cashout = player.Call("GetCatalogItems", nlohmann::json::object());
  ASSERT_EQ(cashout.status, 200) << cashout.raw;
  ASSERT_EQ(cashout.Data().at("Catalog").size(), 6u);
  EXPECT_EQ(cashout.Data().at("Catalog")[0].at("ItemId"), "1 USD");
  EXPECT_EQ(cashout.Data().at("Catalog")[0].at("VirtualCurrencyPrices"), (nlohmann::json{{"CO", 15000}}));
  EXPECT_FALSE(cashout.Data().at("Catalog")[0].contains("CustomData"));

  Answer shop = player.Call("GetCatalogItems", {{"CatalogVersion", "shop"}});
  ASSERT_EQ(shop.status, 200) << shop.raw;
  const auto& items = shop.Data().at("Catalog");
  ASSERT_GE(items.size(), 12u);
  const auto& mint = items[0];
  EXPECT_EQ(mint.at("ItemId"), "ball_mint");
  EXPECT_EQ(mint.at("ItemClass"), "skin");
  EXPECT_EQ(mint.at("CatalogVersion"), "shop");
  EXPECT_EQ(mint.at("VirtualCurrencyPrices"), (nlohmann::json{{"CO", 100}}));
  EXPECT_EQ(mint.at("Tags"), nlohmann::json::array({"skin/classic"}));
  EXPECT_EQ(nlohmann::json::parse(mint.at("CustomData").get<std::string>()),
            (nlohmann::json{{"priceGroup", "skin/classic"}, {"priceRisePercent", 50}}));
  for (const char* flag : {"CanBecomeCharacter", "IsStackable", "IsTradable", "IsLimitedEdition"})
    EXPECT_EQ(mint.at(flag), false) << flag;

  Answer unknown = player.Call("GetCatalogItems", {{"CatalogVersion", "nope"}});
  EXPECT_EQ(unknown.status, 400);
  EXPECT_EQ(unknown.Error(), "InvalidParams");
  EXPECT_TRUE(unknown.body.at("errorDetails").contains("CatalogVersion")) << unknown.raw;
  // Without a session nothing is listed.
  httplib::Client anonymous("127.0.0.1", server.Port());
  EXPECT_EQ(Post(anonymous, "GetCatalogItems", "{}").Error(), "NotAuthenticated");
}

TEST(ShopCatalog, PricesRisePerGroupOwnedItemsAreBoughtOnceAndStayWithTheAccount) {
  RunningBackend server;
  Player player = server.NewPlayer("shop-phone");
  ASSERT_EQ(player.Grant(2000, "bigreward").status, 200);

  // Classic skins cost 100 at first and rise by half the base price with each one owned.
  struct Step {
    const char* itemId;
    int wrongPrice;
    int price;
  };
  const Step steps[] = {{"ball_mint", 150, 100}, {"ball_coral", 100, 150}, {"ball_berry", 150, 200},
                        {"ball_sky", 200, 250}, {"ball_lava", 375, 250}, {"fx_confetti", 150, 100}};
  int64_t balance = 2000;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.itemId);
    Answer wrong = player.Call("PurchaseItem", Buy(step.itemId, step.wrongPrice));
    EXPECT_EQ(wrong.Error(), "WrongPrice") << wrong.raw;
    Answer bought = player.Call("PurchaseItem", Buy(step.itemId, step.price));
    ASSERT_EQ(bought.status, 200) << bought.raw;
    EXPECT_EQ(bought.Data().at("Items")[0].at("UnitPrice"), step.price);
    EXPECT_EQ(bought.Data().at("Items")[0].at("CatalogVersion"), "shop");
    balance -= step.price;
    EXPECT_EQ(player.Balance(), balance);
  }
  // Owned once: a second purchase of an owned item is refused and charges nothing.
  Answer twice = player.Call("PurchaseItem", Buy("ball_mint", 300));
  EXPECT_EQ(twice.Error(), "InvalidParams") << twice.raw;
  EXPECT_TRUE(twice.body.at("errorDetails").contains("ItemId"));
  Answer cashoutWithShopPrice = player.Call("PurchaseItem", {{"ItemId", "ball_frost"}, {"VirtualCurrency", "CO"}, {"Price", 375}});
  EXPECT_EQ(cashoutWithShopPrice.Error(), "ItemNotFound") << "shop items live in the shop catalogue only";
  EXPECT_EQ(player.Balance(), balance);
  EXPECT_EQ(LedgerSum(server.DataDir(), player.playFabId, "CO"), balance);

  // The same account on a new device (a reinstall logs in with the same device id) finds them.
  Player again(server.Port(), server.TitleId(), "shop-phone");
  ASSERT_EQ(again.Login(false).status, 200);
  auto owned = OwnedIds(again);
  EXPECT_EQ(owned, (std::vector<std::string>{"ball_mint", "ball_coral", "ball_berry", "ball_sky", "ball_lava",
                                             "fx_confetti"}));
}

TEST(ShopCatalog, TheExactPriceBuysOneCoinLessDoesNotAndARepeatedKeyChargesOnce) {
  RunningBackend server;
  Player player = server.NewPlayer("exact-price");
  ASSERT_EQ(player.Grant(99, "level").status, 200);
  Answer short1 = player.Call("PurchaseItem", Buy("fx_bubbles", 100, "buy-1"));
  EXPECT_EQ(short1.Error(), "InsufficientFunds") << short1.raw;
  EXPECT_TRUE(OwnedIds(player).empty());

  ASSERT_EQ(player.Grant(1, "level").status, 200);
  // A refused key is not remembered: the same purchase with it goes through once funds allow.
  Answer bought = player.Call("PurchaseItem", Buy("fx_bubbles", 100, "buy-1"));
  ASSERT_EQ(bought.status, 200) << bought.raw;
  EXPECT_EQ(player.Balance(), 0);
  // The answer of a lost reply, asked again: the stored one, nothing charged or added twice.
  Answer resent = player.Call("PurchaseItem", Buy("fx_bubbles", 100, "buy-1"));
  ASSERT_EQ(resent.status, 200) << resent.raw;
  EXPECT_EQ(resent.Data(), bought.Data());
  EXPECT_EQ(OwnedIds(player), std::vector<std::string>{"fx_bubbles"});
  EXPECT_EQ(LedgerRows(server.DataDir(), player.playFabId), 3);  // two grants, one purchase
}

TEST(ShopCatalog, TitleFilesWithBadCataloguesAreRefusedWithTheFieldNamed) {
  struct Case {
    const char* what;
    std::function<void(nlohmann::json&)> change;
    const char* message;
  };
  const Case cases[] = {
      {"a price group in the primary catalogue", [](nlohmann::json& t) { t["catalog"][0]["priceGroup"] = "x"; },
       "price groups belong to the other catalogues"},
      {"a catalogue named like the primary one",
       [](nlohmann::json& t) { t["catalogs"][0]["catalogVersion"] = t["catalogVersion"]; }, "is defined twice"},
      {"an item twice in one catalogue",
       [](nlohmann::json& t) { t["catalogs"][0]["items"].push_back(t["catalogs"][0]["items"][0]); },
       "is defined twice"},
      {"a rise out of range", [](nlohmann::json& t) { t["catalogs"][0]["priceRisePercent"] = -5; },
       "priceRisePercent must lie in 0..1000"},
      {"an empty price group", [](nlohmann::json& t) { t["catalogs"][0]["items"][0]["priceGroup"] = ""; },
       "priceGroup must not be empty"},
      {"items that are not a list", [](nlohmann::json& t) { t["catalogs"][0]["items"] = 3; },
       "items must be a list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    nlohmann::json title = ShippedTitle();
    c.change(title);
    std::string error;
    EXPECT_FALSE(Server::TitleConfig::Parse(title, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}
