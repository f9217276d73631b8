/*
 * Keeps two process-wide lists, scenes and scene extensions, which registrar objects fill and
 * RegisterCatalogScenes joins into one builder per scene. Entries added after that call don't
 * reach the runtime it filled.
 */
#include "app/SceneCatalog.h"

#include <algorithm>

namespace App {

std::vector<SceneEntry>& SceneCatalog() {
  // Built on first use, so registrars in other source files can run in any static initialisation
  // order.
  static std::vector<SceneEntry> entries;
  return entries;
}

SceneRegistrar::SceneRegistrar(std::string name, Engine::SceneBuilder build) {
  SceneCatalog().push_back({std::move(name), std::move(build)});
}

std::vector<SceneExtension>& SceneExtensions() {
  static std::vector<SceneExtension> extensions;
  return extensions;
}

SceneExtensionRegistrar::SceneExtensionRegistrar(std::string sceneName, int order, Engine::SceneBuilder build) {
  SceneExtensions().push_back({std::move(sceneName), order, std::move(build)});
}

void RegisterCatalogScenes(Engine::Runtime& runtime) {
  for (const SceneEntry& entry : SceneCatalog()) {
    std::vector<SceneExtension> extensions;
    for (const SceneExtension& extension : SceneExtensions())
      if (extension.sceneName == entry.name || extension.sceneName == EVERY_SCENE) extensions.push_back(extension);
    // Stable, so equal orders keep their registration order.
    std::stable_sort(extensions.begin(), extensions.end(),
                     [](const SceneExtension& a, const SceneExtension& b) { return a.order < b.order; });
    // The lambda owns copies, as the local list is gone when the scene is built. Orders 10, -5 and
    // 0 run as -5, the scene's builder, 0, 10.
    runtime.RegisterScene(entry.name, [build = entry.build, extensions](Engine::Scene& scene) {
      for (const SceneExtension& extension : extensions)
        if (extension.order < 0) extension.build(scene);
      build(scene);
      for (const SceneExtension& extension : extensions)
        if (extension.order >= 0) extension.build(scene);
    });
  }
}

}  // namespace App
