/*
 * Checks that a connection probe judges the network by the size of the downloaded body, more than
 * 5000 bytes meaning connected, and that it bounds its own time-out. A helper sends one probe
 * through a curl client, pumps the client until the answer arrives and hands the result back. The
 * servers are local: one that answers, one that stays silent and one port that refuses. The last
 * test shows that a probe owns its requests and takes them along when destroyed.
 */
#include "platform/net/ConnectionProbe.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/net/CurlHttpClient.h"
#include "tests/platform/net/TestServers.h"

using Engine::ConnectionProbe;
using Engine::ConnectionProbeResult;

namespace {

std::optional<ConnectionProbeResult> Probe(Engine::CurlHttpClient& client, const std::string& url,
                                           double timeoutSeconds = ConnectionProbe::MAX_TIMEOUT_SECONDS) {
  // The probe must stay alive until WaitAll returns, since destroying it cancels its requests. The
  // 15 second wait is longer than the 10 second limit on a probe, so a silent server ends in a
  // time-out result, not in an empty optional.
  ConnectionProbe probe(client, url, timeoutSeconds);
  std::optional<ConnectionProbeResult> result;
  probe.Send([&](const ConnectionProbeResult& answer) { result = answer; });
  EXPECT_TRUE(client.WaitAll(15.0));
  return result;
}

}  // namespace

TEST(ConnectionProbe, MoreThan5000BodyBytesMeansConnected) {
  TestServers::LocalHttpServer server;
  server.server.Get("/size/(\\d+)", [](const httplib::Request& request, httplib::Response& response) {
    response.set_content(std::string(std::stoul(request.matches[1]), 'p'), "text/html");
  });
  server.server.Get("/error-page", [](const httplib::Request&, httplib::Response& response) {
    response.status = 500;  // the status is not looked at, only the body size
    response.set_content(std::string(6000, 'e'), "text/html");
  });
  server.Start();
  Engine::CurlHttpClient client;
  struct Case {
    std::string path;
    std::size_t bytes;
    bool connected;
  };
  // The limit is strict: 5000 bytes is still not connected, 5001 is.
  const Case cases[] = {
      {"/size/0", 0, false},         {"/size/4999", 4999, false}, {"/size/5000", 5000, false},
      {"/size/5001", 5001, true},    {"/size/80000", 80000, true}, {"/error-page", 6000, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.path);
    auto result = Probe(client, server.Url(test.path));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->downloadedBytes, test.bytes);
    EXPECT_EQ(result->connected, test.connected);
  }
}

TEST(ConnectionProbe, NoAnswerOrNoServerIsNotConnected) {
  Engine::CurlHttpClient client;
  TestServers::SilentSocket silent;
  auto silentResult = Probe(client, silent.Url("/"), 1.0);
  ASSERT_TRUE(silentResult);
  EXPECT_FALSE(silentResult->connected);
  EXPECT_EQ(silentResult->downloadedBytes, 0u);
  EXPECT_TRUE(silentResult->response.timedOut);

  TestServers::RefusingPort refusing;
  auto refusedResult = Probe(client, refusing.Url("/"));
  ASSERT_TRUE(refusedResult);
  EXPECT_FALSE(refusedResult->connected);
}

TEST(ConnectionProbe, TimeOutIsNeverLongerThanTenSeconds) {
  Engine::CurlHttpClient client;
  EXPECT_LE(ConnectionProbe(client, "http://127.0.0.1/").TimeoutSeconds(), 10.0);
  EXPECT_EQ(ConnectionProbe(client, "http://127.0.0.1/", 60.0).TimeoutSeconds(), 10.0);
  // Zero does not mean "no limit": it gives the full 10 seconds, just as 60 is cut down to 10,
  // while 2.5 lies in range and is kept.
  EXPECT_EQ(ConnectionProbe(client, "http://127.0.0.1/", 0.0).TimeoutSeconds(), 10.0);
  EXPECT_EQ(ConnectionProbe(client, "http://127.0.0.1/", 2.5).TimeoutSeconds(), 2.5);
}

TEST(ConnectionProbe, DestroyedProbeCancelsItsRequests) {
  Engine::CurlHttpClient client;
  TestServers::SilentSocket silent;
  bool called = false;
  {
    // Two requests are in flight at once, so the destructor has to cancel both and not just the
    // latest.
    ConnectionProbe probe(client, silent.Url("/"), 1.0);
    probe.Send([&](const ConnectionProbeResult&) { called = true; });
    probe.Send([&](const ConnectionProbeResult&) { called = true; });
    EXPECT_EQ(client.PendingCount(), 2u);
  }
  EXPECT_EQ(client.PendingCount(), 0u);
  EXPECT_TRUE(client.WaitAll(0.1));
  EXPECT_FALSE(called);
}
