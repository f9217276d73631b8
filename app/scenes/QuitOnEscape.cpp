/*
 * Asks the runtime to quit when Escape goes down, listening for keys only from OnEnable until
 * OnDisable drops the subscription.
 */
#include "app/scenes/QuitOnEscape.h"

#include "platform/runtime/Runtime.h"

void QuitOnEscape::OnEnable() {
  subscription = Engine::Runtime::Current().Input().onKey.Subscribe([](const Engine::KeyEvent& key) {
    if (key.down && key.key == Engine::KeyEvent::Key::Escape) Engine::Runtime::Current().RequestQuit();
  });
}

void QuitOnEscape::OnDisable() { Engine::Runtime::Current().Input().onKey.Unsubscribe(subscription); }
