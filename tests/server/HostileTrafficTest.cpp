// The HTTP layer under hostile traffic, over real loopback sockets: broken requests are
// refused with a 4xx (and the server goes on answering), pipelined requests are answered in
// order, and thousands of idle or trickling connections do not keep a player from being
// answered.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "server/BackendHttpServer.h"
#include "server/BackendStore.h"
#include "server/ClientApi.h"
#include "tests/server/BackendTestSupport.h"
#include "tests/server/ProcessSupport.h"
#include "tests/server/RawSocket.h"

using namespace ServerTest;
using namespace std::string_literals;

namespace {

// Short deadlines, so that the requests that stall are refused within the test's patience.
Server::HttpLimits ShortDeadlines() {
  // Only the three deadlines are set. Every other limit keeps its default, so the size and count
  // cases in the table below run into the ordinary bounds.
  Server::HttpLimits limits;
  limits.headerTimeout = std::chrono::milliseconds(400);
  limits.bodyTimeout = std::chrono::milliseconds(400);
  limits.writeTimeout = std::chrono::milliseconds(400);
  return limits;
}

// Content-Length is taken from body.size(), so a NUL inside the body is counted and sent like any
// other byte; a body of "{}" gives 2. `extraHeaders` is pasted in right before that line, so each
// header in it must bring its own CRLF.
std::string PostText(const std::string& path, const std::string& body, const std::string& extraHeaders = "") {
  return fmt::format("POST {} HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n{}"
                     "Content-Length: {}\r\n\r\n{}",
                     path, extraHeaders, body.size(), body);
}

// The index makes each name different: field "X" with count 2 gives "X0: a" and "X1: a", each
// ending in CRLF. The blank line that ends a header block is not added, so callers append it.
std::string ManyHeaders(int count, const std::string& field) {
  std::string text;
  for (int i = 0; i < count; ++i) text += fmt::format("{}{}: a\r\n", field, i);
  return text;
}

// Sends whole chunks only, so a total that is not a multiple of `chunk` is rounded up. 200 * 1024
// bytes in chunks of 4096 make exactly 50 chunks, followed by the zero chunk that ends the body.
// `chunk` must not be 0, or the loop would not end.
std::string Chunked(size_t total, size_t chunk) {
  std::string text;
  // A chunk's size line is hexadecimal, so 4096 goes out as 1000.
  for (size_t sent = 0; sent < total; sent += chunk) text += fmt::format("{:x}\r\n{}\r\n", chunk, std::string(chunk, 'a'));
  return text + "0\r\n\r\n";
}

// The client API on a store of its own, for the tests that run a BackendHttpServer directly
// (its limits, its open connections).
struct ApiOnStore {
  ApiOnStore() {
    std::string error;
    auto parsed = Server::TitleConfig::Parse(RelaxedTitle(), error);
    EXPECT_TRUE(parsed) << error;
    if (parsed) title = *parsed;
    store = std::make_unique<Server::BackendStore>(TestStore(dir.Path()), title);
    EXPECT_TRUE(store->Open(error)) << error;
    api = std::make_unique<Server::ClientApi>(title, *store);
  }
  ~ApiOnStore() { store->Close(); }

  TempDir dir;
  Server::TitleConfig title;
  std::unique_ptr<Server::BackendStore> store;
  std::unique_ptr<Server::ClientApi> api;
};

// A login that must still be answered after whatever came before.
void ExpectStillAnswering(int port, const std::string& titleId) {
  // The id is the same on every call and the player is local, so its connection ends when the
  // function returns. The test that waits for the open connections to reach 0 depends on that.
  Player player(port, titleId, "still-answering");
  Answer login = player.Login();
  EXPECT_EQ(login.status, 200) << login.raw;
}

}  // namespace

