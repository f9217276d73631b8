#pragma once
// The HTTP side of the local backend: an event-driven HTTP/1.1 server (Boost.Beast on Asio)
// that routes POST /Client/{Call} to the ClientApi, serves GET /probe and GET /health, hands
// GET requests under a registered path prefix to their route (the providers' postbacks), and
// turns every other request (GET of a call, unknown paths, malformed or oversized requests)
// into a wire-format error. Session tickets are never logged.
//
// A few network threads (HttpLimits::networkThreads) run the connections as state machines,
// each connection wholly on one of them (new ones are handed out in turn), so an idle or
// trickling connection costs a few kilobytes, not a thread. Each connection has one deadline at a
// time: waiting for a request (idle keep-alive), reading its header, reading its body,
// writing its answer. Header bytes, header count and body bytes (for Content-Length and
// chunked bodies alike) are capped while reading. Requests of one connection are parsed and
// answered one after another, so pipelined requests get their answers in order. The calls
// themselves (SQLite work) run on a pool of worker threads, never on a network thread.
//
// The same server serves other route tables too (the operator console on its own listener):
// built with `HttpRoutes` instead of the client API, it hands every request that passed the
// checks above to that table and nothing else, so every listener of the backend reads
// requests with the same deadlines, caps and strictness.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "server/ClientApi.h"
#include "server/HttpLimits.h"
#include "server/PayoutApi.h"

namespace Server {

// A request as a route table is given it, once the server's own checks have passed.
struct HttpRequest {
  std::string method;  // "GET", "POST", ...
  std::string path;    // percent-decoded, without the query
  std::string query;   // the raw text after '?' (empty without one)
  std::vector<std::pair<std::string, std::string>> fields;  // as sent, in order
  std::string body;

  // The first field of that name (names compare without case); nothing when absent.
  const std::string* Field(std::string_view name) const;
};

struct HttpReply {
  int status = 200;
  std::string contentType;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // further fields of the answer
};

struct HttpRoutes {
  // Answers a request; runs on the worker threads.
  std::function<HttpReply(const HttpRequest&)> handle;
  // The answer to a request the server refuses before it reaches `handle` (malformed, over a
  // cap, too slow), from its status and the reason; runs on the network threads.
  std::function<HttpReply(int status, const std::string& reason)> refusal;
};

class BackendHttpServer {
 public:
  static constexpr size_t MAX_BODY_BYTES = HttpLimits{}.maxBodyBytes;
  // The names of its threads (at most 15 characters), for profiles and `top -H`.
  static constexpr const char* NETWORK_THREAD = "http-network";
  static constexpr const char* WORKER_THREAD = "http-worker";

  // Without `payouts` the cash-out paths and the geolocation answer are not served.
  explicit BackendHttpServer(ClientApi& api, HttpLimits limits = {}, PayoutApi* payouts = nullptr);
  // Serves `routes` alone (both of its functions set).
  explicit BackendHttpServer(HttpRoutes routes, HttpLimits limits = {});
  ~BackendHttpServer();
  BackendHttpServer(const BackendHttpServer&) = delete;
  BackendHttpServer& operator=(const BackendHttpServer&) = delete;

  // Binds (port 0: a free port) and starts serving on its own network threads, with
  // `threads` workers for the calls. False with `error` set.
  bool Start(const std::string& bindAddress, int port, int threads, std::string& error);
  // Stops accepting, lets running calls finish, then closes every connection.
  void Stop();
  int Port() const { return boundPort; }

  // A GET route served by another part of the backend, on the worker threads: it is given the
  // decoded path and the raw query text (after '?') and answers text/plain. Register before
  // Start().
  using GetRoute = std::function<HttpAnswer(std::string_view path, std::string_view query)>;
  void AddGetRoute(std::string pathPrefix, GetRoute route);
  // Connections open right now (any thread).
  size_t OpenConnections() const;

  struct Core;

 private:
  ClientApi* api = nullptr;
  HttpRoutes routes;
  HttpLimits limits;
  PayoutApi* payouts = nullptr;
  std::vector<std::pair<std::string, GetRoute>> getRoutes;
  std::shared_ptr<Core> core;
  int boundPort = 0;
};

// Percent-decodes a request target's path (the part before '?'). Nothing when an escape is
// malformed or the decoded bytes are not UTF-8 without control characters.
std::optional<std::string> DecodeRequestPath(std::string_view target);
// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view text);

}  // namespace Server
