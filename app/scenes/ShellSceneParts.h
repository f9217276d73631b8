#pragma once
// Pieces the start-up scenes share: the scene loader's object (fade panel and curtain) and the
// game's title and emblem, on the 1080 x 1920 portrait canvas. Colours, the screen background,
// labels and buttons come from the interface kit (app/ui/).

#include <glm/glm.hpp>

namespace Engine {
class Transform;
}

namespace Corvane {
class SceneLoader;
}

namespace App::Shell {

// Sorting order of the loader's canvas: above every scene's interface.
inline constexpr int LOADER_SORTING_ORDER = 1000;

// The root object "SceneLoader": the loader (plain start-up: loadingScene = Init), its canvas,
// the full-screen fade panel (hidden) and the curtain with its animator ("FadeIn" slides it
// down over the screen, "FadeOut" slides it away). Returns the loader.
Corvane::SceneLoader* BuildSceneLoaderObject();
// Builds the loader object only when no loader runs yet (the app was started in this scene).
void EnsureSceneLoader();

// The game's title block ("RINGFALL" and a tag line) near the top of `parent`.
void AddTitle(Engine::Transform* parent, float topOffset);
// A stack of tilted rings, the tower's emblem, centred at `position` (from the centre).
void AddRingEmblem(Engine::Transform* parent, glm::vec2 position, float scale);

}  // namespace App::Shell
