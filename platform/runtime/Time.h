/*
 * Forwards each call to Runtime::Current() at that moment and keeps nothing itself, so the answer
 * follows whichever runtime is current then. The three delta values are narrowed to float, while
 * GameTime and RealtimeSinceStartup keep double precision.
 */
#pragma once
// Shorthands for the live runtime's clocks, for gameplay code.

#include "platform/runtime/Runtime.h"

namespace Engine::Time {
inline float DeltaTime() { return static_cast<float>(Runtime::Current().DeltaTime()); }
inline float UnscaledDeltaTime() { return static_cast<float>(Runtime::Current().UnscaledDeltaTime()); }
inline float FixedDeltaTime() { return static_cast<float>(Runtime::Current().FixedDeltaTime()); }
inline double GameTime() { return Runtime::Current().GameTime(); }
inline double RealtimeSinceStartup() { return Runtime::Current().RealTime(); }
inline float TimeScale() { return Runtime::Current().TimeScale(); }
inline void SetTimeScale(float scale) { Runtime::Current().SetTimeScale(scale); }
inline std::uint64_t FrameCount() { return Runtime::Current().FrameCount(); }
}  // namespace Engine::Time
