#include "platform/net/HttpService.h"

#include "platform/net/CurlHttpClient.h"

namespace Engine {

HttpService::HttpService(Runtime& runtime) : runtime(runtime) {
  pump = runtime.AddSystem(FramePhase::BeforeFrame, PUMP_ORDER, [this] { Client().Pump(); });
}

HttpService::~HttpService() { runtime.RemoveSystem(pump); }

IHttpClient& HttpService::Client() {
  if (substitute) return *substitute;
  if (!curl) {
    curl = std::make_unique<CurlHttpClient>();
    curl->AttachReachability(&reachability);
  }
  return *curl;
}

}  // namespace Engine
