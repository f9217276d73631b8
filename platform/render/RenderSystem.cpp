/*
 * Looks up the main camera and light of the runtime, with default parameters for a missing one,
 * and has that runtime's Renderer draw one frame.
 */
#include "platform/render/RenderSystem.h"

#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/Renderer.h"
#include "platform/render/Window.h"

namespace Engine::RenderSystem {

void DrawFrame(Runtime& runtime, int width, int height) {
  const Camera* camera = Camera::Main(runtime);
  const Light* light = Light::Main(runtime);
  Renderer::Of(runtime).RenderFrame(camera ? camera->Params() : CameraParams{}, light ? light->Params() : LightParams{}, width,
                        height);
}

SystemId Install(Runtime& runtime, Window& window, bool present) {
  // Runtime and window are held by reference, so both must outlive the installed system.
  return runtime.AddSystem(FramePhase::Render, SystemOrder::DEFAULT, [&runtime, &window, present] {
    if (!window.IsOpen()) return;
    // Set before drawing, so code that asks for the screen size during the frame gets the current
    // one.
    runtime.SetScreenSize(window.DrawableWidth(), window.DrawableHeight());
    DrawFrame(runtime, window.DrawableWidth(), window.DrawableHeight());
    if (present) window.Present();
  });
}

}  // namespace Engine::RenderSystem
