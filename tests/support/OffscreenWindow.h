#pragma once
// The offscreen GL window of a test process (Mesa on SDL's offscreen driver): opened on first
// use and kept for the whole process, because a context is costly to make and the driver keeps
// process-lifetime state. The pointer stays in a static, so the leak checker sees the window as
// reachable. Every caller of one process asks for the same size; a different one is a mistake
// in the test and stops the process with a message.

#include <cstdio>
#include <cstdlib>

#include "platform/render/Window.h"

namespace TestSupport {

// IsOpen() is false when the machine has no GL: callers skip their case then.
inline Engine::Window& OffscreenWindow(int width = 540, int height = 960) {
  static const int openedWidth = width, openedHeight = height;
  static Engine::Window* window = [] {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    auto* w = new Engine::Window();
    Engine::WindowSettings settings;
    settings.width = openedWidth;
    settings.height = openedHeight;
    settings.vsync = false;
    settings.headless = true;
    w->Open(settings);
    return w;
  }();
  if (width != openedWidth || height != openedHeight) {
    std::fprintf(stderr, "OffscreenWindow: asked for %dx%d, but this process opened it at %dx%d\n", width, height,
                 openedWidth, openedHeight);
    std::abort();
  }
  return *window;
}

}  // namespace TestSupport
