// The cash-out endpoints: a payout is recorded only against the player's own unconsumed
// cash-out item of the same amount, consuming it, and a repeat of the same post pays once;
// forged or malformed posts change nothing; the operator's reject returns the coins once; the
// geolocation answer comes from the title file; the operator commands list and settle.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/PayoutStore.h"
#include "tests/server/BackendTestSupport.h"
#include "tests/server/ProcessSupport.h"

using namespace ServerTest;

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// Joins the pairs with '&' in the order given and percent-encodes both sides, so a line feed or
// control byte in a value reaches the server as data. Fields is a vector rather than a map, so the
// order is kept and a name may occur twice.
std::string Encode(const Fields& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    body += httplib::detail::encode_query_param(name) + "=" + httplib::detail::encode_query_param(value);
  }
  return body;
}

// A status of 0 with a null body means that no HTTP answer came back at all, which no expected
// status can match.
struct FormAnswer {
  int status = 0;
  nlohmann::json body;
};

FormAnswer PostForm(httplib::Client& client, const std::string& path, const std::string& body,
                    const std::string& type = "application/x-www-form-urlencoded") {
  auto result = client.Post(path, body, type);
  if (!result) return {};
  // The false argument turns off parse exceptions: a reply that is not JSON becomes a discarded
  // value, and the test can still check and print its status.
  return {result->status, nlohmann::json::parse(result->body, nullptr, false)};
}

nlohmann::json RichTitle() {
  auto title = RelaxedTitle();
  // Enough coins to buy cash-out items without a grant. The balances expected below all start from
  // this 100000, so changing it changes them too.
  title["currencies"][0]["initialBalance"] = 100000;
  return title;
}

// What the panel posts after buying `itemId`.
Fields PaypalPost(const Player& player, const std::string& instance, int dollars = 1) {
  // The player must be logged in, since playFabId is copied here, and `dollars` must equal the
  // bought item's amount for the post to be accepted. The default of 1 fits "1 USD".
  return {{"FullNameFieldValue", "Asha Rao"},
          {"PaypalEmailFieldValue", "asha.rao@example.com"},
          {"DollarAmountValue", std::to_string(dollars)},
          {"PlayfabIdValue", player.playFabId},
          {"UserCountryValue", "India"},
          {"UserPayoutDateValue", "12/20/2026 03:31:30"},
          {"GameNameValue", "Ringfall"},
          {"ItemInstanceId", instance}};
}

Fields PaytmPost(const Player& player, const std::string& instance, int rupees = 50) {
  // The empty country is deliberate: a Paytm post without one is still expected to be accepted.
  return {{"FullNameFieldValue", "Ravi Kumar"},
          {"PaytmNumberFieldValue", "98765abcde"},
          {"RupeesAmountValue", std::to_string(rupees)},
          {"PlayfabIdValue", player.playFabId},
          {"UserCountryValue", ""},
          {"UserPayoutDateValue", "01/02/2027 23:59:59"},
          {"GameNameValue", "Ringfall"},
          {"ItemInstanceId", instance}};
}

// Returns the new item's instance id, which ties a payout post to this purchase. It uses EXPECT
// because gtest's ASSERT macros cannot be used in a function that returns a value; a failed
// purchase yields an empty id and the test goes on.
std::string Buy(Player& player, const std::string& itemId, int price) {
  Answer bought = player.Call("PurchaseItem", {{"ItemId", itemId}, {"Price", price}, {"VirtualCurrency", "CO"}});
  EXPECT_EQ(bought.status, 200) << bought.raw;
  return bought.status == 200 ? bought.Data().at("Items").at(0).at("ItemInstanceId").get<std::string>() : "";
}

size_t InventorySize(Player& player) { return player.Call("GetUserInventory", nlohmann::json::object()).Data().at("Inventory").size(); }

// Reads the store directly through the operator's own listing, not over HTTP, so it shows what was
// recorded whatever the server answered.
std::string Payouts(const std::filesystem::path& dataDir) {
  std::ostringstream out;
  std::string error;
  EXPECT_TRUE(Server::PrintPayouts(TestStore(dataDir), out, error)) << error;
  return out.str();
}

// Counts line feeds. The listing has a header and one line per payout, so 1 means no payouts and 3
// means two.
int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// Returns a changed copy, leaving the caller's list as it was. A value replaces the first field of
// that name or is appended if there is none; nullopt removes the field, and does nothing if it is
// absent.
Fields With(Fields fields, const std::string& name, const std::optional<std::string>& value) {
  for (auto it = fields.begin(); it != fields.end(); ++it)
    if (it->first == name) {
      if (value)
        it->second = *value;
      else
        fields.erase(it);
      // Returning at once is required after the erase, which invalidates `it`.
      return fields;
    }
  if (value) fields.emplace_back(name, *value);
  return fields;
}

}  // namespace

