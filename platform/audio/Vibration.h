#pragma once
// The vibrator. Phones vibrate; on the desktop a connected game controller rumbles
// instead, and without one a call only counts and logs at debug level. Never fails.
//
// The SDL game-controller subsystem is used only when SDL already runs (the app's window
// or an earlier init); tests that never start SDL stay free of it.

namespace Engine {

namespace Vibration {
// Vibrates for `milliseconds` (ignored when not positive, but still counted).
void Vibrate(int milliseconds);

// For tests: how many calls Vibrate() has had, and the length of the last one.
int CallCount();
int LastMilliseconds();
void ResetCount();
}  // namespace Vibration

}  // namespace Engine
