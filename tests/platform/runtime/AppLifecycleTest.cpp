// The app's pause and focus from the platform's signals: a phone's background, and on the
// desktop a minimised window or one that lost its focus to another window, each told to the
// components once and in the phone's order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/runtime/AppLifecycle.h"
#include "platform/runtime/Component.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Runtime.h"

namespace {

struct Listener : Engine::Component {
  std::vector<std::string>* calls = nullptr;
  void OnApplicationPause(bool paused) override { calls->push_back(paused ? "pause" : "unpause"); }
  void OnApplicationFocus(bool focused) override { calls->push_back(focused ? "focus" : "blur"); }
};

using Signal = Engine::AppLifecycle::Signal;

}  // namespace

TEST(AppLifecycle, EachWayAwayAndBackIsToldOnceInThePhonesOrder) {
  struct Case {
    const char* name;
    std::vector<Signal> signals;
    std::vector<std::string> calls;
    bool awayAtEnd;
  };
  const Case cases[] = {
      {"another window takes the focus",
       {Signal::FocusLost, Signal::FocusGained},
       {"blur", "pause", "unpause", "focus"},
       false},
      {"minimised (which takes the focus too)",
       {Signal::FocusLost, Signal::Minimized, Signal::Restored, Signal::FocusGained},
       {"blur", "pause", "unpause", "focus"},
       false},
      {"restored but not focused yet",
       {Signal::FocusLost, Signal::Minimized, Signal::Restored},
       {"blur", "pause"},
       true},
      {"the phone's background",
       {Signal::EnterBackground, Signal::FocusLost, Signal::EnterForeground},
       {"blur", "pause"},
       true},
      {"signals that change nothing", {Signal::FocusGained, Signal::Restored, Signal::EnterForeground}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine::Runtime runtime;
    std::vector<std::string> calls;
    Engine::GameObject::Create("Listener")->AddComponent<Listener>()->calls = &calls;
    Engine::AppLifecycle& life = Engine::AppLifecycle::Of(runtime);
    for (Signal signal : c.signals) life.Handle(signal);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(life.Away(), c.awayAtEnd);
    runtime.Shutdown();
  }
}