TEST(Payout, APurchasedItemPaysOutOnceAndLeavesTheInventory) {
  RunningBackend server(RichTitle());
  Player player = server.NewPlayer("payee");
  std::string paypal = Buy(player, "5 USD", 80000);
  std::string paytm = Buy(player, "50 RS", 15000);
  EXPECT_EQ(InventorySize(player), 2u);

  FormAnswer first = PostForm(player.client, "/PaypalPayout.php", Encode(PaypalPost(player, paypal, 5)));
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(first.body.at("status"), "accepted");
  // The app's outbox sends again when an answer is lost: the same post is the same payout.
  FormAnswer again = PostForm(player.client, "/PaypalPayout.php", Encode(PaypalPost(player, paypal, 5)));
  ASSERT_EQ(again.status, 200) << again.body;
  EXPECT_EQ(again.body.at("status"), "already accepted");
  // The same payoutId shows that the repeat was matched to the stored payout and did not make a
  // second one.
  EXPECT_EQ(again.body.at("payoutId"), first.body.at("payoutId"));

  FormAnswer rupees = PostForm(player.client, "/PaytmPayout.php", Encode(PaytmPost(player, paytm, 50)));
  ASSERT_EQ(rupees.status, 200) << rupees.body;
  EXPECT_EQ(InventorySize(player), 0u) << "a paid-out item is consumed";
  // The coins left at purchase, so the payouts themselves take nothing more: 100000 - 80000 -
  // 15000 = 5000.
  EXPECT_EQ(player.Balance(), 100000 - 80000 - 15000);

  std::string listed = Payouts(server.DataDir());
  EXPECT_EQ(Lines(listed), 3) << listed;  // the header and two requests
  // The coins are the account's starting balance, which no grant proved: held for the operator.
  for (const char* expected : {"held", "not proven", "paypal", "$5", "80000", "India", "Asha Rao", "asha.rao@example.com",
                               "12/20/2026 03:31:30", "paytm", "Rs 50", "98765abcde", player.playFabId.c_str()})
    EXPECT_NE(listed.find(expected), std::string::npos) << expected << " in\n" << listed;
}

TEST(Payout, ForgedPostsPayNothing) {
  RunningBackend server(RichTitle());
  Player owner = server.NewPlayer("owner");
  Player other = server.NewPlayer("other");
  std::string dollar = Buy(owner, "1 USD", 15000);
  std::string rupees = Buy(owner, "150 RS", 40000);
  std::string paid = Buy(owner, "3 USD", 40000);
  // This honest payout uses up the "3 USD" item first, so that the last case below can present an
  // instance already paid, with a different address.
  ASSERT_EQ(PostForm(owner.client, "/PaypalPayout.php", Encode(PaypalPost(owner, paid, 3))).status, 200);

  struct Case {
    const char* what;
    std::string path;
    Fields fields;
  };
  // Each post is well formed and wrong in one respect. For the other method's item the amount is
  // 150, equal to that of "150 RS", so that only the method can be the reason for refusal.
  const std::vector<Case> cases = {
      {"an unknown instance", "/PaypalPayout.php", PaypalPost(owner, "0123456789abcdef", 1)},
      {"another player's instance", "/PaypalPayout.php", PaypalPost(other, dollar, 1)},
      {"another amount", "/PaypalPayout.php", PaypalPost(owner, dollar, 5)},
      {"the other method's item", "/PaypalPayout.php", PaypalPost(owner, rupees, 150)},
      {"a PayPal item on Paytm", "/PaytmPayout.php", PaytmPost(owner, dollar, 1)},
      {"a used instance with other details", "/PaypalPayout.php",
       With(PaypalPost(owner, paid, 3), "PaypalEmailFieldValue", "thief@example.com")},
  };
  for (const Case& c : cases) {
    FormAnswer answer = PostForm(owner.client, c.path, Encode(c.fields));
    // 409 marks a readable post that is refused for what it claims; unreadable or incomplete posts
    // get 400 in the next test.
    EXPECT_EQ(answer.status, 409) << c.what << ": " << answer.body;
    EXPECT_EQ(answer.body.value("status", ""), "refused") << c.what;
  }
  EXPECT_EQ(Lines(Payouts(server.DataDir())), 2) << "only the one honest request";
  // Three items were bought and the honest payout consumed one, so both items named in the refused
  // posts must still be there.
  EXPECT_EQ(InventorySize(owner), 2u) << "refused posts consume nothing";
  EXPECT_EQ(owner.Balance(), 100000 - 15000 - 40000 - 40000);
}

