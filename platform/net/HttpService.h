#pragma once
// The game's shared HTTP client: one CurlHttpClient per runtime, pumped once per frame in the
// BeforeFrame phase, so every web completion arrives on the main thread before the frame's
// callbacks. Components that talk to the network use it instead of owning a client:
//
//   Engine::IHttpClient& http = Engine::HttpService::Of(Engine::Runtime::Current()).Client();
//
// A test may hand in another client (not owned; it must outlive its use). Reachability is fed
// by every completed request of the real client.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/net/HttpClient.h"
#include "platform/net/Reachability.h"
#include "platform/runtime/Event.h"
#include "platform/runtime/Runtime.h"

namespace Engine {

class CurlHttpClient;

class HttpService {
 public:
  static constexpr int PUMP_ORDER = SystemOrder::HTTP_PUMP;  // after input dispatch

  explicit HttpService(Runtime& runtime);
  ~HttpService();
  HttpService(const HttpService&) = delete;
  HttpService& operator=(const HttpService&) = delete;

  static HttpService& Of(Runtime& runtime) { return runtime.Service<HttpService>(); }

  IHttpClient& Client();
  Reachability& NetworkReachability() { return reachability; }
  // Replaces the client used by Client() (null: back to the real one).
  void UseClient(IHttpClient* client) { substitute = client; }

  // Raised with the reason when the game gives up on the connection, just before it leaves the
  // current scene for the no-connection scene (which happens at the end of the frame): what the
  // player has already won on screen is credited from here.
  Event<const std::string&> connectionLost;

  // ---- the network's clocks ----
  // Seconds on the clock that every network time-out and retry wait is measured on (probe
  // limits, credit back-off, rate-limit pauses). By default it is the runtime's real time, so a
  // test's manual clock drives it frame by frame. A run whose frames are simulated (headless,
  // no render) sets the wall clock: sockets and servers take wall-clock time whatever the game's
  // clock says, and ten simulated seconds can pass in a few milliseconds.
  double Now() const { return clock ? clock() : runtime.RealTime(); }
  // An empty function restores the runtime's real time.
  void SetClock(std::function<double()> seconds) { clock = std::move(seconds); }
  // Monotonic wall-clock seconds (steady clock).
  static double WallClockSeconds();
  // Unix time in seconds, UTC: the calendar the backend counts its daily limits in. The system
  // clock unless a test set another.
  std::int64_t UtcNow() const;
  void SetUtcClock(std::function<std::int64_t()> unixSeconds) { utcClock = std::move(unixSeconds); }

 private:
  Runtime& runtime;
  SystemId pump = 0;
  std::unique_ptr<CurlHttpClient> curl;
  IHttpClient* substitute = nullptr;
  Reachability reachability;
  std::function<double()> clock;
  std::function<std::int64_t()> utcClock;
};

}  // namespace Engine
