// The PlayFab client end to end over the real HTTP stack, against a loopback server that
// answers with the official example bodies.
#include "platform/backend/PlayFabClient.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>

#include "platform/net/CurlHttpClient.h"
#include "platform/runtime/Log.h"
#include "tests/platform/backend/PlayFabSubset.h"
#include "tests/platform/net/TestServers.h"

using nlohmann::json;
using namespace PlayFab;

namespace {

// Has to equal the ticket in the example login answer: the tests compare it with the authorization
// header and search the log for it.
const std::string TICKET = "50DF92E291CCD4C3---A54F-8D3909FF54DEE10-B7817722BC94E536.A6DCCFE1C9709ABB";

struct Recorded {
  std::string call;
  // Kept apart from the value, because reading an absent header gives an empty string and would
  // look the same as a header sent empty.
  bool hasAuthorization = false;
  std::string authorization;
  std::string contentType;
  json body;
};

// Answers /Client/{Call} with the official example of that call, unless a test scripted
// another answer for it. Records every request.
class CannedBackend {
 public:
  CannedBackend() {
    // Runs on a thread of the server while the test thread scripts answers and reads requests, so
    // it holds the mutex throughout.
    server.server.Post("/Client/(\\w+)", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex);
      Recorded record;
      record.call = request.matches[1];
      record.hasAuthorization = request.has_header("X-Authorization");
      record.authorization = request.get_header_value("X-Authorization");
      record.contentType = request.get_header_value("Content-Type");
      // With exceptions turned off, a malformed body becomes a discarded value instead of throwing
      // inside the handler.
      record.body = json::parse(request.body, nullptr, false);
      // Stored before the answer is sent, so a test that has received its answer also finds the
      // request here.
      requests.push_back(record);
      auto scripted = answers.find(record.call);
      if (scripted != answers.end()) {
        response.status = scripted->second.first;
        response.set_content(scripted->second.second, "application/json");
        return;
      }
      response.set_content(PlayFabSubset::Call(record.call).at("resultExample").dump(), "application/json");
    });
    // The route is registered first, so no request can arrive before there is a handler for it.
    server.Start();
  }
  // The answer stays in force for that call until it is scripted again; other calls keep their
  // example answers.
  void Script(const std::string& call, int status, const std::string& body) {
    std::lock_guard lock(mutex);
    answers[call] = {status, body};
  }
  // Returns a copy, so the caller can go through it without the lock while new requests are being
  // recorded.
  std::vector<Recorded> Requests() {
    std::lock_guard lock(mutex);
    return requests;
  }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(server.Port()); }

 private:
  TestServers::LocalHttpServer server;
  std::mutex mutex;
  std::map<std::string, std::pair<int, std::string>> answers;
  std::vector<Recorded> requests;
};

// What one call ended with: exactly one of the two.
template <typename Result>
struct Outcome {
  std::optional<Result> result;
  std::optional<PlayFabError> error;
  // Counted by both callbacks, so a second call, or a success followed by an error, shows up as 2.
  int callbacks = 0;
  // The callback writes into this object, so the object must stay in place until the call has
  // ended or its client is destroyed.
  PlayFabClient::ResultCallback<Result> OnSuccess() {
    return [this](const Result& value) { result = value; ++callbacks; };
  }
  PlayFabClient::ErrorCallback OnError() {
    return [this](const PlayFabError& value) { error = value; ++callbacks; };
  }
};

class PlayFabClientTest : public ::testing::Test {
 protected:
  // ASSERT leaves only this helper, so a timeout is recorded as a failure but the calling test
  // goes on to its own checks.
  void Wait() { ASSERT_TRUE(http.WaitAll(10.0)); }
  // Gives the client a session, so that calls which need authorization can be sent.
  void Login() {
    Outcome<LoginResult> login;
    client.LoginWithAndroidDeviceID({.TitleId = "1A2B3", .AndroidDeviceId = "device", .CreateAccount = true},
                                    login.OnSuccess(), login.OnError());
    Wait();
    ASSERT_TRUE(login.result);
  }

