#pragma once
// Loopback servers for HTTP tests: a cpp-httplib server on a free port of 127.0.0.1 that
// stops by itself, a socket that accepts connections but never answers, and a port that
// refuses connections.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace TestServers {

class LocalHttpServer {
 public:
  httplib::Server server;

  // Call after registering the handlers.
  void Start() {
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LocalHttpServer() {
    server.stop();
    if (thread.joinable()) thread.join();
  }
  int Port() const { return port; }
  std::string Url(const std::string& path = "/") const {
    return "http://127.0.0.1:" + std::to_string(port) + path;
  }

 private:
  std::thread thread;
  int port = 0;
};

// listen() without accept(): the kernel completes the handshake, nobody ever answers.
class SilentSocket {
 public:
  explicit SilentSocket(bool listening = true) {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ADD_FAILURE() << "cannot bind a loopback socket";
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    if (listening) listen(fd, 16);
  }
  ~SilentSocket() { close(fd); }
  int Port() const { return port; }
  std::string Url(const std::string& path = "/") const {
    return "http://127.0.0.1:" + std::to_string(port) + path;
  }

 private:
  int fd = -1;
  int port = 0;
};

// A bound socket that does not listen: connecting to its port is refused, and the port
// stays ours for the test's lifetime.
class RefusingPort : public SilentSocket {
 public:
  RefusingPort() : SilentSocket(false) {}
};

}  // namespace TestServers
