#pragma once
// Draws a UiMesh with OpenGL ES 3: one vertex and index upload per frame, one draw call per
// command (a texture or clip change), alpha blending, no depth. Also owns the GPU copy of the
// shared glyph atlas. Without a current GL context Draw does nothing.

#include <memory>

namespace Engine {
class Renderer;
class Texture;
class ShaderProgram;
}  // namespace Engine

namespace Engine::UI {

class UiMesh;

class UiRenderer {
 public:
  // One for the process: its buffers and shader live in the process-wide GL context (GL.h).
  static UiRenderer& Shared();
  // The texture that mirrors GlyphAtlas::Shared() (made on first use, no GL needed).
  static Texture* AtlasTexture();

  // The draw calls made are counted in `counts` (the frame's renderer).
  void Draw(const UiMesh& mesh, int width, int height, Renderer& counts);
  int LastDrawCalls() const { return lastDrawCalls; }

  UiRenderer();
  ~UiRenderer();

 private:
  void SyncAtlas();
  std::unique_ptr<ShaderProgram> shader;
  unsigned vao = 0, vbo = 0, ibo = 0;
  unsigned generation = 0;
  int lastDrawCalls = 0;
};

}  // namespace Engine::UI
