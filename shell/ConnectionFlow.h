#pragma once
// What the start scene and the no-connection scene do once the probe has found the internet:
// ask the backend client to log in (its success opens the game scene) and, when that login
// fails or never answers, open "NoConnectionScene" so that the player can try again instead
// of waiting on a screen that never moves.

#include <memory>
#include <string>

#include "platform/net/ConnectionProbe.h"
#include "platform/runtime/Event.h"
#include "platform/runtime/Ref.h"

class MyPlayfabAPI;

class LoginAttempt {
 public:
  LoginAttempt() = default;
  ~LoginAttempt() { Reset(); }
  LoginAttempt(const LoginAttempt&) = delete;
  LoginAttempt& operator=(const LoginAttempt&) = delete;

  // Calls MyPlayfabAPI::instance->Login(); false (with a log line) when there is no backend
  // client. A failure of this login loads "NoConnectionScene" by name.
  bool Start(const char* who);
  // Stops listening for the outcome (the owner is going away).
  void Reset();

 private:
  Engine::Ref<MyPlayfabAPI> api;
  Engine::SubscriptionId failedSubscription = 0;
  Engine::SubscriptionId loggedInSubscription = 0;
};

// The probe page: the service settings' probeUrl (the embedded backend points it at its own
// page), else DEFAULT_PROBE_URL.
inline constexpr const char* DEFAULT_PROBE_URL = "https://www.wikipedia.org/";
std::string ConnectionProbeUrl();
// A probe of that page over the game's shared HTTP client.
std::unique_ptr<Engine::ConnectionProbe> MakeConnectionProbe();

// Loads "NoConnectionScene" by name, replacing the current scene, at the end of this frame. The
// reason goes to the log, and HttpService's connectionLost is raised first, while the scene
// being left is still whole.
void LoadNoConnectionScene(const std::string& reason);
