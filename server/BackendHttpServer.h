#pragma once
// The HTTP side of the local backend (cpp-httplib, thread-pool server): routes
// POST /Client/{Call} to the ClientApi, serves GET /probe and GET /health, and turns every
// other request (GET of a call, unknown paths, oversized bodies) into a wire-format error.
// Session tickets are never logged.

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "server/ClientApi.h"

namespace httplib {
class Server;
}

namespace Server {

class BackendHttpServer {
 public:
  static constexpr size_t MAX_BODY_BYTES = 64 * 1024;

  explicit BackendHttpServer(ClientApi& api);
  ~BackendHttpServer();
  BackendHttpServer(const BackendHttpServer&) = delete;
  BackendHttpServer& operator=(const BackendHttpServer&) = delete;

  // Binds (port 0: a free port) and starts serving on its own thread. False with `error` set.
  bool Start(const std::string& bindAddress, int port, int threads, std::string& error);
  void Stop();
  int Port() const { return boundPort; }

 private:
  void Route();

  ClientApi& api;
  std::unique_ptr<httplib::Server> http;
  std::thread listener;
  std::atomic<bool> listenerDone{false};
  int boundPort = 0;
};

}  // namespace Server
