#pragma once
// Pieces the start-up scenes share: the scene loader's object (fade panel and curtain) and the
// game's title and emblem, on the 1080 x 1920 portrait canvas. Colours, the screen background,
// labels and buttons come from the interface kit (app/ui/).

#include <glm/glm.hpp>

#include <string>

namespace Engine {
class Transform;
namespace UI {
class Canvas;
class Image;
class Text;
}  // namespace UI
}  // namespace Engine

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

// The one loading screen of start-up: title, emblem, a progress bar ("Progress Fill", filled
// by a StartProgressBar that goes on from wherever the last one stopped), a status line
// ("Message") and the footer, over the start screens' gradient. The first scene shows it on
// the very first frame, the start scene while it signs in, and the game scene while it warms
// up, so the player sees one screen from launch to play.
struct StartLook {
  Engine::UI::Image* fill = nullptr;
  Engine::UI::Text* message = nullptr;
};
// On a canvas of its own.
StartLook AddStartScreen(const std::string& canvasName, const std::string& message);
// Filling `parent` (a page of another canvas): its own gradient background first.
StartLook AddStartLook(Engine::Transform* parent, const std::string& message);

}  // namespace App::Shell
