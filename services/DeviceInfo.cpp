/*
 * Fills the build description from uname; the two strings taken from it stay empty if that call
 * fails.
 */
#include "services/DeviceInfo.h"

#include <sys/utsname.h>

namespace Corvane {

DeviceInfo DeviceInfo::Current() {
  DeviceInfo info;
  info.CODENAME = "REL";
  utsname name{};
  if (uname(&name) == 0) {
    info.INCREMENTAL = name.version;
    info.RELEASE = name.release;
  }
  return info;
}

}  // namespace Corvane
