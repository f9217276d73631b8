#pragma once
// The app's pause and focus, as a phone delivers them, from the platform's signals: a phone's
// app going to the background and coming back, and on the desktop the window being minimised
// or losing its focus to another window (the browser or the store page the game opened) and
// getting it back. Going away sends focus lost, then paused; coming back sends unpaused, then
// focus gained, each once however many signals say the same (a minimise also takes the focus).
//
// While Away(), the main loop stops ticking the runtime, as a phone stops a paused app: game
// time stands still and no frame runs until the app is back.
//
//   Engine::AppLifecycle& life = Engine::AppLifecycle::Of(runtime);
//   life.Handle(Engine::AppLifecycle::Signal::FocusLost);

namespace Engine {

class Runtime;

class AppLifecycle {
 public:
  enum class Signal { FocusLost, FocusGained, Minimized, Restored, EnterBackground, EnterForeground };

  explicit AppLifecycle(Runtime& runtime) : runtime(runtime) {}
  static AppLifecycle& Of(Runtime& runtime);

  void Handle(Signal signal);
  bool Away() const { return away; }

 private:
  Runtime& runtime;
  bool focused = true;
  bool minimized = false;
  bool background = false;
  bool away = false;
};

}  // namespace Engine
