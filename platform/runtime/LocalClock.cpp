/*
 * Reads the time from the injected function when one is set, else from the system clock, as
 * seconds with their fraction.
 */
#include "platform/runtime/LocalClock.h"

#include <chrono>

#include "platform/runtime/Runtime.h"

namespace Engine {

LocalClock& LocalClock::Of(Runtime& runtime) { return runtime.Service<LocalClock>(); }

LocalClock& LocalClock::Current() { return Of(Runtime::Current()); }

double LocalClock::Now() const {
  if (clock) return clock();
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace Engine
