#pragma once
// The HTTP server's caps and deadlines (see BackendHttpServer.h). Tests shorten the
// deadlines; the defaults hold for players on slow mobile networks.

#include <chrono>
#include <cstddef>

namespace Server {

struct HttpLimits {
  size_t maxBodyBytes = 64 * 1024;
  size_t maxHeaderBytes = 16 * 1024;  // request line and every header field together
  size_t maxHeaderCount = 100;
  std::chrono::milliseconds idleTimeout{30'000};    // keep-alive: waiting for the next request
  std::chrono::milliseconds headerTimeout{10'000};  // first byte of a request to its blank line
  std::chrono::milliseconds bodyTimeout{10'000};    // end of the header to the end of the body
  std::chrono::milliseconds writeTimeout{10'000};   // the whole answer
  size_t maxConnections = 16'384;  // further connections are closed at once
  int listenBacklog = 4096;        // the kernel caps it at net.core.somaxconn
  // Threads that read and write the connections (each connection stays on one); the calls
  // themselves run on the server's workers. Waking those workers and the clients costs each
  // request about as much as the store's writer spends on it, so a busy backend spreads its
  // connections over several.
  size_t networkThreads = 4;
};

}  // namespace Server