TEST(Payout, MalformedPostsAreRefusedWithTheFieldNamed) {
  RunningBackend server(RichTitle());
  Player player = server.NewPlayer("typist");
  std::string instance = Buy(player, "1 USD", 15000);
  // The item behind this post has to stay unconsumed through all the refusals, because the last
  // post of the test pays it out.
  const Fields good = PaypalPost(player, instance, 1);
  struct Case {
    std::string body;
    int status;
    const char* named;
  };
  // The values sit close to the accepted limits: "Asha" has four characters where five pass, and
  // two trailing line feeds fail where one passes. "Ring\x01" is a separate literal because a hex
  // escape would otherwise swallow the "fa" of "fall". The repeated field and the cut-off escape
  // are appended as raw text, since Encode would turn '%' into a valid escape.
  const std::vector<Case> cases = {
      {Encode(With(good, "FullNameFieldValue", "Asha")), 400, "FullNameFieldValue"},
      {Encode(With(good, "PaypalEmailFieldValue", "asha@example")), 400, "PaypalEmailFieldValue"},
      {Encode(With(good, "PaypalEmailFieldValue", "asha@example.com\n\n")), 400, "PaypalEmailFieldValue"},
      {Encode(With(good, "DollarAmountValue", "1.0")), 400, "DollarAmountValue"},
      {Encode(With(good, "UserPayoutDateValue", "2026-12-20 03:31:30")), 400, "UserPayoutDateValue"},
      {Encode(With(good, "ItemInstanceId", std::nullopt)), 400, "ItemInstanceId"},
      {Encode(With(good, "GameNameValue", "Ring\x01" "fall")), 400, "GameNameValue"},
      {Encode(With(good, "Extra", "x")), 400, "Extra"},
      {Encode(good) + "&ItemInstanceId=" + instance, 400, "ItemInstanceId"},
      {Encode(good) + "&broken=%4", 400, "escape"},
  };
  for (const Case& c : cases) {
    FormAnswer answer = PostForm(player.client, "/PaypalPayout.php", c.body);
    EXPECT_EQ(answer.status, c.status) << c.body;
    EXPECT_NE(answer.body.value("error", "").find(c.named), std::string::npos) << answer.body;
  }
  // The body is the valid one, so the content type alone causes the refusal.
  EXPECT_EQ(PostForm(player.client, "/PaypalPayout.php", Encode(good), "application/json").status, 415);
  EXPECT_EQ(player.client.Get("/PaypalPayout.php")->status, 405);
  // One line is the header alone.
  EXPECT_EQ(Lines(Payouts(server.DataDir())), 1) << "nothing recorded";
  // A name of five characters, capitals in the address and a trailing line feed pass, as in the app.
  Fields edge = With(With(good, "FullNameFieldValue", "A Rao"), "PaypalEmailFieldValue", "Asha@Example.COM\n");
  // The 200 also proves that none of the refused posts consumed the item.
  EXPECT_EQ(PostForm(player.client, "/PaypalPayout.php", Encode(edge)).status, 200);
}

