#pragma once
// The canvas's frame as plain data: coloured, textured triangles in screen pixels (y up,
// origin bottom-left) split into draw commands wherever the texture or the clip rectangle
// changes. Built without GL, so tests can inspect it; UiRenderer draws it.

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

namespace Engine {
class Texture;
}

namespace Engine::UI {

struct UiVertex {
  glm::vec2 position;
  glm::vec2 uv;
  glm::vec4 color;
};

struct UiDrawCommand {
  Texture* texture = nullptr;  // null: solid colour (white texture)
  uint32_t firstIndex = 0;
  uint32_t indexCount = 0;
  bool clip = false;
  glm::vec4 clipRect{0.0f};  // x, y, width, height in pixels
};

class UiMesh {
 public:
  void Clear();
  void SetTexture(Texture* texture) { currentTexture = texture; }
  void SetClip(bool enabled, glm::vec4 rect = glm::vec4(0.0f)) {
    clip = enabled;
    clipRect = rect;
  }
  // Corners counter-clockwise from bottom-left.
  void AddQuad(const UiVertex& bl, const UiVertex& br, const UiVertex& tr, const UiVertex& tl);
  // A fan around `center` through `rim` in order (rim.size() - 1 triangles).
  void AddFan(const UiVertex& center, const std::vector<UiVertex>& rim);

  const std::vector<UiVertex>& Vertices() const { return vertices; }
  const std::vector<uint32_t>& Indices() const { return indices; }
  const std::vector<UiDrawCommand>& Commands() const { return commands; }
  size_t TriangleCount() const { return indices.size() / 3; }

 private:
  UiDrawCommand& Command();
  std::vector<UiVertex> vertices;
  std::vector<uint32_t> indices;
  std::vector<UiDrawCommand> commands;
  Texture* currentTexture = nullptr;
  bool clip = false;
  glm::vec4 clipRect{0.0f};
};

}  // namespace Engine::UI
