#pragma once
// A plain TCP client for the tests that must send what no HTTP library would: broken paths,
// trickled bytes, thousands of headers, bodies that lie about their length, pipelined
// requests. Every read waits at most a bounded time, so a server that never answers fails
// the test instead of hanging it.

#include <string>
#include <string_view>

namespace ServerTest {

struct RawAnswer {
  int status = 0;  // 0: the connection closed (or timed out) before a whole answer came
  std::string headers;
  std::string body;
};

class RawSocket {
 public:
  RawSocket() = default;
  explicit RawSocket(int port, int readTimeoutMs = 10'000);
  ~RawSocket();
  RawSocket(RawSocket&& other) noexcept;
  RawSocket& operator=(RawSocket&& other) noexcept;
  RawSocket(const RawSocket&) = delete;
  RawSocket& operator=(const RawSocket&) = delete;

  bool IsOpen() const { return fd >= 0; }
  // False when the peer closed or reset the connection.
  bool Send(std::string_view bytes);
  // Reads one answer (the server always sends Content-Length).
  RawAnswer Read();
  // True when the server closed the connection (end of stream or reset) within the timeout.
  bool WaitForClose();
  void Close();

 private:
  bool Fill();

  int fd = -1;
  std::string pending;
};

// Raises this process's open-file limit to its hard limit; returns the limit now in force.
long RaiseOpenFileLimit();

}  // namespace ServerTest
