#pragma once
// Pieces the start-up scenes share: the scene loader's object (fade panel and curtain), the
// screen background and the look of the shell screens, on the 1080 x 1920 portrait canvas.

#include <string>

#include <glm/glm.hpp>

#include "platform/ui/Sprite.h"

namespace Engine {
class Transform;
namespace UI {
class Button;
class Canvas;
class Text;
}  // namespace UI
}  // namespace Engine

namespace Corvane {
class SceneLoader;
}

namespace App::Shell {

inline const glm::vec4 TOP_COLOR{0.20f, 0.16f, 0.46f, 1.0f};
inline const glm::vec4 BOTTOM_COLOR{0.05f, 0.06f, 0.17f, 1.0f};
inline const glm::vec4 FADE_COLOR{0.04f, 0.04f, 0.10f, 1.0f};
inline const glm::vec4 TEXT_COLOR{1.0f, 1.0f, 1.0f, 1.0f};
inline const glm::vec4 SOFT_TEXT_COLOR{1.0f, 1.0f, 1.0f, 0.78f};
inline const glm::vec4 ACCENT_COLOR{1.0f, 0.62f, 0.18f, 1.0f};
inline const glm::vec4 GO_COLOR{0.30f, 0.82f, 0.36f, 1.0f};
inline const glm::vec4 STOP_COLOR{0.86f, 0.27f, 0.33f, 1.0f};

// Sorting order of the loader's canvas: above every scene's interface.
inline constexpr int LOADER_SORTING_ORDER = 1000;

// The root object "SceneLoader": the loader (plain start-up: loadingScene = Init), its canvas,
// the full-screen fade panel (hidden) and the curtain with its animator ("FadeIn" slides it
// down over the screen, "FadeOut" slides it away). Returns the loader.
Corvane::SceneLoader* BuildSceneLoaderObject();
// Builds the loader object only when no loader runs yet (the app was started in this scene).
void EnsureSceneLoader();

// A canvas with a full-screen vertical gradient, top to bottom.
Engine::UI::Canvas* CreateScreenCanvas(const std::string& name);
// The game's title block ("RINGFALL" and a tag line) near the top of `parent`.
void AddTitle(Engine::Transform* parent, float topOffset);
// A stack of tilted rings, the tower's emblem, centred at `position` (from the centre).
void AddRingEmblem(Engine::Transform* parent, glm::vec2 position, float scale);
Engine::UI::Text* AddLabel(Engine::Transform* parent, const std::string& name, const std::string& text, float fontSize,
                           glm::vec4 color, bool bold);
Engine::UI::Button* AddButton(Engine::Transform* parent, const std::string& name, const std::string& label,
                              glm::vec4 color, glm::vec2 position, glm::vec2 size);

}  // namespace App::Shell
