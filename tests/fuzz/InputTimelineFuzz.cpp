// The input-timeline reader (record and replay of a run) on arbitrary text: it never crashes,
// and whatever it accepts writes out and reads back as the same timeline.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "gameplay/InputTimeline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto timeline = InputTimeline::Parse(text, "fuzz.txt", &error);
  if (!timeline) {
    if (error.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  auto again = InputTimeline::Parse(timeline->ToText(), "again.txt", &error);
  if (!again || !(*again == *timeline)) std::abort();
  return 0;
}