  // The order of these members matters: the client uses http and is destroyed first, and the
  // server goes last.
  CannedBackend backend;
  Engine::CurlHttpClient http;
  // The extra slash checks that a base address ending in one still leads to /Client/{Call} and not
  // to a path with a double slash.
  PlayFabClient client{http, backend.BaseUrl() + "/"};
};

}  // namespace

TEST_F(PlayFabClientTest, CallsSpeakTheWireFormatAndAuthorizeAfterLogin) {
  Engine::LogCapture capture(Engine::LogLevel::Debug);
  EXPECT_FALSE(client.IsClientLoggedIn());

  Outcome<LoginResult> login;
  client.LoginWithAndroidDeviceID(
      {.TitleId = "1A2B3", .AndroidDeviceId = "526f79204261747479", .CreateAccount = true, .OS = "14"},
      login.OnSuccess(), login.OnError());
  EXPECT_EQ(login.callbacks, 0);  // answers arrive from Pump only
  Wait();
  ASSERT_TRUE(login.result);
  EXPECT_EQ(login.callbacks, 1);
  EXPECT_EQ(login.result->PlayFabId, "50DF92E291CCD4C3");
  EXPECT_EQ(login.result->SessionTicket, TICKET);
  EXPECT_TRUE(client.IsClientLoggedIn());
  EXPECT_EQ(client.LoggedInPlayFabId(), "50DF92E291CCD4C3");

  Outcome<ModifyUserVirtualCurrencyResult> add, subtract;
  Outcome<GetUserInventoryResult> inventory;
  Outcome<PurchaseItemResult> purchase;
  Outcome<LoginResult> customLogin;
  // All five requests are started before any wait, so they are pending together and may reach the
  // server in any order.
  client.AddUserVirtualCurrency({.VirtualCurrency = "CO", .Amount = 50, .CustomTags = {{"IdempotencyKey", "k-1"}}},
                                add.OnSuccess(), add.OnError());
  client.SubtractUserVirtualCurrency({.VirtualCurrency = "CO", .Amount = 300}, subtract.OnSuccess(),
                                     subtract.OnError());
  client.GetUserInventory({}, inventory.OnSuccess(), inventory.OnError());
  client.PurchaseItem({.ItemId = "cashout_1", .Price = 1000, .VirtualCurrency = "CO"}, purchase.OnSuccess(),
                      purchase.OnError());
  client.LoginWithCustomID({.TitleId = "1A2B3", .CustomId = "12345678901", .CreateAccount = true},
                           customLogin.OnSuccess(), customLogin.OnError());
  EXPECT_EQ(client.PendingCount(), 5u);
  Wait();
  EXPECT_EQ(client.PendingCount(), 0u);
  ASSERT_TRUE(add.result);
  EXPECT_EQ(add.result->Balance, 1500);
  // The example answers are fixed and do not depend on what was sent: 50 coins were requested, yet
  // the example reports a change of 10.
  EXPECT_EQ(add.result->BalanceChange, 10);
  ASSERT_TRUE(subtract.result);
  ASSERT_TRUE(inventory.result);
  EXPECT_EQ(inventory.result->VirtualCurrency.at("GC"), 15);
  ASSERT_TRUE(purchase.result);
  EXPECT_EQ(purchase.result->Items.at(0).UnitPrice, 25u);
  ASSERT_TRUE(customLogin.result);
  for (const auto* callbacks : {&add.callbacks, &subtract.callbacks, &inventory.callbacks, &purchase.callbacks})
    EXPECT_EQ(*callbacks, 1);

  auto requests = backend.Requests();
  // The first login plus the five calls above; one more would mean that something was sent twice.
  ASSERT_EQ(requests.size(), 6u);
  // Indexed by name because the arrival order is not fixed. Each call was made once, so no entry
  // overwrites another.
  std::map<std::string, Recorded> byCall;
  for (const Recorded& record : requests) byCall[record.call] = record;
  for (const Recorded& record : requests) {
    SCOPED_TRACE(record.call);
    EXPECT_EQ(record.contentType, "application/json");
    // True when the name starts with Login. Both logins must go out without the header, even the
    // second one, which is sent while a session exists.
    bool isLogin = record.call.rfind("Login", 0) == 0;
    EXPECT_EQ(record.hasAuthorization, !isLogin);
    if (!isLogin) {
      EXPECT_EQ(record.authorization, TICKET);
    }
  }
  // The whole body is compared, so an optional field that was not set must be left out and not
  // sent as null.
  EXPECT_EQ(byCall["LoginWithAndroidDeviceID"].body,
            json({{"TitleId", "1A2B3"}, {"AndroidDeviceId", "526f79204261747479"}, {"CreateAccount", true}, {"OS", "14"}}));
  EXPECT_EQ(byCall["AddUserVirtualCurrency"].body,
            json({{"VirtualCurrency", "CO"}, {"Amount", 50}, {"CustomTags", {{"IdempotencyKey", "k-1"}}}}));
  // A request with nothing set is still a JSON object and not an empty body.
  EXPECT_EQ(byCall["GetUserInventory"].body, json::object());
  EXPECT_EQ(byCall["PurchaseItem"].body, json({{"ItemId", "cashout_1"}, {"Price", 1000}, {"VirtualCurrency", "CO"}}));

  // The ticket is a secret: no log line carries it, not even at debug level.
  EXPECT_FALSE(capture.Entries().empty());
  for (const auto& entry : capture.Entries()) EXPECT_EQ(entry.message.find(TICKET), std::string::npos) << entry.message;
}

