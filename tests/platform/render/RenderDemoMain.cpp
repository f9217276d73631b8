// Runs the render demo: `ringfall_render_demo [--headless] [--frames N] [--screenshot out.png]`.
#include <cstdlib>
#include <string>

#include "platform/render/demo/RenderDemo.h"

int main(int argc, char** argv) {
  Engine::RenderDemo::RunOptions options;
  // Index 0 is the program name. An option that takes a value consumes the next argument through
  // ++i; given last without one, it is ignored, as are unknown arguments.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--headless") options.headless = true;
    else if (arg == "--frames" && i + 1 < argc) options.frames = std::atoi(argv[++i]);
    else if (arg == "--screenshot" && i + 1 < argc) options.screenshotPath = argv[++i];
  }
  return Engine::RenderDemo::Run(options);
}