TEST(HostileTraffic, BrokenRequestsGetTheirRefusalAndTheServerGoesOn) {
  RunningBackend server(RelaxedTitle(), 4, ShortDeadlines());
  std::string titleId = server.TitleId();
  // CreateAccount is true on purpose: a server that ran the valid object at the start of a broken
  // body would leave an account behind, and the last check of this test would find it.
  std::string login = nlohmann::json{{"TitleId", titleId}, {"CustomId", "hostile"}, {"CreateAccount", true}}.dump();

  // `status` is expected twice, on the status line and as "code" in the JSON body. `name` only
  // labels failures.
  struct Case {
    const char* name;
    std::string request;
    int status;
  };
  // 400 stands for malformed input, 405 for the method, 408 for input that stalls past a 400 ms
  // deadline, 411 for a missing length, 413 for a body and 431 for headers over their limit.
  // Requests holding a real NUL are built with the s suffix or an explicit length, since a plain
  // literal would end at the NUL: "\0garbage" is one NUL and seven letters, hence 8. The huge
  // chunk announces nine hex digits, a size beyond 32 bits, but sends four bytes, so the refusal
  // has to come from the size line alone.
  const Case cases[] = {
      {"invalid UTF-8 path", "GET /%FF HTTP/1.1\r\nHost: x\r\n\r\n", 400},
      {"invalid UTF-8 call name", PostText("/Client/%C3%28", "{}"), 400},
      {"overlong UTF-8 path", "GET /%C0%AF HTTP/1.1\r\nHost: x\r\n\r\n", 400},
      {"NUL in the path", "GET /probe%00 HTTP/1.1\r\nHost: x\r\n\r\n", 400},
      {"broken escape", "GET /probe%4 HTTP/1.1\r\nHost: x\r\n\r\n", 400},
      {"NUL then garbage after the body", PostText("/Client/LoginWithCustomID", login + std::string("\0garbage", 8)),
       400},
      {"two objects", PostText("/Client/LoginWithCustomID", login + login), 400},
      {"garbage after the body", PostText("/Client/LoginWithCustomID", login + "x"), 400},
      {"chunked body over the limit",
       "POST /Client/LoginWithCustomID HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" +
           Chunked(200 * 1024, 4096),
       413},
      {"one huge chunk", "POST /Client/LoginWithCustomID HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                         "fffffffff\r\naaaa",
       413},
      {"Content-Length over the limit",
       "POST /Client/LoginWithCustomID HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999\r\n\r\n{}", 413},
      {"20,000 headers", "GET /health HTTP/1.1\r\nHost: x\r\n" + ManyHeaders(20000, "X-H") + "\r\n", 431},
      {"too many small headers", "GET /health HTTP/1.1\r\n" + ManyHeaders(150, "X") + "\r\n", 431},
      {"one endless header line", "GET /health HTTP/1.1\r\nX-Long: " + std::string(40000, 'a') + "\r\n\r\n", 431},
      {"missing Content-Length", "POST /Client/LoginWithCustomID HTTP/1.1\r\nHost: x\r\n\r\n" + login, 411},
      {"body shorter than its Content-Length",
       "POST /Client/LoginWithCustomID HTTP/1.1\r\nHost: x\r\nContent-Length: 500\r\n\r\n" + login, 408},
      {"header never finished", "POST /Client/LoginWithCustomID HTTP/1.1\r\nHost: x\r\nContent-Le", 408},
      {"Content-Length and chunked together",
       "POST /Client/LoginWithCustomID HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n"
       "0\r\n\r\n",
       400},
      {"two Content-Lengths", "POST /Client/LoginWithCustomID HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n"
                              "Content-Length: 40\r\n\r\n{}",
       400},
      {"negative Content-Length", "POST /Client/X HTTP/1.1\r\nHost: x\r\nContent-Length: -1\r\n\r\n", 400},
      {"invalid bytes in a header value", "GET /health HTTP/1.1\r\nHost: x\r\nX-Name: \xff\xfe\r\n\r\n", 400},
      {"NUL in a header value", "GET /health HTTP/1.1\r\nHost: x\r\nX-Name: a\0b\r\n\r\n"s, 400},
      {"invalid bytes in the ticket",
       PostText("/Client/GetUserInventory", "{}", "X-Authorization: \xc3\x28\r\n"), 400},
      {"not HTTP", "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03garbage\r\n\r\n"s, 400},
      {"unknown method", "BREW /health HTTP/1.1\r\nHost: x\r\n\r\n", 405},
      {"absolute target", "GET http://evil/health HTTP/1.1\r\nHost: x\r\n\r\n", 400},
      {"HTTP/2 preface", "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", 400},
      {"folded header line", "GET /health HTTP/1.1\r\nHost: x\r\nX-A: a\r\n b\r\n\r\n", 400},
      {"bad chunk size", "POST /Client/LoginWithCustomID HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                         "zz\r\n{}\r\n0\r\n\r\n",
       400},
      {"transfer coding other than chunked",
       "POST /Client/LoginWithCustomID HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\n\r\n{}", 400},
      {"request line over the header limit", "GET /" + std::string(40000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", 431},
      {"space before the colon", "GET /health HTTP/1.1\r\nHost : x\r\n\r\n", 400},
  };
  for (const auto& c : cases) {
    // Names the case in each failure of this pass, including those raised inside
    // ExpectStillAnswering.
    SCOPED_TRACE(c.name);
    // Each case needs a connection of its own, because a refusal closes the one it came on, as the
    // next test checks.
    RawSocket socket(server.Port());
    ASSERT_TRUE(socket.IsOpen());
    socket.Send(c.request);  // the server may refuse (and close) before it has read everything
    // In the 408 cases this waits until the server's deadline runs out, as the rest of the request
    // never comes.
    RawAnswer answer = socket.Read();
    EXPECT_EQ(answer.status, c.status) << answer.headers << answer.body.substr(0, 300);
    // With exceptions turned off, a body that is not JSON becomes a discarded value, which the
    // is_object() check then reports.
    auto body = nlohmann::json::parse(answer.body, nullptr, false);
    // This has to be an ASSERT: value() and at() below throw on anything but an object.
    ASSERT_TRUE(body.is_object()) << answer.body.substr(0, 300);
    EXPECT_EQ(body.value("code", 0), c.status);
    EXPECT_TRUE(body.contains("errorCode"));
    EXPECT_TRUE(body.at("errorMessage").is_string());
    ExpectStillAnswering(server.Port(), titleId);
  }
  // None of the refused logins made an account.
  Player hostile(server.Port(), titleId, "unused");
  // The login asks for no new account, so it cannot create the one it looks for. The `hostile`
  // player never logs in itself and only lends its connection.
  EXPECT_EQ(Post(hostile.client, "LoginWithCustomID",
                 nlohmann::json{{"TitleId", titleId}, {"CustomId", "hostile"}, {"CreateAccount", false}}.dump())
                .Error(),
            "AccountNotFound");
}

TEST(HostileTraffic, RefusedRequestsCloseTheConnectionAndKeptOnesDoNot) {
  RunningBackend server(RelaxedTitle(), 4, ShortDeadlines());
  RawSocket refused(server.Port());
  // After a refusal, leftover bytes could be taken for the start of another request, so the
  // connection has to end once the answer is out.
  refused.Send("GET /%FF HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(refused.Read().status, 400);
  EXPECT_TRUE(refused.WaitForClose());

  // One socket carries all four requests. HTTP/1.1 keeps a connection open unless told otherwise,
  // so the first three send no Connection header.
  RawSocket kept(server.Port());
  for (int i = 0; i < 3; ++i) {
    kept.Send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
    RawAnswer answer = kept.Read();
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "ok");
  }
  // The request that asks for the close is still answered in full before the connection ends.
  kept.Send("GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(kept.Read().status, 200);
  EXPECT_TRUE(kept.WaitForClose());
}

TEST(HostileTraffic, PipelinedRequestsAreAnsweredInOrder) {
  RunningBackend server;
  Player player = server.NewPlayer("pipelined");
  std::string requests;
  for (int i = 0; i < 50; ++i) {
    // Each amount differs, so an answer can be matched to its request by its BalanceChange.
    nlohmann::json grant = {{"VirtualCurrency", "CO"}, {"Amount", i + 1}, {"CustomTags", {{"GrantSource", "level"}}}};
    requests += PostText("/Client/AddUserVirtualCurrency", grant.dump(), "X-Authorization: " + player.ticket + "\r\n");
  }
  RawSocket socket(server.Port());
  // All 50 requests are sent before the first answer is read, so the server has later ones waiting
  // while it works on an earlier one.
  ASSERT_TRUE(socket.Send(requests));
  // Starts at 0, so the title must give a new player no coins.
  int64_t balance = 0;
  for (int i = 0; i < 50; ++i) {
    RawAnswer answer = socket.Read();
    // ASSERT, because the lines below would throw on an answer without "data", and later answers
    // mean nothing once one is wrong.
    ASSERT_EQ(answer.status, 200) << "answer " << i << ": " << answer.body;
    auto data = nlohmann::json::parse(answer.body).at("data");
    // The expected balance grows with the requests in sending order: 1, 3, 6 and so on. Two
    // swapped answers would fail on both the change and the balance.
    balance += i + 1;
    EXPECT_EQ(data.at("BalanceChange"), i + 1);
    EXPECT_EQ(data.at("Balance"), balance);
  }
  EXPECT_EQ(player.Balance(), 50 * 51 / 2);
}

// A client that pipelines requests and never reads the answers: the server stops reading it
// while an answer cannot be written, and drops it when the write deadline passes.
TEST(HostileTraffic, AClientThatNeverReadsIsDroppedAndOthersAreAnswered) {
  ApiOnStore backend;
  ASSERT_FALSE(HasFailure());
  std::string error;
  Server::BackendHttpServer http(*backend.api, ShortDeadlines());
  ASSERT_TRUE(http.Start("127.0.0.1", 0, 4, error)) << error;

  RawSocket stuck(http.Port());
  std::string requests;
  for (int i = 0; i < 2000; ++i) requests += "GET /probe HTTP/1.1\r\nHost: x\r\n\r\n";
  ASSERT_TRUE(stuck.Send(requests));  // about 16 MB of answers wait behind these
  ExpectStillAnswering(http.Port(), backend.title.titleId);
  // Without reading a byte, the stuck connection goes once its write deadline passed.
  auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (http.OpenConnections() > 0 && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
  EXPECT_EQ(http.OpenConnections(), 0u);
  EXPECT_TRUE(stuck.WaitForClose());
  ExpectStillAnswering(http.Port(), backend.title.titleId);
  http.Stop();
}

// Connections handed out over several network threads: the cap counts all of them together,
// each is answered on its own thread, and stopping closes every one of them.
TEST(HostileTraffic, ConnectionsOnEveryNetworkThreadAreCappedTogetherAndClosedAtStop) {
  ApiOnStore backend;
  ASSERT_FALSE(HasFailure());
  std::string error;
  Server::HttpLimits limits = ShortDeadlines();
  limits.networkThreads = 3;
  limits.maxConnections = 7;  // more than one round over the threads, not a multiple of them
  Server::BackendHttpServer http(*backend.api, limits);
  ASSERT_TRUE(http.Start("127.0.0.1", 0, 2, error)) << error;

  std::vector<RawSocket> kept;
  for (size_t i = 0; i < limits.maxConnections; ++i) {
    kept.emplace_back(http.Port());
    ASSERT_TRUE(kept.back().Send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(kept.back().Read().status, 200) << "connection " << i;
  }
  EXPECT_EQ(http.OpenConnections(), limits.maxConnections);
  RawSocket overCap(http.Port());
  EXPECT_TRUE(overCap.WaitForClose());
  // Kept-alive connections still answer, and a closed one frees its place for a new one.
  ASSERT_TRUE(kept.back().Send(PostText("/Client/LoginWithCustomID",
      nlohmann::json{{"TitleId", backend.title.titleId}, {"CustomId", "shards"}, {"CreateAccount", true}}.dump())));
  EXPECT_EQ(kept.back().Read().status, 200);
  kept.front().Close();
  auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (http.OpenConnections() >= limits.maxConnections && std::chrono::steady_clock::now() < giveUp)
    std::this_thread::yield();
  RawSocket replacement(http.Port());
  ASSERT_TRUE(replacement.Send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n"));
  EXPECT_EQ(replacement.Read().status, 200);

  http.Stop();
  for (size_t i = 1; i < kept.size(); ++i) EXPECT_TRUE(kept[i].WaitForClose()) << "connection " << i;
  EXPECT_TRUE(replacement.WaitForClose());
}

// The standalone backend with as many idle connections as the open-file limit allows (up to
// 10,000) and 256 clients that send one byte a second: a player is still answered.
TEST(HostileTraffic, IdleAndTricklingConnectionsDoNotStallAPlayer) {
  long limit = RaiseOpenFileLimit();
  TempDir dir;
  auto titleFile = WriteTitle(dir.Path(), RelaxedTitle());
  // Started before the idle sockets exist, so that the child inherits none of them.
  auto args = StoreArgs(dir.Path() / "data");
  args.insert(args.end(), {"--title", titleFile.string()});
  ServeProcess server(args);
  ASSERT_FALSE(server.Url().empty());
  const int slowCount = 256;
  // 200 descriptors are kept back besides the slow clients. A limit of 4096 leaves 3640 idle
  // connections, and the full 10,000 need a limit of 10,456. The arithmetic is signed, so a very
  // low limit gives a negative count and fails the check below instead of wrapping around.
  const long idleCount = std::min<long>(10'000, limit - slowCount - 200);
  ASSERT_GT(idleCount, 500) << "the open-file limit (" << limit << ") is too low for this test";
  if (idleCount < 10'000) std::printf("[ note ] the open-file limit allows %ld idle connections\n", idleCount);

  std::vector<RawSocket> idle;
  // Reserved in full so that the vector never has to move open sockets while it grows.
  idle.reserve(static_cast<size_t>(idleCount));
  for (long i = 0; i < idleCount; ++i) {
    idle.emplace_back(server.Port());
    ASSERT_TRUE(idle.back().IsOpen()) << "connection " << i;
  }

  std::vector<RawSocket> slow;
  slow.reserve(slowCount);
  for (int i = 0; i < slowCount; ++i) slow.emplace_back(server.Port());
  // These are 73 bytes, so at one byte a second a request needs over a minute to be complete.
  const std::string trickled = "POST /Client/LoginWithCustomID HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}";
  std::mutex mutex;
  std::condition_variable stop;
  bool stopping = false;
  // Load, not timing: the clients keep trickling until the player was answered.
  std::thread trickler([&] {
    for (size_t at = 0; at < trickled.size(); ++at) {
      // The result of Send is ignored: the server may drop a slow client, and that is no failure
      // here. The lock is taken only after the sends.
      for (auto& socket : slow) socket.Send(trickled.substr(at, 1));
      std::unique_lock lock(mutex);
      // This wait is both the one-second pace and the way out. It returns false on a timeout, and
      // the next byte follows; it returns true once `stopping` is set, even if the notification
      // came before the wait began.
      if (stop.wait_for(lock, std::chrono::seconds(1), [&] { return stopping; })) return;
    }
  });

  Player player(server.Port(), RelaxedTitle().at("titleId"), "patient-player");
  Answer login = player.Login();
  // From here until the join, checks must be EXPECT: an ASSERT would return while the thread is
  // joinable, and destroying a joinable std::thread ends the process.
  EXPECT_EQ(login.status, 200) << login.raw;
  Answer grant = player.Grant(10, "level", "patient-1");
  EXPECT_EQ(grant.status, 200) << grant.raw;
  {
    // The flag changes under the mutex, so the change cannot slip in between the thread's look at
    // it and its going to sleep.
    std::lock_guard lock(mutex);
    stopping = true;
  }
  stop.notify_all();
  // Must come before slow.clear(), as the thread walks over that vector.
  trickler.join();
  // The idle connections are still open (the server closes them only after its idle time).
  RawSocket& first = idle.front();
  // The front socket was opened first and has been silent the longest, so it is the likeliest to
  // have been closed by now.
  EXPECT_TRUE(first.Send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n"));
  EXPECT_EQ(first.Read().status, 200);
  idle.clear();
  slow.clear();
  EXPECT_EQ(server.Terminate(), 0);
}
