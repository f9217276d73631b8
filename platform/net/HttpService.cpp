/*
 * Hands out the game's HTTP client and pumps it each frame through the same accessor, so a
 * substitute is pumped in the real client's place.
 */
#include "platform/net/HttpService.h"

#include <chrono>

#include "platform/net/CurlHttpClient.h"

namespace Engine {

HttpService::HttpService(Runtime& runtime) : runtime(runtime) {
  pump = runtime.AddSystem(FramePhase::BeforeFrame, PUMP_ORDER, [this] { Client().Pump(); });
}

// The system's callback captures this object, so it must be removed before the object goes.
HttpService::~HttpService() { runtime.RemoveSystem(pump); }

// The real client is built on first use; none is made while a substitute is set.
IHttpClient& HttpService::Client() {
  if (substitute) return *substitute;
  if (!curl) {
    curl = std::make_unique<CurlHttpClient>();
    curl->AttachReachability(&reachability);
  }
  return *curl;
}

}  // namespace Engine

namespace Engine {

double HttpService::WallClockSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::int64_t HttpService::UtcNow() const {
  if (utcClock) return utcClock();
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace Engine
