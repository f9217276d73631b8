// The operator console's listener over real loopback sockets: it reads requests as strictly as
// the client API's server (the same deadlines, caps and refusals), answers pipelined requests in
// order, hands the console its requests parsed, and every answer, a refusal too, carries the
// console's caching and framing rules.

#include <mutex>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "server/console/ConsoleHttp.h"
#include "tests/server/RawSocket.h"

using namespace ServerTest;
using namespace std::string_literals;

namespace {

// Short deadlines, so that the requests that stall are refused within the test's patience.
Server::HttpLimits ShortConsoleDeadlines() {
  // The console's own limits are the base and just the deadlines are replaced, so the cases on
  // header and body size below still meet the console's caps.
  Server::HttpLimits limits = Server::Console::ConsoleHttpLimits();
  limits.headerTimeout = std::chrono::milliseconds(400);
  limits.bodyTimeout = std::chrono::milliseconds(400);
  limits.writeTimeout = std::chrono::milliseconds(400);
  return limits;
}

// A console stand-in that answers with what it was handed.
class EchoConsole {
 public:
  EchoConsole() : listener(ShortConsoleDeadlines()) {
    std::string error;
    // Port 0 lets the system pick a free port, which Port() then reports. The handler keeps the
    // this pointer, so an EchoConsole must stay where it is while its listener runs.
    started = listener.Start("127.0.0.1", 0, [this](const Server::Console::Request& request) { return Echo(request); },
                             error);
    EXPECT_TRUE(started) << error;
  }
  int Port() const { return listener.Port(); }
  size_t Handled() {
    std::lock_guard lock(mutex);
    return handled;
  }

 private:
  // Puts what the listener parsed into one line of text, so that a test checks all of it with one
  // comparison; a field the request did not have shows as nothing after its equals sign.
  Server::Console::Response Echo(const Server::Console::Request& request) {
    {
      std::lock_guard lock(mutex);
      ++handled;
    }
    Server::Console::Response response;
    response.contentType = "text/plain; charset=utf-8";
    response.body = fmt::format("{} {} q={} name={} cookie={} origin={} site={} malformed={}", request.method,
                                request.path, request.Query("q"), request.Form("name"), request.Cookie("rf"),
                                request.origin, request.fetchSite, request.formMalformed);
    if (request.path == "/away") response = Server::Console::Response::Redirect("/players");
    return response;
  }

  std::mutex mutex;
  size_t handled = 0;
  // Declared after the mutex and the counter, because members are destroyed in reverse order: the
  // listener goes first, while what its handler uses still exists.
  Server::Console::HttpListener listener;
  bool started = false;
};

// extra holds whole header lines, each with its own CRLF. The CRLF after it is the empty line that
// ends the header, so leaving one out of extra would leave the request unfinished.
std::string Get(const std::string& target, const std::string& extra = "") {
  return fmt::format("GET {} HTTP/1.1\r\nHost: 127.0.0.1\r\n{}\r\n", target, extra);
}

// The length is counted from the body, so the two agree; cases about a wrong or missing length
// write their request out by hand. The body goes in as given, so the caller does the form
// encoding.
std::string PostForm(const std::string& body, const std::string& extra = "") {
  return fmt::format(
      "POST /settings HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n{}"
      "Content-Length: {}\r\n\r\n{}",
      extra, body.size(), body);
}

// The CRLF pins the end of the value: a line that goes on after the expected text does not match.
bool HasField(const RawAnswer& answer, const std::string& line) {
  return answer.headers.find(line + "\r\n") != std::string::npos;
}

void ExpectConsoleFields(const RawAnswer& answer) {
  for (const char* line : {"Cache-Control: no-store", "X-Content-Type-Options: nosniff", "X-Frame-Options: DENY",
                           "Referrer-Policy: same-origin"})
    EXPECT_TRUE(HasField(answer, line)) << line << "\n" << answer.headers;
  EXPECT_NE(answer.headers.find("Content-Security-Policy: default-src 'none';"), std::string::npos) << answer.headers;
}

}  // namespace

