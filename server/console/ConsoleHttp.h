#pragma once
// The operator console's listener: the backend's own HTTP server (BackendHttpServer) on an
// address and port of the console's, with a route table that hands each request, parsed into
// fields, cookies and form values, to the console's handler. So the console reads requests with
// the same per-phase deadlines, caps, pipelining and strictness as the client API; its caps
// and deadlines are its own (a remote setting's value is a larger body than any call's).
// Console traffic is a person with a browser, so one worker answers the requests one after
// another. Every answer, refusals included, carries the console's caching and framing rules.
// Nothing of a request is logged.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/HttpLimits.h"

namespace Server {
class BackendHttpServer;
}

namespace Server::Console {

struct Request {
  std::string method;  // "GET", "POST", ...
  std::string path;    // percent-decoded, without the query
  std::map<std::string, std::string> query;
  std::map<std::string, std::string> form;  // an application/x-www-form-urlencoded body
  std::map<std::string, std::string> cookies;
  std::string host;    // the Host field
  std::string origin;  // the Origin field (empty when the browser sent none)
  std::string fetchSite;  // Sec-Fetch-Site (empty when absent)
  std::string contentType;
  bool formMalformed = false;  // a body that is not a well-formed form

  const std::string& Query(const std::string& name) const;
  const std::string& Form(const std::string& name) const;
  const std::string& Cookie(const std::string& name) const;
};

struct Response {
  int status = 200;
  std::string contentType = "text/html; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // extra fields (Set-Cookie, Location)

  static Response Redirect(const std::string& location);
};

// Decodes a query string or form body ("a=1&b=x+y"); nothing when an escape is broken or a
// value is not UTF-8 without control characters (line feed, carriage return and tab allowed).
std::optional<std::map<std::string, std::string>> ParseForm(std::string_view text);
// Percent-encodes a value for a URL's query.
std::string UrlEncode(std::string_view text);
// Cookie header ("a=b; c=d") to its pairs.
std::map<std::string, std::string> ParseCookies(std::string_view header);

// The console's caps and deadlines.
HttpLimits ConsoleHttpLimits();

class HttpListener {
 public:
  using Handler = std::function<Response(const Request&)>;

  explicit HttpListener(HttpLimits limits = ConsoleHttpLimits());
  ~HttpListener();
  HttpListener(const HttpListener&) = delete;
  HttpListener& operator=(const HttpListener&) = delete;

  // Binds `address`:`port` (0: a free port) and serves until Stop(). False with `error` set.
  bool Start(const std::string& address, int port, Handler handler, std::string& error);
  void Stop();
  int Port() const;

 private:
  HttpLimits limits;
  std::unique_ptr<BackendHttpServer> server;
};

}  // namespace Server::Console
