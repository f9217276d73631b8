#pragma once
// The designer's demo scene ("Demo", `ringfall --demo-render`): the lit tower of tinted rings with
// its pillar and bouncing ball, the gradient sky, a smash burst, the interface overlay (label,
// radial timer, buttons, input field, drop-down) and a sparkle effect sorted over the interface.
// Tests and the render benchmark build it to look at real frames.

#include "platform/render/ParticleSystem.h"
#include "platform/render/demo/RenderDemo.h"
#include "platform/ui/demo/UiDemo.h"

namespace App::DemoScene {

inline constexpr const char* NAME = "Demo";
// Where the effect over the interface draws among the overlays (the canvas is at 0).
inline constexpr int SPARKLE_SORTING_ORDER = 3;

struct Objects {
  Engine::RenderDemo::Objects world;
  Engine::UI::Demo::Objects ui;
  Engine::ParticleSystem* sparkles = nullptr;  // over the interface: layer 5, sorting layer "UI"
};

// Builds the scene into the scene being built (or the active scene).
Objects Build();

}  // namespace App::DemoScene
