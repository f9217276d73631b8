#pragma once
// Draws the scene's frame: Camera::Main() and Light::Main() (defaults when absent) into the
// current window. Install() hooks it into the runtime's Render phase.

#include "platform/runtime/Runtime.h"

namespace Engine {

class Window;

namespace RenderSystem {
// One frame at the given drawable size. Without a main camera the frame is cleared to the
// default camera colour (and still shows background and overlays).
void DrawFrame(Runtime& runtime, int width, int height);
// Adds a Render-phase system that draws into `window` and, when `present`, swaps its buffers.
SystemId Install(Runtime& runtime, Window& window, bool present = true);
}  // namespace RenderSystem

}  // namespace Engine
