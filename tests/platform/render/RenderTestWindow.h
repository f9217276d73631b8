#pragma once
// One offscreen GL window per test process, made on first use and reused by every case.

#include <cstdlib>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "platform/render/Renderer.h"
#include "platform/render/Window.h"
#include "tests/support/OffscreenWindow.h"

namespace RenderTest {

inline Engine::Window& SharedWindow() { return TestSupport::OffscreenWindow(180, 320); }

struct Frame {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // top-down rows
  // (x, y) with y counted from the TOP row.
  glm::ivec4 At(int x, int y) const {
    const uint8_t* p = rgba.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
    return {p[0], p[1], p[2], p[3]};
  }
};

inline Frame Capture() {
  Frame f;
  f.rgba = SharedWindow().ReadPixels(f.width, f.height);
  return f;
}

// Pixel (x from left, y from top) where a world point lands in the renderer's last frame.
inline glm::ivec2 Project(const Engine::Renderer& renderer, const glm::vec3& world) {
  const Engine::FrameInfo& f = renderer.CurrentFrame();
  glm::vec4 clip = f.viewProjection * glm::vec4(world, 1.0f);
  glm::vec3 ndc = glm::vec3(clip) / clip.w;
  return {int((ndc.x * 0.5f + 0.5f) * float(f.width)), int((1.0f - (ndc.y * 0.5f + 0.5f)) * float(f.height))};
}

}  // namespace RenderTest
