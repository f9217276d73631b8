#pragma once
// The app's network as the start-up and connection checks use it: one HTTP client that the
// runtime pumps at the start of every frame, the reachability it feeds, and the address of the
// connection-probe page (Engine::ServiceSettings' probeUrl).
//
//   AppNetwork& network = AppNetwork::Current();   // a runtime service
//   Engine::ConnectionProbe probe(network.Http(), AppNetwork::ProbeUrl());
//
// Tests may hand the service another client (UseHttpClient); the service pumps whichever
// client it uses.

#include <memory>
#include <string>

#include "platform/net/HttpClient.h"
#include "platform/net/Reachability.h"
#include "platform/runtime/Runtime.h"

class AppNetwork {
 public:
  // A public page comfortably larger than the probe's threshold.
  static constexpr const char* DEFAULT_PROBE_URL = "https://www.wikipedia.org/";

  explicit AppNetwork(Engine::Runtime& runtime);  // made by Runtime::Service<AppNetwork>()
  ~AppNetwork();
  AppNetwork(const AppNetwork&) = delete;
  AppNetwork& operator=(const AppNetwork&) = delete;

  // The live runtime's service.
  static AppNetwork& Current();

  // The probe page: the service settings' probeUrl (the embedded backend points it at its own
  // page), else DEFAULT_PROBE_URL.
  static std::string ProbeUrl();

  Engine::IHttpClient& Http();
  Engine::Reachability& Reachability() { return reachability; }
  // Use `client` instead of the built-in libcurl one (it must outlive the service's use of it);
  // null goes back to the built-in client.
  void UseHttpClient(Engine::IHttpClient* client);

 private:
  Engine::Runtime& runtime;
  std::unique_ptr<Engine::IHttpClient> ownClient;
  Engine::IHttpClient* client = nullptr;
  Engine::Reachability reachability;
  Engine::SystemId pumpSystem = 0;
};
