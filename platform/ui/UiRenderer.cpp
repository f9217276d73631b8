/*
 * Draws a UiMesh over the whole viewport with one shader. Each Draw first copies changed glyph
 * pixels into the atlas texture, then creates its buffers if the GL context is new, uploads the
 * mesh and issues one draw call per non-empty command. The texture, scissor and index range come
 * from the command. The renderer and the atlas texture are shared, and all of it needs a current
 * GL context.
 */
#include "platform/ui/UiRenderer.h"

#include <glm/glm.hpp>

#include "platform/render/GL.h"
#include "platform/render/Renderer.h"
#include "platform/render/ShaderProgram.h"
#include "platform/render/Texture.h"
#include "platform/ui/GlyphAtlas.h"
#include "platform/ui/UiMesh.h"

namespace Engine::UI {

namespace {

// Maps pixels to clip space with y up, as in the mesh: on a 1080 wide screen x = 0 becomes -1, 270
// becomes -0.5 and 1080 becomes 1.
const char* VERTEX_SHADER = R"(#version 300 es
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = vec4(aPosition / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// One shader serves images, solid colours and text: a white texel leaves the vertex colour as it
// is, and the atlas's alpha scales the colour's opacity.
const char* FRAGMENT_SHADER = R"(#version 300 es
precision mediump float;
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
  fragColor = texture(uTexture, vUv) * vColor;
}
)";

// The shared glyph atlas's texture, in the process's one GL context.
std::shared_ptr<Texture>& AtlasTextureStorage() {
  static std::shared_ptr<Texture> texture;
  return texture;
}

}  // namespace

UiRenderer& UiRenderer::Shared() {
  static UiRenderer renderer;
  return renderer;
}

UiRenderer::UiRenderer()
    : shader(std::make_unique<ShaderProgram>("ui", VERTEX_SHADER, FRAGMENT_SHADER)) {}

UiRenderer::~UiRenderer() {
  // Object names mean something only in the context that made them. After a context change the
  // same numbers could belong to other objects, so they are left alone.
  if (generation == GL::ContextGeneration() && GL::HasContext()) {
    if (vbo) glDeleteBuffers(1, &vbo);
    if (ibo) glDeleteBuffers(1, &ibo);
    if (vao) glDeleteVertexArrays(1, &vao);
  }
}

Texture* UiRenderer::AtlasTexture() {
  auto& texture = AtlasTextureStorage();
  if (!texture) {
    int size = GlyphAtlas::Shared().Size();
    // Starts as white with zero alpha, so bilinear sampling at a glyph's edge fades the coverage
    // without darkening the colour.
    texture = std::make_shared<Texture>(size, size, TextureFilter::Bilinear, TextureWrap::Clamp, glm::vec4(1, 1, 1, 0));
  }
  return texture.get();
}

void UiRenderer::SyncAtlas() {
  Texture* texture = AtlasTexture();
  GlyphAtlas& atlas = GlyphAtlas::Shared();
  int left = 0, first = 0, right = -1, last = -1;
  if (!atlas.TakeDirtyRect(left, first, right, last)) return;
  // The atlas holds the very bytes the texture wants (white, coverage in alpha); only its rows
  // run the other way. The texture uploads just the rectangle copied here.
  const int size = atlas.Size();
  const auto& pixels = atlas.Pixels();
  // Both bounds are inclusive, hence the + 1 in the width. In a 1024 atlas, row 0 goes to texture
  // row 1023. Each pixel takes 4 bytes.
  for (int row = first; row <= last; ++row)
    texture->SetRow(size - 1 - row, left, right - left + 1, &pixels[(static_cast<size_t>(row) * size + left) * 4]);
}

void UiRenderer::Draw(const UiMesh& mesh, int width, int height, Renderer& counts) {
  // Reset before the early returns, so a skipped frame reports 0 calls.
  lastDrawCalls = 0;
  if (!GL::HasContext() || mesh.Commands().empty() || width <= 0 || height <= 0) return;
  SyncAtlas();
  if (!shader->Use()) return;
  // Runs on the first draw and again after a context change, when the old names are simply
  // overwritten. The vertex array remembers the attribute layout and the index buffer, so this is
  // set up once per context.
  if (generation != GL::ContextGeneration() || vao == 0) {
    generation = GL::ContextGeneration();
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glGenBuffers(1, &ibo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(offsetof(UiVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(offsetof(UiVertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(offsetof(UiVertex, color)));
  }
  // The vertex array is bound first because the index buffer binding is part of its state.
  glBindVertexArray(vao);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.Vertices().size() * sizeof(UiVertex)),
               mesh.Vertices().data(), GL_STREAM_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.Indices().size() * sizeof(uint32_t)),
               mesh.Indices().data(), GL_STREAM_DRAW);

  glViewport(0, 0, width, height);
  // Interface triangles overlap in painter's order, so depth plays no part, and culling is off so
  // that winding does not matter.
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  // Alpha has its own factors so that an opaque target stays opaque: half-transparent over 1 gives
  // 0.5 + 1 * 0.5 = 1, where the colour factors would give 0.25 + 0.5 = 0.75.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  shader->Set("uScreen", glm::vec2(static_cast<float>(width), static_cast<float>(height)));
  shader->Set("uTexture", 0);

  // Starts at null so that the first command drawn always binds its texture; later ones bind only
  // on a change.
  Texture* bound = nullptr;
  for (const UiDrawCommand& command : mesh.Commands()) {
    if (command.indexCount == 0) continue;
    Texture* texture = command.texture ? command.texture : Texture::White().get();
    if (texture != bound) {
      texture->Bind(0);
      bound = texture;
    }
    if (command.clip) {
      glEnable(GL_SCISSOR_TEST);
      // Scissor coordinates start at the bottom left like the mesh's, so y needs no flip. The
      // casts truncate, and adding 0.999 rounds sizes up: 100.2 becomes 101, while 100 stays 100.
      glScissor(static_cast<GLint>(command.clipRect.x), static_cast<GLint>(command.clipRect.y),
                static_cast<GLsizei>(command.clipRect.z + 0.999f), static_cast<GLsizei>(command.clipRect.w + 0.999f));
    } else {
      glDisable(GL_SCISSOR_TEST);
    }
    // With an index buffer bound, the last argument is a byte offset: firstIndex 6 starts at byte
    // 24.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(command.indexCount), GL_UNSIGNED_INT,
                   reinterpret_cast<void*>(static_cast<uintptr_t>(command.firstIndex) * sizeof(uint32_t)));
    ++lastDrawCalls;
  }
  // The scissor test would also limit later clears and draws, and a vertex array left bound would
  // pick up the next index buffer binding.
  glDisable(GL_SCISSOR_TEST);
  glBindVertexArray(0);
  counts.CountDrawCalls(lastDrawCalls, static_cast<int>(mesh.TriangleCount()));
}

}  // namespace Engine::UI
