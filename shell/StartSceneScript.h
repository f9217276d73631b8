#pragma once
// The start scene's connection check: on its first frame it probes the connection (once more
// when the first probe fails) and, connected, asks the backend client to log in; the login
// opens the game scene. Not connected, or the login failed, it opens "NoConnectionScene".

#include <memory>

#include "platform/net/ConnectionProbe.h"
#include "platform/runtime/Component.h"
#include "shell/ConnectionFlow.h"

namespace Engine::UI {
class Text;
}

class StartSceneScript : public Engine::Component {
 public:
  // Optional: a label that tells the player what is happening.
  Engine::UI::Text* statusLabel = nullptr;

  void Start() override;
  void OnDestroy() override;

 private:
  Engine::Routine CheckConnection();
  void SetStatus(const char* key);  // the word of `key` on the status label

  std::unique_ptr<Engine::ConnectionProbe> probe;
  LoginAttempt login;
};
