// Malformed requests get the wire format's error answer, change nothing, and leave the
// server answering.

#include <gtest/gtest.h>

#include "tests/server/BackendTestSupport.h"

using namespace ServerTest;

TEST(BadRequests, AreAnsweredInTheWireFormatAndChangeNothing) {
  RunningBackend server;
  Player player = server.NewPlayer("bad-requests");
  // This one grant gives a known state, 100 coins and one ledger row, against which the end of the
  // test shows whether any refused request moved something.
  ASSERT_EQ(player.Grant(100, "level").status, 200);

  struct Case {
    const char* name;
    const char* call;
    // A std::string carries its length, so the binary case can begin with a zero byte that would
    // end a C string at once.
    std::string body;
    int status;
  };
  // 20000 brackets that are never closed would take a recursive parser 20000 levels down. The body
  // is still far smaller than the 100 KiB one that expects 413, so here the answer has to be 400.
  const std::string deep(20000, '[');
  // Some values are picked for what a careless reading would make of them. 4294967306 is 2^32 + 10
  // and would become a valid 10 if cut to 32 bits, and subtracting -50 would add coins. In the
  // last path %2F is an escaped slash, so decoding it gives "../LoginWithCustomID", which must not
  // reach the login call.
  const Case cases[] = {
      {"not JSON", "AddUserVirtualCurrency", "{\"VirtualCurrency\":", 400},
      {"empty body", "SubtractUserVirtualCurrency", "", 400},
      {"JSON array", "AddUserVirtualCurrency", "[1,2]", 400},
      {"JSON string", "GetUserInventory", "\"hello\"", 400},
      {"binary", "SubtractUserVirtualCurrency", std::string("\x00\xff\xfe{", 4), 400},
      {"deep nesting", "AddUserVirtualCurrency", deep, 400},
      {"amount as text", "AddUserVirtualCurrency",
       R"({"VirtualCurrency":"CO","Amount":"10","CustomTags":{"GrantSource":"level"}})", 400},
      {"fractional amount", "SubtractUserVirtualCurrency", R"({"VirtualCurrency":"CO","Amount":1.5})", 400},
      {"amount over int32", "AddUserVirtualCurrency",
       R"({"VirtualCurrency":"CO","Amount":4294967306,"CustomTags":{"GrantSource":"level"}})", 400},
      {"negative amount", "AddUserVirtualCurrency",
       R"({"VirtualCurrency":"CO","Amount":-50,"CustomTags":{"GrantSource":"level"}})", 400},
      {"negative subtraction", "SubtractUserVirtualCurrency", R"({"VirtualCurrency":"CO","Amount":-50})", 400},
      {"zero amount", "SubtractUserVirtualCurrency", R"({"VirtualCurrency":"CO","Amount":0})", 400},
      {"missing amount", "SubtractUserVirtualCurrency", R"({"VirtualCurrency":"CO"})", 400},
      {"missing currency", "SubtractUserVirtualCurrency", R"({"Amount":5})", 400},
      {"currency as number", "SubtractUserVirtualCurrency", R"({"VirtualCurrency":7,"Amount":5})", 400},
      {"lower-case currency", "SubtractUserVirtualCurrency", R"({"VirtualCurrency":"co","Amount":5})", 400},
      {"tags not an object", "SubtractUserVirtualCurrency",
       R"({"VirtualCurrency":"CO","Amount":5,"CustomTags":"x"})", 400},
      {"tag not a string", "AddUserVirtualCurrency",
       R"({"VirtualCurrency":"CO","Amount":5,"CustomTags":{"GrantSource":3}})", 400},
      {"price as text", "PurchaseItem", R"({"ItemId":"1 USD","VirtualCurrency":"CO","Price":"15000"})", 400},
      {"missing item", "PurchaseItem", R"({"VirtualCurrency":"CO","Price":15000})", 400},
      {"login without title", "LoginWithAndroidDeviceID", R"({"AndroidDeviceId":"x","CreateAccount":true})", 400},
      {"login id as number", "LoginWithCustomID", R"({"TitleId":"4F2A1","CustomId":5,"CreateAccount":true})", 400},
      {"login flag as text", "LoginWithCustomID",
       R"({"TitleId":"4F2A1","CustomId":"a","CreateAccount":"yes"})", 400},
      {"huge body", "SubtractUserVirtualCurrency",
       R"({"VirtualCurrency":"CO","Amount":5,"Pad":")" + std::string(100 * 1024, 'a') + "\"}", 413},
      {"unknown call", "AddUserVirtualCurrencyForFree", R"({"VirtualCurrency":"CO","Amount":5})", 404},
      {"path outside the names", "..%2FLoginWithCustomID", "{}", 404},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The valid ticket goes along each time, so a 400 cannot come from a missing login. Using one
    // server for all cases also means that a request that brought it down would fail those after
    // it.
    Answer answer = Post(player.client, c.call, c.body, player.ticket);
    EXPECT_EQ(answer.status, c.status) << answer.raw.substr(0, 300);
    // This has to be fatal, because at() below throws on anything but an object.
    ASSERT_TRUE(answer.body.is_object()) << answer.raw.substr(0, 300);
    EXPECT_EQ(answer.body.at("code"), c.status);
    EXPECT_TRUE(answer.body.at("error").is_string());
    EXPECT_TRUE(answer.body.at("errorCode").is_number_integer());
    EXPECT_TRUE(answer.body.at("errorMessage").is_string());
  }

  // Other methods and paths.
  auto get = player.client.Get("/Client/GetUserInventory");
  // Without an HTTP answer the result is empty and must not be dereferenced.
  ASSERT_TRUE(get);
  // A known path with the wrong method gives 405 and an unknown path 404, both with a JSON body
  // like the calls above.
  EXPECT_EQ(get->status, 405);
  EXPECT_EQ(nlohmann::json::parse(get->body).at("errorCode"), 1000);
  auto nowhere = player.client.Post("/admin", "{}", "application/json");
  ASSERT_TRUE(nowhere);
  EXPECT_EQ(nowhere->status, 404);
  EXPECT_EQ(nlohmann::json::parse(nowhere->body).at("code"), 404);

  // Balance asks the server while LedgerRows reads the store directly, so a row written without a
  // change of balance would show as well.
  EXPECT_EQ(player.Balance(), 100);
  EXPECT_EQ(LedgerRows(server.DataDir(), player.playFabId), 1);
  auto health = player.client.Get("/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->body, "ok");
}

TEST(BadRequests, ProbeAndHealthPagesAnswerPlainGets) {
  RunningBackend server;
  // A bare client is used, with no login and no ticket, as both pages must answer without them.
  httplib::Client client("127.0.0.1", server.Port());
  auto probe = client.Get("/probe");
  ASSERT_TRUE(probe);
  EXPECT_EQ(probe->status, 200);
  // The size floor rules out an empty or stub page without tying the test to the exact text.
  EXPECT_GT(probe->body.size(), 5000u);
  EXPECT_NE(probe->get_header_value("Content-Type").find("text/html"), std::string::npos);
  // Finding the text at position 0 while searching from 0 means that the body starts with it.
  EXPECT_EQ(probe->body.rfind("<!DOCTYPE html>", 0), 0u);
  auto health = client.Get("/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  EXPECT_EQ(health->body, "ok");
}