TEST(ConsoleHttp, RequestsReachTheConsoleParsedWithItsOwnAnswerFields) {
  EchoConsole console;
  struct Case {
    const char* name;
    std::string request;
    int status;
    std::string body;
  };
  // Both %20 and + become a space in the query, and %61 in the path becomes an a. A form that does
  // not decode still reaches the console, with formMalformed set and the name empty, while such a
  // query is refused by the listener with its own text.
  const Case cases[] = {
      {"query and cookie", Get("/players?q=a%20b+c", "Cookie: x=1; rf=token\r\n"), 200,
       "GET /players q=a b c name= cookie=token origin= site= malformed=false"},
      {"decoded path", Get("/pl%61yer"), 200, "GET /player q= name= cookie= origin= site= malformed=false"},
      {"form post", PostForm("name=Ann+%3Cb%3E&csrf=1", "Origin: http://127.0.0.1\r\nSec-Fetch-Site: same-origin\r\n"),
       200, "POST /settings q= name=Ann <b> cookie= origin=http://127.0.0.1 site=same-origin malformed=false"},
      {"broken form", PostForm("name=%zz"), 200, "POST /settings q= name= cookie= origin= site= malformed=true"},
      {"query that does not decode", Get("/players?q=%FF"), 400, "The address is malformed.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawSocket socket(console.Port());
    ASSERT_TRUE(socket.Send(c.request));
    RawAnswer answer = socket.Read();
    EXPECT_EQ(answer.status, c.status) << answer.headers;
    EXPECT_EQ(answer.body, c.body);
    EXPECT_TRUE(HasField(answer, "Content-Type: text/plain; charset=utf-8")) << answer.headers;
    ExpectConsoleFields(answer);
  }
  RawSocket socket(console.Port());
  // This answer comes from Redirect() and not from the echo, so it shows that such a response gets
  // the caching and framing fields too.
  ASSERT_TRUE(socket.Send(Get("/away")));
  RawAnswer redirect = socket.Read();
  EXPECT_EQ(redirect.status, 303);
  EXPECT_TRUE(HasField(redirect, "Location: /players")) << redirect.headers;
  ExpectConsoleFields(redirect);
}

TEST(ConsoleHttp, BrokenRequestsAreRefusedBeforeTheConsoleSeesThemAndItGoesOn) {
  EchoConsole console;
  // 4096 bytes are 1000 in hex, the size line of each chunk. For 300 * 1024 bytes the loop writes
  // 75 chunks, and the chunk of size 0 ends the body.
  auto chunked = [](size_t total) {
    std::string text;
    for (size_t sent = 0; sent < total; sent += 4096) text += fmt::format("1000\r\n{}\r\n", std::string(4096, 'a'));
    return text + "0\r\n\r\n";
  };
  std::string manyHeaders;
  // 150 lines of 8 to 10 bytes make 1,390 bytes in all, so it is the number of fields that is
  // refused here, not their size.
  for (int i = 0; i < 150; ++i) manyHeaders += fmt::format("X-{}: a\r\n", i);
  struct Case {
    const char* name;
    std::string request;
    int status;
  };
  // The two 408 cases wait for the 400 ms deadlines set above. The last request needs the s
  // suffix: its fifth byte is a NUL, where a plain literal turned into a string would end.
  const Case cases[] = {
      {"invalid UTF-8 path", Get("/%FF"), 400},
      {"NUL in the path", Get("/players%00"), 400},
      {"folded header line", Get("/players", "X-A: a\r\n b\r\n"), 400},
      {"invalid bytes in a header value", Get("/players", "Cookie: \xff\xfe\r\n"), 400},
      {"too many headers", Get("/players", manyHeaders), 431},
      {"one endless header line", Get("/players", "X-Long: " + std::string(40000, 'a') + "\r\n"), 431},
      {"body over the console's cap", PostForm(std::string(300 * 1024, 'a')), 413},
      {"chunked body over the console's cap",
       "POST /settings HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(300 * 1024), 413},
      {"transfer coding other than chunked",
       "POST /settings HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\n\r\nname=a", 400},
      {"two Content-Lengths", "POST /settings HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\nContent-Length: 6\r\n\r\na",
       400},
      {"missing Content-Length", "POST /settings HTTP/1.1\r\nHost: x\r\n\r\nname=a", 411},
      {"header never finished", "GET /players HTTP/1.1\r\nHost: x\r\nCooki", 408},
      {"body shorter than its Content-Length", "POST /settings HTTP/1.1\r\nHost: x\r\nContent-Length: 50\r\n\r\na", 408},
      {"not HTTP", "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03garbage\r\n\r\n"s, 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawSocket socket(console.Port());
    ASSERT_TRUE(socket.IsOpen());
    socket.Send(c.request);  // the server may refuse (and close) before it has read everything
    RawAnswer answer = socket.Read();
    EXPECT_EQ(answer.status, c.status) << answer.headers << answer.body.substr(0, 300);
    EXPECT_TRUE(HasField(answer, "Content-Type: text/plain; charset=utf-8")) << answer.headers;
    EXPECT_FALSE(answer.body.empty());
    ExpectConsoleFields(answer);
    EXPECT_TRUE(socket.WaitForClose()) << "what follows a refused request cannot be told apart from it";
  }
  // Checked before the valid request below, which would raise the count to one.
  EXPECT_EQ(console.Handled(), 0u);
  RawSocket after(console.Port());
  ASSERT_TRUE(after.Send(Get("/players")));
  EXPECT_EQ(after.Read().status, 200);
}

TEST(ConsoleHttp, PipelinedRequestsAreAnsweredInOrderOnOneConnection) {
  EchoConsole console;
  std::string requests;
  // All requests are sent before the first answer is read, and each has its own number in q, so an
  // answer out of turn shows in its body.
  for (int i = 0; i < 20; ++i) requests += Get(fmt::format("/players?q={}", i));
  // Without this field an HTTP/1.1 connection stays open for more requests; with it the server
  // closes after the last answer, which the end of the test waits for.
  requests += Get("/players?q=last", "Connection: close\r\n");
  RawSocket socket(console.Port());
  ASSERT_TRUE(socket.Send(requests));
  for (int i = 0; i < 20; ++i) {
    RawAnswer answer = socket.Read();
    ASSERT_EQ(answer.status, 200) << "answer " << i;
    EXPECT_EQ(answer.body, fmt::format("GET /players q={} name= cookie= origin= site= malformed=false", i));
  }
  EXPECT_EQ(socket.Read().body, "GET /players q=last name= cookie= origin= site= malformed=false");
  EXPECT_TRUE(socket.WaitForClose());
}
