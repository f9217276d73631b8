/*
 * Carries a scene from probing to login. A caller that finds the internet with
 * MakeConnectionProbe()'s probe calls LoginAttempt::Start(), which listens to the backend client
 * and logs in. A failed login ends in LoadNoConnectionScene(), which can also be called directly.
 * Both outcomes and each new start go through Reset(), so an attempt holds at most one pair of
 * subscriptions.
 */
#include "shell/ConnectionFlow.h"

#include <string>

#include "economy/MyPlayfabAPI.h"
#include "platform/device/ServiceSettings.h"
#include "platform/net/HttpService.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "services/Scenes.h"

std::string ConnectionProbeUrl() {
  const std::string& configured = Engine::ServiceSettings::Current().probeUrl;
  return configured.empty() ? std::string(DEFAULT_PROBE_URL) : configured;
}

std::unique_ptr<Engine::ConnectionProbe> MakeConnectionProbe() {
  return std::make_unique<Engine::ConnectionProbe>(Engine::HttpService::Of(Engine::Runtime::Current()).Client(),
                                                   ConnectionProbeUrl());
}

void LoadNoConnectionScene(const std::string& reason) {
  Engine::Log::Warning("[Connection] Opening " + std::string(Corvane::NO_CONNECTION_SCENE) + ": " + reason);
  Engine::HttpService::Of(Engine::Runtime::Current()).connectionLost.Invoke(reason);
  Engine::Runtime::Current().LoadScene(std::string(Corvane::NO_CONNECTION_SCENE));
}

bool LoginAttempt::Start(const char* who) {
  // Drops the handlers of an earlier start; otherwise one failed login would be handled twice.
  Reset();
  MyPlayfabAPI* backend = MyPlayfabAPI::instance;
  if (!backend) {
    Engine::Log::Error(std::string("[") + who + "] No backend client to log in with");
    return false;
  }
  api = Engine::Ref<MyPlayfabAPI>(backend);
  // Both handlers are in place before Login(), so even an immediate outcome is heard. The lambda
  // keeps the pointer, not the text, so who must outlive the attempt, as a string literal does.
  failedSubscription = backend->onLoginFailed.Subscribe([this, who](const PlayFab::PlayFabError&) {
    Engine::Log::Warning(std::string("[") + who + "] Login failed");
    Reset();
    LoadNoConnectionScene("the login failed");
  });
  // A success opens the game scene by itself; after it no later failure may send us away.
  loggedInSubscription = backend->onLoggedIn.Subscribe([this](const std::string&) { Reset(); });
  backend->Login();
  return true;
}

void LoginAttempt::Reset() {
  if (MyPlayfabAPI* backend = api.Get()) {
    if (failedSubscription) backend->onLoginFailed.Unsubscribe(failedSubscription);
    if (loggedInSubscription) backend->onLoggedIn.Unsubscribe(loggedInSubscription);
  }
  // With the ids at zero, a repeated Reset() unsubscribes nothing.
  failedSubscription = 0;
  loggedInSubscription = 0;
  api.Reset();
}
