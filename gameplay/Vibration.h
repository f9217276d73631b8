#pragma once
// The template's vibration service: the phone's vibrator (elsewhere the platform's stand-in,
// which rumbles a game controller or only counts).

namespace Corvane {

class Vibration {
 public:
  static void Vibrate(int milliseconds);
};

}  // namespace Corvane