TEST_F(PlayFabClientTest, BadAnswersGoToTheErrorCallbackOnly) {
  Login();
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::string errorName;
    bool retryable;
  };
  // The first two bodies fail as unparseable JSON and as an answer without data. The third parses
  // well but holds text where a number belongs, so it fails only on conversion. The last two carry
  // an error of the service, and only the 503 may be retried.
  const Case cases[] = {
      {"unparseable body", 200, "this is not json {", "UnexpectedResponse", false},
      {"200 without data", 200, R"({"code":200,"status":"OK"})", "UnexpectedResponse", false},
      {"data of the wrong shape", 200, R"({"code":200,"status":"OK","data":{"Balance":"lots","BalanceChange":1}})",
       "UnexpectedResponse", false},
      {"official error", 400, PlayFabSubset::ErrorExample().dump(), "InsufficientFunds", false},
      {"service unavailable", 503,
       R"({"code":503,"status":"ServiceUnavailable","error":"ServiceUnavailable","errorCode":1123})",
       "ServiceUnavailable", true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Replaces the answer of the previous case, so the same call meets a different body each time
    // round.
    backend.Script("AddUserVirtualCurrency", test.status, test.body);
    // Result, error and counter start empty for each case, so nothing carries over from the one
    // before.
    Outcome<ModifyUserVirtualCurrencyResult> add;
    Engine::LogCapture capture;
    client.AddUserVirtualCurrency({.VirtualCurrency = "CO", .Amount = 5}, add.OnSuccess(), add.OnError());
    Wait();
    EXPECT_FALSE(add.result);
    ASSERT_TRUE(add.error);
    EXPECT_EQ(add.callbacks, 1);
    EXPECT_EQ(add.error->Error, test.errorName);
    // The HTTP status is reported as received, so an unusable body that came with 200 still shows
    // 200 next to UnexpectedResponse.
    EXPECT_EQ(add.error->HttpCode, test.status);
    EXPECT_EQ(IsRetryable(*add.error), test.retryable);
    EXPECT_TRUE(capture.Contains("[PlayFab] AddUserVirtualCurrency failed: " + test.errorName));
  }
}

