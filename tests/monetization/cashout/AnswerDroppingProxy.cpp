/*
 * Accepts loopback connections on a background thread and relays each request to the backend, then
 * writes the answer back or withholds it. The constructor opens the listener before starting the
 * thread, and Serve hands one client at a time to Handle, so a second connection waits until the
 * first is finished. The test's thread and the serving thread share the drop suffix under the
 * mutex, and the stop flag and drop count as atomics.
 */
#include "tests/monetization/cashout/AnswerDroppingProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

#include <httplib.h>

namespace CashOutTest {

namespace {

// Takes unsigned char because std::tolower is undefined for negative values, which a plain char
// may hold.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

bool SendAll(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // send may take part of the bytes, hence the loop. MSG_NOSIGNAL makes a peer that has closed
    // return an error here instead of raising SIGPIPE, which would end the test process.
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

AnswerDroppingProxy::AnswerDroppingProxy(int backendPort) : backendPort(backendPort) {
  listener = ::socket(AF_INET, SOCK_STREAM, 0);
  int yes = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  // The port stays zero, so the system picks a free one; getsockname below reads back which.
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 16) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    std::abort();
  port = ntohs(address.sin_port);
  thread = std::thread([this] { Serve(); });
}

AnswerDroppingProxy::~AnswerDroppingProxy() {
  stopping = true;
  // Joined before the listener closes, so Serve never polls a closed descriptor. An idle thread
  // notices the flag within 50 ms; a request in progress is finished first.
  thread.join();
  ::close(listener);
}

void AnswerDroppingProxy::DropAnswersTo(const std::string& suffix) {
  std::lock_guard lock(mutex);
  dropSuffix = suffix;
}

void AnswerDroppingProxy::Serve() {
  while (!stopping) {
    pollfd waiting{listener, POLLIN, 0};
    if (::poll(&waiting, 1, 50) <= 0) continue;  // wakes to see whether it is to stop
    int client = ::accept(listener, nullptr, nullptr);
    if (client < 0) continue;
    Handle(client);
    ::close(client);
  }
}

void AnswerDroppingProxy::Handle(int client) {
  // The request: headers up to the blank line, then Content-Length bytes of body.
  std::string request;
  std::size_t headerEnd = std::string::npos;
  char buffer[8192];
  while ((headerEnd = request.find("\r\n\r\n")) == std::string::npos) {
    ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    request.append(buffer, static_cast<std::size_t>(n));
  }
  std::istringstream head(request.substr(0, headerEnd));
  std::string method, path, line;
  head >> method >> path;
  std::getline(head, line);
  httplib::Headers headers;
  std::size_t contentLength = 0;
  std::string contentType = "application/json";
  while (std::getline(head, line)) {
    // The last header has no '\r' here, since the cut at headerEnd removed it.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon), value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    const std::string lower = Lower(name);
    if (lower == "content-length") contentLength = std::strtoul(value.c_str(), nullptr, 10);
    else if (lower == "content-type") contentType = value;
    else if (lower != "host" && lower != "connection" && lower != "accept-encoding") headers.emplace(name, value);
  }
  // The reads above may already have taken some or all of the body.
  std::string body = request.substr(headerEnd + 4);
  while (body.size() < contentLength) {
    ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    body.append(buffer, static_cast<std::size_t>(n));
  }

  httplib::Client backend("127.0.0.1", backendPort);
  backend.set_read_timeout(30, 0);
  httplib::Result answer = method == "GET" ? backend.Get(path, headers) : backend.Post(path, headers, body, contentType);
  {
    std::lock_guard lock(mutex);
    // Checked after the backend has answered, so a suffix set while the request was under way
    // still applies. With "/Client/PurchaseItem", any path ending that way matches.
    const bool drop = !dropSuffix.empty() && path.size() >= dropSuffix.size() &&
                      path.compare(path.size() - dropSuffix.size(), dropSuffix.size(), dropSuffix) == 0;
    if (drop && answer) {
      // Applied on the backend; the game hears nothing.
      ++dropped;
      return;
    }
  }
  if (!answer) return;
  std::string reply = "HTTP/1.1 " + std::to_string(answer->status) + " Answer\r\n";
  for (const auto& [name, value] : answer->headers) {
    const std::string lower = Lower(name);
    // The body is already complete in memory, so its length and connection headers are written
    // anew below.
    if (lower == "content-length" || lower == "connection" || lower == "transfer-encoding" || lower == "keep-alive")
      continue;
    reply += name + ": " + value + "\r\n";
  }
  reply += "Content-Length: " + std::to_string(answer->body.size()) + "\r\nConnection: close\r\n\r\n" + answer->body;
  SendAll(client, reply);
}

}  // namespace CashOutTest
