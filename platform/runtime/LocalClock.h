#pragma once
// The device's date and time, in seconds since the Unix epoch, for rules that measure how long
// the player was away from the app (the runtime's own clocks stand still while the app is in
// the background). A service of the runtime, so a test sets a manual clock of its own:
//
//   double now = 0;
//   Engine::LocalClock::Of(runtime).SetClock([&] { return now; });

#include <functional>

namespace Engine {

class Runtime;

class LocalClock {
 public:
  // The earliest representable date and time (0001-01-01 00:00:00): "never" for a moment that
  // was not recorded.
  static constexpr double EARLIEST = -62135596800.0;

  explicit LocalClock(Runtime&) {}
  static LocalClock& Of(Runtime& runtime);
  static LocalClock& Current();

  double Now() const;
  // An empty function restores the system clock.
  void SetClock(std::function<double()> seconds) { clock = std::move(seconds); }

 private:
  std::function<double()> clock;
};

}  // namespace Engine
