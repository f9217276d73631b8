#include "app/SceneCatalog.h"

namespace App {

std::vector<SceneEntry>& SceneCatalog() {
  static std::vector<SceneEntry> entries;
  return entries;
}

SceneRegistrar::SceneRegistrar(std::string name, Engine::SceneBuilder build) {
  SceneCatalog().push_back({std::move(name), std::move(build)});
}

void RegisterCatalogScenes(Engine::Runtime& runtime) {
  for (const SceneEntry& entry : SceneCatalog()) runtime.RegisterScene(entry.name, entry.build);
}

}  // namespace App