TEST(Payout, ARejectedPayoutReturnsItsCoinsOnce) {
  RunningBackend server(RichTitle());
  Player player = server.NewPlayer("refunded");
  std::string first = Buy(player, "1 USD", 15000);
  std::string second = Buy(player, "250 RS", 80000);
  ASSERT_EQ(PostForm(player.client, "/PaypalPayout.php", Encode(PaypalPost(player, first, 1))).status, 200);
  ASSERT_EQ(PostForm(player.client, "/PaytmPayout.php", Encode(PaytmPost(player, second, 250))).status, 200);
  ASSERT_EQ(player.Balance(), 5000);

  std::ostringstream out;
  std::string error;
  // Payouts in a fresh store are numbered from 1 in the order they were posted, so 1 is the PayPal
  // one and 2 the Paytm one. The flag is true to approve and false to reject.
  EXPECT_TRUE(Server::SettlePayout(TestStore(server.DataDir()), 1, false, out, error)) << error;
  // The price of the item comes back: 5000 + 15000 = 20000.
  EXPECT_EQ(player.Balance(), 20000);
  EXPECT_FALSE(Server::SettlePayout(TestStore(server.DataDir()), 1, false, out, error)) << "a second reject";
  EXPECT_NE(error.find("already rejected"), std::string::npos) << error;
  error.clear();
  EXPECT_FALSE(Server::SettlePayout(TestStore(server.DataDir()), 1, true, out, error)) << "approving a rejected one";
  EXPECT_EQ(player.Balance(), 20000);
  // The ledger must agree with the balance, with the starting coins and the refund both entered:
  // 100000 - 15000 - 80000 + 15000 = 20000.
  EXPECT_EQ(LedgerSum(server.DataDir(), player.playFabId, "CO"), 20000);

  error.clear();
  EXPECT_TRUE(Server::SettlePayout(TestStore(server.DataDir()), 2, true, out, error)) << error;
  // An approval is final too: rejecting afterwards must fail and return none of the 80000.
  EXPECT_FALSE(Server::SettlePayout(TestStore(server.DataDir()), 2, false, out, error)) << "rejecting a paid one";
  EXPECT_FALSE(Server::SettlePayout(TestStore(server.DataDir()), 3, true, out, error)) << "no such payout";
  EXPECT_EQ(player.Balance(), 20000);
  std::string listed = Payouts(server.DataDir());
  EXPECT_NE(listed.find("rejected by the operator"), std::string::npos) << listed;
  EXPECT_NE(listed.find("approved"), std::string::npos) << listed;
}

TEST(Payout, TheGeolocationAnswerIsTheTitleFiles) {
  RunningBackend server(RichTitle());
  // A plain client with no login, as the endpoint answers without a player's ticket.
  httplib::Client client("127.0.0.1", server.Port());
  auto answer = client.Get("/geolocation");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  auto json = nlohmann::json::parse(answer->body);
  EXPECT_EQ(json.at("country"), ShippedTitle().at("geolocation").at("country"));
  EXPECT_EQ(json.at("countryCode"), ShippedTitle().at("geolocation").at("countryCode"));

  auto bare = RichTitle();
  bare.erase("geolocation");
  // A second backend whose title lacks the section must answer 404, not an empty or built-in
  // country.
  RunningBackend without(bare);
  httplib::Client other("127.0.0.1", without.Port());
  EXPECT_EQ(other.Get("/geolocation")->status, 404);
}

TEST(Payout, OperatorCommandsListAndSettle) {
  TempDir dir;
  auto dataDir = dir.Path() / "data";
  std::filesystem::create_directories(dir.Path() / "title");
  auto title = WriteTitle(dir.Path() / "title", RichTitle());
  std::string instance;
  // Declared outside the block because the listing is checked for it after the server has stopped.
  std::string playFabId;
  {
    ServeProcess serve({"--data-dir", dataDir.string(), "--title", title.string()});
    Player player(serve.Port(), RichTitle().at("titleId").get<std::string>(), "operated");
    ASSERT_EQ(player.Login().status, 200);
    playFabId = player.playFabId;
    instance = Buy(player, "1 USD", 15000);
    ASSERT_EQ(PostForm(player.client, "/PaypalPayout.php", Encode(PaypalPost(player, instance, 1))).status, 200);
    // Settled while the backend serves from the same file.
    auto rejected = RunBackendCommand({"payout", "reject", "1", "--data-dir", dataDir.string()});
    EXPECT_EQ(rejected.exitCode, 0) << rejected.err;
    EXPECT_NE(rejected.out.find("15000 CO returned"), std::string::npos) << rejected.out;
    // 100000 - 15000 + 15000: the running server must see a refund written by another process, so
    // it cannot answer from a balance it remembered.
    EXPECT_EQ(player.Balance(), 100000);
    // The server exits cleanly here, so the commands that follow work on the data directory with
    // no backend running.
    EXPECT_EQ(serve.Terminate(), 0);
  }
  auto listed = RunBackendCommand({"payouts", "--data-dir", dataDir.string()});
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_NE(listed.out.find("rejected"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find(playFabId), std::string::npos) << listed.out;
  // Exit code 1 is for a valid command that the store refuses, here a second reject; the malformed
  // command lines below give 2.
  EXPECT_EQ(RunBackendCommand({"payout", "reject", "1", "--data-dir", dataDir.string()}).exitCode, 1);
  // In turn: no action, an unknown action, an id that is not a number, and an argument too many.
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"payout"}, {"payout", "pay", "1"}, {"payout", "approve", "x"}, {"payouts", "1"}})
    EXPECT_EQ(RunBackendCommand(bad).exitCode, 2) << bad.size();
}
