/*
 * Exercises the curl HTTP client against a loopback server: plain GETs, JSON and form posts,
 * time-outs, transport failures, cancelling and requests started from callbacks. Starting a
 * request just queues it; its callback runs later while the client is pumped, which WaitAll does
 * until nothing is pending. Most tests therefore start a request, wait, then look at the stored
 * response. The last two tests cover the reachability tracker, first fed by hand and then attached
 * to the client.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "platform/net/CurlHttpClient.h"
#include "platform/net/Reachability.h"
#include "tests/platform/net/TestServers.h"

using Engine::CurlHttpClient;
using Engine::HttpRequestOptions;
using Engine::HttpResponse;
using TestServers::LocalHttpServer;

namespace {

// An upper bound for the wait, not a delay: WaitAll returns as soon as nothing is pending.
constexpr double WAIT_SECONDS = 10.0;

// Starts one request with `start` and pumps until it completes; returns its response.
template <typename Start>
std::optional<HttpResponse> RunOne(CurlHttpClient& client, Start start) {
  // The callback writes into this local, which works because WaitAll runs it before the function
  // returns. An empty result means the callback did not run, so callers assert on it before
  // reading the response.
  std::optional<HttpResponse> result;
  start([&](const HttpResponse& response) { result = response; });
  EXPECT_TRUE(client.WaitAll(WAIT_SECONDS));
  return result;
}

// Gives each test its own running server and client. The handlers are registered before Start(),
// as the server helper requires.
class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.server.Get("/size/(\\d+)", [](const httplib::Request& request, httplib::Response& response) {
      response.set_content(std::string(std::stoul(request.matches[1]), 'x'), "application/octet-stream");
    });
    server.server.Get("/text", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("Grüße aus Ringfall\n", "text/plain; charset=utf-8");
    });
    server.server.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
      response.status = 404;
      response.set_content("no such page", "text/plain");
    });
    server.server.Get("/redirect", [](const httplib::Request&, httplib::Response& response) {
      response.set_redirect("/text");
    });
    server.server.Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
      // The reply lists what the server understood after parsing the request, so the tests compare
      // decoded values and not the bytes on the wire.
      nlohmann::json echo;
      echo["body"] = request.body;
      echo["contentType"] = request.get_header_value("Content-Type");
      echo["custom"] = request.get_header_value("X-Custom");
      echo["hasEvil"] = request.has_header("X-Evil");
      nlohmann::json params = nlohmann::json::array();
      // Name and value go out as pairs in an array, because a JSON object would merge fields that
      // share a name.
      for (const auto& [name, value] : request.params) params.push_back({name, value});
      echo["params"] = params;
      response.set_content(echo.dump(), "application/json");
    });
    server.Start();
  }

  LocalHttpServer server;
  // Declared after the server, so it is destroyed first and drops its requests while the server is
  // still running.
  CurlHttpClient client;
};

}  // namespace

TEST_F(HttpClientTest, GetReportsStatusBodyAndSize) {
  struct Case {
    std::string path;
    long status;
    std::string body;
  };
  // A body of 1048577 bytes, one more than 1 MiB, arrives in many pieces that must be joined
  // without loss. The /redirect row expects the status and body of /text, so the client has to
  // follow the redirect itself.
  const Case cases[] = {
      {"/size/0", 200, ""},
      {"/size/5000", 200, std::string(5000, 'x')},
      {"/size/1048577", 200, std::string(1048577, 'x')},
      {"/text", 200, "Grüße aus Ringfall\n"},
      {"/redirect", 200, "Grüße aus Ringfall\n"},
      {"/missing", 404, "no such page"},  // an HTTP error status is still a transport success
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.path);
    auto response = RunOne(client, [&](auto done) { client.Get(server.Url(test.path), done); });
    ASSERT_TRUE(response);
    EXPECT_TRUE(response->ok) << response->error;
    EXPECT_EQ(response->status, test.status);
    // Sizes count bytes, not characters: "ü" and "ß" take two bytes each in UTF-8, so the 19
    // characters of the /text body make 21 bytes.
    EXPECT_EQ(response->BodySize(), test.body.size());
    EXPECT_EQ(response->Text(), test.body);
    EXPECT_TRUE(response->error.empty());
    EXPECT_GE(response->seconds, 0.0);
  }
}

TEST_F(HttpClientTest, CallbacksRunOnlyFromPump) {
  int calls = 0;
  client.Get(server.Url("/text"), [&](const HttpResponse&) { ++calls; });
  client.Get("this is not a url", [&](const HttpResponse& response) {
    EXPECT_FALSE(response.ok);
    ++calls;
  });
  HttpRequestOptions badHeader;
  // Sent as it stands, the line break would end X-Custom and start a second header, X-Evil. The
  // client has to refuse the whole request with a "malformed" error.
  badHeader.headers = {{"X-Custom", "a\r\nX-Evil: 1"}};
  client.PostJson(server.Url("/echo"), "{}", [&](const HttpResponse& response) {
    EXPECT_FALSE(response.ok);
    EXPECT_NE(response.error.find("malformed"), std::string::npos) << response.error;
    ++calls;
  }, badHeader);
  // The bad address and the bad header can fail without any network traffic, yet even these
  // failures wait for the pump and count as pending. Callers can thus rely on no callback running
  // inside Get or PostJson.
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(client.PendingCount(), 3u);
  ASSERT_TRUE(client.WaitAll(WAIT_SECONDS));
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(client.PendingCount(), 0u);
}

TEST_F(HttpClientTest, JsonPostSendsBodyContentTypeAndHeaders) {
  HttpRequestOptions options;
  options.headers = {{"X-Custom", "ticket-value"}};
  // Holds a two-byte character, an escaped quote and an escaped backslash. The echo must match it
  // exactly, so the client may not re-encode the JSON.
  std::string body = R"({"VirtualCurrency":"CO","Amount":50,"Text":"ü \" \\"})";
  auto response = RunOne(client, [&](auto done) { client.PostJson(server.Url("/echo"), body, done, options); });
  ASSERT_TRUE(response);
  ASSERT_TRUE(response->ok) << response->error;
  auto echo = nlohmann::json::parse(response->body);
  EXPECT_EQ(echo["body"], body);
  EXPECT_EQ(echo["contentType"], "application/json");
  EXPECT_EQ(echo["custom"], "ticket-value");
}

TEST_F(HttpClientTest, FormPostEscapesNamesAndValues) {
  const Engine::HttpFormFields fields = {
      {"name", "Ada Lovelace"},
      {"email", "a+b@example.com"},
      {"tricky", "x=1&y=2;z%41#frag?q"},
      {"unicode", "Grüße 世界"},
      {"empty", ""},
      {"na me&=", "value\r\nwith lines"},
  };
  auto response = RunOne(client, [&](auto done) { client.PostForm(server.Url("/echo"), fields, done); });
  ASSERT_TRUE(response);
  ASSERT_TRUE(response->ok) << response->error;
  auto echo = nlohmann::json::parse(response->body);
  EXPECT_EQ(echo["contentType"], "application/x-www-form-urlencoded");
  // Both sides go into sorted multimaps, so the order of the fields does not matter but a lost,
  // doubled or altered one does.
  std::multimap<std::string, std::string> expected(fields.begin(), fields.end());
  std::multimap<std::string, std::string> received;
  for (const auto& pair : echo["params"]) received.emplace(pair[0], pair[1]);
  EXPECT_EQ(received, expected);
  // Pins the exact encoding: a space becomes %20 and not a plus sign, a literal plus becomes %2B,
  // and the characters ~ . _ - stay as they are.
  EXPECT_EQ(Engine::EncodeFormFields({{"a b", "c&d=e+f"}, {"x", "~._-"}}), "a%20b=c%26d%3De%2Bf&x=~._-");
}

TEST_F(HttpClientTest, ServerThatNeverAnswersTimesOut) {
  TestServers::SilentSocket silent;
  HttpRequestOptions options;
  options.totalTimeoutSeconds = 1.0;
  auto response = RunOne(client, [&](auto done) { client.Get(silent.Url("/never"), done, options); });
  ASSERT_TRUE(response);
  EXPECT_FALSE(response->ok);
  EXPECT_TRUE(response->timedOut);
  // No status line ever arrived, so the status stays 0.
  EXPECT_EQ(response->status, 0);
  EXPECT_NE(response->error.find("timed out"), std::string::npos) << response->error;
  EXPECT_NE(response->error.find(silent.Url("/never")), std::string::npos) << response->error;
  // The lower bound leaves a little room for timer rounding around the 1 second limit; the upper
  // one shows that the limit from the options ended the request.
  EXPECT_GE(response->seconds, 0.9);
  EXPECT_LT(response->seconds, 5.0);
}

TEST_F(HttpClientTest, TransportFailuresAreFailuresWithAReason) {
  TestServers::RefusingPort refusing;
  struct Case {
    const char* name;
    std::string url;
  };
  // Three ways to fail before any HTTP answer: nobody listens, the server replies to a TLS
  // handshake with something that is not TLS, and the scheme is not one the client accepts. None
  // may be reported as a time-out.
  const Case cases[] = {
      {"connection refused", refusing.Url("/")},
      {"TLS against a plain HTTP server", "https://127.0.0.1:" + std::to_string(server.Port()) + "/text"},
      {"unsupported scheme", "file:///etc/hostname"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    auto response = RunOne(client, [&](auto done) { client.Get(test.url, done); });
    ASSERT_TRUE(response);
    EXPECT_FALSE(response->ok);
    EXPECT_FALSE(response->timedOut);
    EXPECT_FALSE(response->error.empty());
    EXPECT_TRUE(response->body.empty());
  }
}

TEST_F(HttpClientTest, CancelledRequestsNeverCallBack) {
  TestServers::SilentSocket silent;
  bool called = false;
  auto id = client.Get(silent.Url("/"), [&](const HttpResponse&) { called = true; });
  auto fast = client.Get(server.Url("/text"), [&](const HttpResponse&) { called = true; });
  EXPECT_TRUE(client.Cancel(id));
  // The id is no longer known after the first cancel, so a repeat returns false and does no harm.
  EXPECT_FALSE(client.Cancel(id));
  // Even if the server has already replied, the request can still be cancelled, because its
  // callback would have to wait for a pump.
  EXPECT_TRUE(client.Cancel(fast));
  EXPECT_EQ(client.PendingCount(), 0u);
  EXPECT_TRUE(client.WaitAll(0.2));
  EXPECT_FALSE(called);

  // The destructor drops what is still running, without callbacks.
  {
    CurlHttpClient shortLived;
    shortLived.Get(silent.Url("/"), [&](const HttpResponse&) { called = true; });
    // One pump gets the request going, so the destructor meets a running transfer and not just a
    // queued one.
    shortLived.Pump();
  }
  EXPECT_FALSE(called);
}

TEST_F(HttpClientTest, CallbacksMayStartAndCancelRequests) {
  std::vector<std::string> order;
  // Captured by reference and filled in after the first request starts. That is in time, because
  // the callback that reads it runs no earlier than WaitAll.
  Engine::HttpRequestId second = 0;
  client.Get(server.Url("/text"), [&](const HttpResponse&) {
    order.push_back("first");
    client.Get(server.Url("/size/10"), [&](const HttpResponse& response) {
      order.push_back("chained " + std::to_string(response.BodySize()));
    });
    // Runs while the client is delivering a response, so its list of requests both grows and
    // shrinks in the middle of a pump.
    client.Cancel(second);
  });
  second = client.Get(server.Url("/size/70000"), [&](const HttpResponse&) { order.push_back("second"); });
  ASSERT_TRUE(client.WaitAll(WAIT_SECONDS));
  // The second request may have finished before the first one's callback cancelled it.
  if (order.size() == 3) {
    EXPECT_NE(std::find(order.begin(), order.end(), "second"), order.end());
  } else {
    EXPECT_EQ(order, (std::vector<std::string>{"first", "chained 10"}));
  }
  EXPECT_NE(std::find(order.begin(), order.end(), "chained 10"), order.end());
}

TEST(Reachability, FollowsTheOutcomesOfRequests) {
  Engine::Reachability reachability;
  HttpResponse success;
  success.ok = true;
  success.status = 503;  // any answer proves the network works
  HttpResponse failure;
  failure.error = "refused";
  struct Step {
    const HttpResponse* outcome;
    bool reachableAfter;
  };
  // One failure is not enough; the second in a row makes the network unreachable. A success
  // restores it at once and resets the count, which is why the failure in step five leaves it
  // reachable.
  const Step steps[] = {{&failure, true}, {&failure, false}, {&failure, false},
                        {&success, true}, {&failure, true},  {&success, true}};
  EXPECT_TRUE(reachability.IsReachable());
  int index = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(index++);
    reachability.Observe(*step.outcome);
    EXPECT_EQ(reachability.IsReachable(), step.reachableAfter);
  }
  reachability.SetStatus(Engine::NetworkReachability::NotReachable);
  EXPECT_EQ(reachability.Status(), Engine::NetworkReachability::NotReachable);
}

TEST_F(HttpClientTest, AttachedReachabilitySeesEveryOutcome) {
  Engine::Reachability reachability;
  client.AttachReachability(&reachability);
  TestServers::RefusingPort refusing;
  // Requests run one after another, so the failures are consecutive and reach exactly the number
  // that flips the status.
  for (int i = 0; i < Engine::Reachability::FAILURES_TO_UNREACHABLE; ++i)
    RunOne(client, [&](auto done) { client.Get(refusing.Url("/"), done); });
  EXPECT_EQ(reachability.Status(), Engine::NetworkReachability::NotReachable);
  RunOne(client, [&](auto done) { client.Get(server.Url("/text"), done); });
  EXPECT_EQ(reachability.Status(), Engine::NetworkReachability::ReachableViaLocalAreaNetwork);
}
