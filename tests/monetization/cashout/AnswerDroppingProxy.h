#pragma once
// A loopback HTTP proxy in front of a backend that can lose answers the way a phone's network
// does: the request reaches the backend and is applied there, and the connection to the game
// is closed before any byte of the answer is written back. Everything else is passed through.
// One request per connection (it answers with "Connection: close"). The proxy listens on a
// port of its own and stops with the object.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace CashOutTest {

class AnswerDroppingProxy {
 public:
  // `backendPort`: the backend on 127.0.0.1.
  explicit AnswerDroppingProxy(int backendPort);
  ~AnswerDroppingProxy();
  AnswerDroppingProxy(const AnswerDroppingProxy&) = delete;
  AnswerDroppingProxy& operator=(const AnswerDroppingProxy&) = delete;

  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port); }
  // Requests whose path ends in `suffix` are applied and their answers dropped; empty: none.
  void DropAnswersTo(const std::string& suffix);
  // Answers dropped so far, and requests the backend applied for such a path.
  int Dropped() const { return dropped.load(); }

 private:
  void Serve();
  void Handle(int client);

  int backendPort;
  int listener = -1;
  int port = 0;
  std::atomic<bool> stopping{false};
  std::atomic<int> dropped{0};
  mutable std::mutex mutex;
  std::string dropSuffix;  // guarded by mutex
  std::thread thread;
};

}  // namespace CashOutTest