// Checks that a login counts only when its whole answer is valid: a readable ticket next to a bad
// id must not open a session.
TEST_F(PlayFabClientTest, FailedLoginKeepsTheTicketOutOfTheLogAndTheSessionUnchanged) {
  // A login answer whose ticket arrives but whose id has the wrong type.
  backend.Script("LoginWithCustomID", 200,
                 json({{"code", 200}, {"status", "OK"}, {"data", {{"SessionTicket", TICKET}, {"PlayFabId", 5}}}}).dump());
  // Captures from debug level up, so that the more detailed lines are searched for the ticket too.
  Engine::LogCapture capture(Engine::LogLevel::Debug);
  Outcome<LoginResult> login;
  client.LoginWithCustomID({.TitleId = "1A2B3", .CustomId = "12345678901", .CreateAccount = true}, login.OnSuccess(),
                           login.OnError());
  Wait();
  ASSERT_TRUE(login.error);
  EXPECT_FALSE(login.result);
  EXPECT_EQ(login.error->Error, "UnexpectedResponse");
  EXPECT_FALSE(client.IsClientLoggedIn());
  for (const auto& entry : capture.Entries()) EXPECT_EQ(entry.message.find(TICKET), std::string::npos) << entry.message;
  // A conversion error could quote the body it failed on, and callers may log this text, so the
  // message is searched as well.
  EXPECT_EQ(login.error->ErrorMessage.find(TICKET), std::string::npos);
}

// Covers two addresses that give no HTTP answer. Both must end in the same error, so callers need
// a single retry path.
TEST(PlayFabClient, NoServerIsARetryableConnectionError) {
  TestServers::RefusingPort refusing;
  TestServers::SilentSocket silent;
  Engine::CurlHttpClient http;
  for (const std::string& base : {refusing.Url(""), silent.Url("")}) {
    SCOPED_TRACE(base);
    PlayFabClient client(http, base);
    // Short limits end the attempt well inside the 10 seconds of WaitAll, which would otherwise be
    // what gives up.
    client.SetTimeouts(1.0, 1.0);
    Outcome<GetUserInventoryResult> inventory;
    client.GetUserInventory({}, inventory.OnSuccess(), inventory.OnError());
    ASSERT_TRUE(http.WaitAll(10.0));
    ASSERT_TRUE(inventory.error);
    EXPECT_FALSE(inventory.result);
    EXPECT_EQ(inventory.error->Error, "ConnectionError");
    // No answer arrived, so there is no error code of the service to report and -1 takes its
    // place.
    EXPECT_EQ(inventory.error->ErrorCode, -1);
    EXPECT_TRUE(IsRetryable(*inventory.error));
  }
}

TEST(PlayFabClient, DestroyedClientNeverCallsBack) {
  TestServers::SilentSocket silent;
  Engine::CurlHttpClient http;
  int callbacks = 0;
  {
    // The inner scope destroys the client while its request is still open, and http lives on.
    PlayFabClient client(http, silent.Url(""));
    client.GetUserInventory({}, [&](const GetUserInventoryResult&) { ++callbacks; },
                            [&](const PlayFabError&) { ++callbacks; });
    // Gives the transfer a chance to start, so the client is destroyed with a request under way
    // and not just queued.
    http.Pump();
  }
  // Destroying the client has to withdraw its request; otherwise http could later call into an
  // object that is gone.
  EXPECT_EQ(http.PendingCount(), 0u);
  // A last chance for a late callback to run before the counter is read.
  EXPECT_TRUE(http.WaitAll(0.1));
  EXPECT_EQ(callbacks, 0);
}

// The title id becomes part of the host name, so it must not be able to change the host. Put in
// front of the domain, "evil.com/x" would make evil.com the host, and a # would cut the rest off.
// Such ids, like an empty one or one with a space, give an empty address and a log line.
TEST(PlayFabClient, ProductionAddressComesFromATitleIdOnly) {
  EXPECT_EQ(PlayFabClient::ProductionBaseUrl("1A2B3"), "https://1A2B3.playfabapi.com");
  Engine::LogCapture capture;
  for (const char* bad : {"", "evil.com/x", "1A2B3.attacker.net#", "a b"}) {
    EXPECT_EQ(PlayFabClient::ProductionBaseUrl(bad), "") << bad;
  }
  EXPECT_TRUE(capture.Contains("[PlayFab] The title id setting"));
}
