#pragma once
// The game's shared HTTP client: one CurlHttpClient per runtime, pumped once per frame in the
// BeforeFrame phase, so every web completion arrives on the main thread before the frame's
// callbacks. Components that talk to the network use it instead of owning a client:
//
//   Engine::IHttpClient& http = Engine::HttpService::Of(Engine::Runtime::Current()).Client();
//
// A test may hand in another client (not owned; it must outlive its use). Reachability is fed
// by every completed request of the real client.

#include <memory>

#include "platform/net/HttpClient.h"
#include "platform/net/Reachability.h"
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

 private:
  Runtime& runtime;
  SystemId pump = 0;
  std::unique_ptr<CurlHttpClient> curl;
  IHttpClient* substitute = nullptr;
  Reachability reachability;
};

}  // namespace Engine
