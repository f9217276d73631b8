/*
 * Creates the HTTP client on first use, attaches one reachability object to it and pumps the
 * current client from a runtime system that lives as long as the service.
 */
#include "shell/AppNetwork.h"

#include "platform/device/ServiceSettings.h"
#include "platform/net/CurlHttpClient.h"

AppNetwork::AppNetwork(Engine::Runtime& runtime) : runtime(runtime) {
  // Early in the frame, so that completions reach routines and callbacks in the same frame.
  pumpSystem = runtime.AddSystem(Engine::FramePhase::BeforeFrame, -500, [this] {
    if (client) client->Pump();
  });
}

// The pump lambda holds this, so the system must not outlive the service.
AppNetwork::~AppNetwork() { runtime.RemoveSystem(pumpSystem); }

AppNetwork& AppNetwork::Current() { return Engine::Runtime::Current().Service<AppNetwork>(); }

std::string AppNetwork::ProbeUrl() {
  const std::string& configured = Engine::ServiceSettings::Current().probeUrl;
  return configured.empty() ? std::string(DEFAULT_PROBE_URL) : configured;
}

Engine::IHttpClient& AppNetwork::Http() {
  if (!client) {
    if (!ownClient) {
      auto curl = std::make_unique<Engine::CurlHttpClient>();
      curl->AttachReachability(&reachability);
      ownClient = std::move(curl);
    }
    client = ownClient.get();
  }
  return *client;
}

// Null makes the next Http() call fall back to ownClient, which is created once and kept.
void AppNetwork::UseHttpClient(Engine::IHttpClient* replacement) { client = replacement; }
