#pragma once
// The phone's build description as the Android native functions report it (Build.VERSION).
// The app never asks for it; Current() gives the desktop's stand-in.

#include <string>

namespace Corvane {

struct DeviceInfo {
  std::string CODENAME;     // "REL" on a release build
  std::string INCREMENTAL;  // the build's own number
  std::string RELEASE;      // the system version the user sees
  int SDK = 0;              // the API level (0: not Android)

  // On the desktop: "REL", the kernel's build, the kernel's release and SDK 0.
  static DeviceInfo Current();
};

}  // namespace Corvane
