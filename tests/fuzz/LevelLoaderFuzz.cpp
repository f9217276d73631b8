// The level loader on arbitrary file text: it must never crash, and whatever it returns is a
// playable database (at least one level, one shape per template).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "gameplay/LevelContentLoader.h"
#include "gameplay/RingTemplate.h"
#include "platform/runtime/Log.h"

// Stands in for the runtime's prefab maker (see CMakeLists.txt): the loader only stores it.
Engine::PrefabRef MakeRingPrefab(const RingTemplateShape&, const std::shared_ptr<Engine::Material>&) { return {}; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    Engine::Log::SetEchoToStderr(false);
    return true;
  }();
  (void)quiet;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  LevelContent content = LevelContentLoader::Parse(text, "fuzz.json");
  if (!content.database || content.database->LevelCount() < 1) std::abort();
  if (!content.projectData) std::abort();
  return 0;
}
