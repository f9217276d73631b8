/*
 * Speaks HTTP over a bare loopback socket, sending bytes exactly as given and cutting answers out
 * of the received stream. Received bytes collect in pending until a whole answer is there; what
 * follows it stays for the next read. The socket has one owner, and fd is -1 whenever there is
 * none. Timeouts set before connecting bound each send and receive.
 */
#include "tests/server/RawSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace ServerTest {

RawSocket::RawSocket(int port, int readTimeoutMs) {
  fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Splits milliseconds into seconds and microseconds: 2500 becomes 2 s and 500000 µs.
  timeval timeout{readTimeoutMs / 1000, (readTimeoutMs % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  int one = 1;
  // Small writes leave at once instead of being gathered, which tests that trickle bytes depend
  // on.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) Close();
}

RawSocket::~RawSocket() { Close(); }

// The source is left with -1, so its destructor can't close the descriptor that has moved here.
RawSocket::RawSocket(RawSocket&& other) noexcept
    : fd(std::exchange(other.fd, -1)), pending(std::move(other.pending)) {}

RawSocket& RawSocket::operator=(RawSocket&& other) noexcept {
  if (this != &other) {
    Close();
    fd = std::exchange(other.fd, -1);
    pending = std::move(other.pending);
  }
  return *this;
}

void RawSocket::Close() {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

bool RawSocket::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    if (fd < 0) return false;
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a closed
    // peer into an error instead of a SIGPIPE that would end the test process.
    ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

bool RawSocket::Fill() {
  if (fd < 0) return false;
  char chunk[16384];
  for (;;) {
    ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    pending.append(chunk, static_cast<size_t>(got));
    return true;
  }
}

RawAnswer RawSocket::Read() {
  RawAnswer answer;
  size_t end;
  while ((end = pending.find("\r\n\r\n")) == std::string::npos)
    if (!Fill()) return answer;
  // Keeps the last header's line end, so the loop below can step from one line end to the next
  // header.
  std::string head = pending.substr(0, end + 2);
  size_t length = 0;
  // Header names are case-insensitive; the server writes "Content-Length".
  for (size_t at = 0; (at = head.find("\r\n", at)) != std::string::npos;) {
    at += 2;
    if (head.compare(at, 15, "Content-Length:") == 0 || head.compare(at, 15, "content-length:") == 0)
      length = std::strtoul(head.c_str() + at + 15, nullptr, 10);
  }
  // The 4 is the blank line's length: a head ending at 100 with a body of 20 needs 124 bytes.
  while (pending.size() < end + 4 + length)
    if (!Fill()) return answer;
  // In "HTTP/1.1 200" the status begins at index 9.
  if (head.rfind("HTTP/1.", 0) == 0 && head.size() > 12) answer.status = std::atoi(head.c_str() + 9);
  answer.headers = head;
  answer.body = pending.substr(end + 4, length);
  // Removes just this answer, so a pipelined one behind it is still there.
  pending.erase(0, end + 4 + length);
  return answer;
}

bool RawSocket::WaitForClose() {
  if (fd < 0) return true;
  char chunk[4096];
  for (;;) {
    ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got == 0) return true;
    // A timeout also ends up here and counts as still open; only a reset counts as closed.
    if (got < 0) return errno == ECONNRESET;
  }
}

long RaiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    // Read again because raising the limit may have failed.
    getrlimit(RLIMIT_NOFILE, &limit);
  }
  return static_cast<long>(limit.rlim_cur);
}

}  // namespace ServerTest
