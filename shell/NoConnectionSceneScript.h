#pragma once
// The no-connection screen: a reconnect button that runs the probe (with one retry) and, when
// the connection works, the backend login; and an exit button that quits the app.

#include <memory>

#include "platform/net/ConnectionProbe.h"
#include "platform/runtime/Component.h"
#include "shell/ConnectionFlow.h"

namespace Engine::UI {
class Button;
class Text;
}  // namespace Engine::UI

class NoConnectionSceneScript : public Engine::Component {
 public:
  Engine::UI::Button* ReconnectButton = nullptr;  // authored
  // Optional: a label that tells the player what is happening.
  Engine::UI::Text* statusLabel = nullptr;

  void Start() override;
  void OnDestroy() override;

  // Bound to the reconnect button.
  void ReconnectButtonFunction();
  // Bound to the exit button: quits the app.
  void ExitButton();

 private:
  Engine::Routine Reconnect();
  void SetStatus(const char* key);  // the word of `key` on the status label

  std::unique_ptr<Engine::ConnectionProbe> probe;
  LoginAttempt login;
};
