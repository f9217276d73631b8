#pragma once
// The authored scenes. Each scene builder file in app/scenes/ registers itself with
// RINGFALL_SCENE; the app (and tests that build real scenes) hands the whole catalogue to the
// runtime with RegisterCatalogScenes. The builders are compiled into an object library, so the
// registrars are never dropped by the linker.

#include <functional>
#include <string>
#include <vector>

#include "platform/runtime/Runtime.h"

namespace App {

struct SceneEntry {
  std::string name;
  Engine::SceneBuilder build;
};

// Every registered scene, in registration order.
std::vector<SceneEntry>& SceneCatalog();

struct SceneRegistrar {
  SceneRegistrar(std::string name, Engine::SceneBuilder build);
};

// A part of a scene built by another folder's owner (the economy's panels in the game scene):
// runs after the scene's own builder, in ascending order, and finds what it attaches to by
// type or name in the scene just built. An extension of a negative order runs before the
// scene's own builder (a service the scene's objects wake after); the scene name
// EVERY_SCENE extends every catalogued scene.
inline constexpr const char* EVERY_SCENE = "*";
struct SceneExtension {
  std::string sceneName;
  int order = 0;
  Engine::SceneBuilder build;
};
std::vector<SceneExtension>& SceneExtensions();

struct SceneExtensionRegistrar {
  SceneExtensionRegistrar(std::string sceneName, int order, Engine::SceneBuilder build);
};

// Registers every catalogued scene with the runtime under its name, each followed by its
// extensions.
void RegisterCatalogScenes(Engine::Runtime& runtime);

}  // namespace App

#define RINGFALL_SCENE_JOIN2(a, b) a##b
#define RINGFALL_SCENE_JOIN(a, b) RINGFALL_SCENE_JOIN2(a, b)
// RINGFALL_SCENE("Game", BuildGameScene); at namespace scope in a file of app/scenes/.
#define RINGFALL_SCENE(NAME, BUILDER) \
  static const ::App::SceneRegistrar RINGFALL_SCENE_JOIN(ringfallSceneRegistrar_, __LINE__)(NAME, BUILDER)
// RINGFALL_SCENE_EXTENSION("Game", 10, BuildGameEconomyPanels);
#define RINGFALL_SCENE_EXTENSION(NAME, ORDER, BUILDER)                                            \
  static const ::App::SceneExtensionRegistrar RINGFALL_SCENE_JOIN(ringfallSceneExtension_, __LINE__)( \
      NAME, ORDER, BUILDER)
