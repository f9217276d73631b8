#pragma once
// A showcase scene for the renderer: a lit, spinning tower of 20 rings x 12 tinted segments around
// a pillar, a bouncing ball with a trail, a gradient background and a looping particle burst.
// `ringfall --demo-render` runs it; tests and the benchmark build it offscreen.

#include <string>
#include <vector>

#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/TrailRenderer.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Scene.h"

namespace Engine::RenderDemo {

inline constexpr int RINGS = 20;
inline constexpr int SEGMENTS = 12;
inline constexpr float RING_SPACING = 0.5f;

struct Objects {
  GameObject* tower = nullptr;
  std::vector<GameObject*> rings;                // bottom first
  std::vector<std::shared_ptr<PropertyBlock>> ringTints;
  std::vector<MeshRenderer*> segments;           // ring-major, 12 per ring
  GameObject* ball = nullptr;
  ParticleSystem* burst = nullptr;
  TrailRenderer* trail = nullptr;
  Camera* camera = nullptr;
  glm::vec4 backgroundBottom{0}, backgroundTop{0};
};

// Builds the demo into the scene being built (or the active scene). The tower spins and the
// ball bounces on game time.
Objects Build();
// A SceneBuilder for Runtime::RegisterScene.
void BuildScene(Scene& scene);

struct RunOptions {
  bool headless = false;
  int frames = 0;                  // 0: until the window closes (headless: 120)
  std::string screenshotPath;      // written after the last frame when set
  int width = 540, height = 960;
};
// Opens a window, runs the demo scene and returns a process exit code (1 when no window could
// be opened).
int Run(const RunOptions& options);

}  // namespace Engine::RenderDemo
