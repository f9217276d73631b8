#pragma once
// Switches for the people who make the game, set from the command line and read by the scenes
// as they are built. Players never see what they turn on.

namespace App {

struct DeveloperOptions {
  bool showFrameRate = false;  // the frame-rate read-out in the corner of the game
  bool adsDebug = false;       // the template's ad debug screen, opened from the game
};

inline DeveloperOptions& Developer() {
  static DeveloperOptions options;
  return options;
}

}  // namespace App
