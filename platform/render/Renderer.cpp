/*
 * Draws a frame from the drawables registered with a runtime's renderer. RenderFrame goes in a
 * fixed order: clear, background, instanced meshes, blended world drawables from far to near, then
 * overlays by order. Custom drawables call back into the billboard and strip helpers, which rely
 * on the depth state RenderFrame has set. Scene lists and statistics belong to one renderer, while
 * shaders and buffers are shared by the process and rebuilt when the GL context changes. Drawables
 * are held as plain pointers, so registration keeps a link both ways that either side clears when
 * it is destroyed.
 */
#include "platform/render/Renderer.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/render/BuiltinShaders.h"
#include "platform/render/GL.h"
#include "platform/render/MeshFactory.h"
#include "platform/render/ShaderProgram.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"

namespace Engine {

// ---- Camera -----------------------------------------------------------------------------------

glm::mat4 CameraParams::View() const { return glm::inverse(cameraToWorld); }

glm::mat4 CameraParams::Projection(float aspect) const {
  // A zero or negative aspect would give a degenerate matrix, so it counts as square.
  if (aspect <= 0.0f) aspect = 1.0f;
  if (orthographic) {
    // The size is half the visible height: size 5 at aspect 2 shows y from -5 to 5 and x from -10
    // to 10.
    const float h = orthographicSize, w = orthographicSize * aspect;
    return glm::ortho(-w, w, -h, h, nearClip, farClip);
  }
  return glm::perspective(glm::radians(fieldOfView), aspect, nearClip, farClip);
}

MeshDrawable::~MeshDrawable() {
  // The pointer is set only while registered, and a renderer that dies first clears it, so this
  // does not reach a destroyed renderer.
  if (registry) registry->Unregister(this);
}
CustomDrawable::~CustomDrawable() {
  if (registry) registry->Unregister(this);
}

namespace {

// Uploaded to the GPU as it stands: DrawBatch reads the matrix as attributes 3 to 6 and the colour
// as 7. A change of layout must be matched there and in the lit vertex shader.
struct InstanceData {
  glm::mat4 model;
  glm::vec4 color;
};

struct OverlayPass {
  OverlayPassHandle handle;
  int order;
  std::function<void(const FrameInfo&)> draw;
};

// The generation records which context these objects were made in; EnsureGpu compares it before
// they are used.
struct GpuState {
  unsigned generation = 0;
  GLuint instanceBuffer = 0;
  GLuint billboardBuffer = 0;
  GLuint stripVao = 0, stripBuffer = 0;
  GLuint emptyVao = 0;
  std::unique_ptr<ShaderProgram> lit, background, billboard, strip;
  std::shared_ptr<Mesh> quad;
};

// The drawable lists do not own their entries. A drawable's registryIndex is its slot in its list,
// so reordering a list means updating the indices too.
struct SceneState {
  std::vector<MeshDrawable*> meshes;
  std::vector<CustomDrawable*> customs;
  std::vector<OverlayPass> overlays;
  OverlayPassHandle nextHandle = 1;
  std::shared_ptr<Texture> background;
  glm::vec4 backgroundTint{1.0f};
  RenderStats stats;
  FrameInfo frame;
  LightParams light;
  // Scratch, kept to avoid per-frame allocation.
  std::vector<InstanceData> instances;
  std::vector<const MeshDrawable*> visible;
};

// Process-wide: the GL objects live in the one GL context of the process (GL.h), which every
// runtime's renderer draws into; ContextGeneration tells when they must be made again.
GpuState& Gpu() {
  static GpuState gpu;
  return gpu;
}

// Returns false without a context, which lets callers skip drawing. Otherwise it builds the shared
// objects on first use or after a context change.
bool EnsureGpu() {
  if (!GL::HasContext()) return false;
  GpuState& g = Gpu();
  if (g.generation == GL::ContextGeneration() && g.lit) return true;
  // Buffer and vertex array names from an earlier context mean nothing in the new one, so they are
  // forgotten rather than deleted.
  g = GpuState{};
  g.generation = GL::ContextGeneration();
  GLuint buffers[3];
  glGenBuffers(3, buffers);
  g.instanceBuffer = buffers[0];
  g.billboardBuffer = buffers[1];
  g.stripBuffer = buffers[2];
  glGenVertexArrays(1, &g.stripVao);
  glGenVertexArrays(1, &g.emptyVao);
  g.lit = std::make_unique<ShaderProgram>("Lit", BuiltinShaders::LIT_VERTEX, BuiltinShaders::LIT_FRAGMENT);
  g.background = std::make_unique<ShaderProgram>("Background", BuiltinShaders::BACKGROUND_VERTEX,
                                                 BuiltinShaders::BACKGROUND_FRAGMENT);
  g.billboard = std::make_unique<ShaderProgram>("Billboard", BuiltinShaders::BILLBOARD_VERTEX,
                                                BuiltinShaders::BILLBOARD_FRAGMENT);
  g.strip = std::make_unique<ShaderProgram>("Strip", BuiltinShaders::STRIP_VERTEX, BuiltinShaders::STRIP_FRAGMENT);
  g.quad = MeshFactory::Quad();
  return true;
}

void SetBlend(BlendMode blend) {
  switch (blend) {
    case BlendMode::Opaque: glDisable(GL_BLEND); break;
    case BlendMode::Alpha:
      glEnable(GL_BLEND);
      // Alpha has its own factors so that blending over an opaque target leaves it opaque: source
      // alpha 0.5 over 1 gives 0.5 + 0.5 = 1, where the colour factors would give 0.25 + 0.5 =
      // 0.75.
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      break;
    case BlendMode::Additive:
      glEnable(GL_BLEND);
      // Adds light to the colour and leaves the target's alpha as it was.
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
      break;
  }
}

bool IsOverlay(const CustomDrawable* d) { return d->sortingLayerName == SORTING_LAYER_UI; }

void DrawBackground(SceneState& s) {
  if (!s.background) return;
  ShaderProgram& p = *Gpu().background;
  if (!p.Use()) return;
  // Without depth test or depth writes the background covers the cleared frame, yet hides nothing
  // drawn after it.
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  SetBlend(s.backgroundTint.a < 1.0f ? BlendMode::Alpha : BlendMode::Opaque);
  s.background->Bind(0);
  p.Set("uTexture", 0);
  p.Set("uTextureSize", glm::vec2(float(s.background->Width()), float(s.background->Height())));
  p.Set("uTint", s.backgroundTint);
  // The six vertices have no attributes; the shader has to make them from the vertex index. An
  // empty vertex array is bound because core profile GL refuses to draw without one.
  glBindVertexArray(Gpu().emptyVao);
  glDrawArrays(GL_TRIANGLES, 0, 6);
  ++s.stats.drawCalls;
  s.stats.triangles += 2;
}

// Draws one run of instances that share mesh and material.
void DrawBatch(SceneState& s, const MeshDrawable& first, size_t offset, size_t count) {
  // Expects DrawMeshes to have put the lit program in use, set its per-frame uniforms and uploaded
  // the instances. Only what depends on the material is set here.
  Mesh& mesh = *first.mesh;
  const Material& mat = *first.material;
  if (mesh.IndexCount() == 0 || !mesh.Bind()) return;
  ShaderProgram& p = *Gpu().lit;
  Texture* tex = mat.texture ? mat.texture.get() : Texture::White().get();
  tex->Bind(0);
  p.Set("uEmission", mat.emission);
  p.Set("uUnlit", mat.shading == ShadingModel::Unlit ? 1.0f : 0.0f);
  p.Set("uRim", mat.rimStrength);
  p.Set("uSpecular", mat.specularStrength);
  p.Set("uSpecularPower", mat.specularPower);
  SetBlend(mat.blend);
  // Blended surfaces test depth but do not write it, so they do not block other blended surfaces
  // drawn later behind them.
  glDepthMask(mat.blend == BlendMode::Opaque ? GL_TRUE : GL_FALSE);
  if (mat.doubleSided) glDisable(GL_CULL_FACE);
  else glEnable(GL_CULL_FACE);

  glBindBuffer(GL_ARRAY_BUFFER, Gpu().instanceBuffer);
  // The run is chosen by shifting the attribute pointers into the shared buffer. With 80 bytes per
  // instance, offset 3 starts the matrices at byte 240 and the colours at 304.
  const size_t base = offset * sizeof(InstanceData);
  // A mat4 attribute takes four vec4 slots, one per column. A divisor of 1 moves on once per
  // instance instead of once per vertex.
  for (int c = 0; c < 4; ++c) {
    glEnableVertexAttribArray(GLuint(3 + c));
    glVertexAttribPointer(GLuint(3 + c), 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                          reinterpret_cast<void*>(base + sizeof(glm::vec4) * size_t(c)));
    glVertexAttribDivisor(GLuint(3 + c), 1);
  }
  glEnableVertexAttribArray(7);
  glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                        reinterpret_cast<void*>(base + offsetof(InstanceData, color)));
  glVertexAttribDivisor(7, 1);
  glDrawElementsInstanced(GL_TRIANGLES, mesh.IndexCount(), GL_UNSIGNED_INT, nullptr, GLsizei(count));
  ++s.stats.drawCalls;
  ++s.stats.batches;
  s.stats.instances += int(count);
  s.stats.triangles += mesh.TriangleCount() * int(count);
}

// Filters the registered meshes, sorts them into runs that share material and mesh, uploads the
// instance data in one go and issues one draw per run.
void DrawMeshes(SceneState& s, const CameraParams& camera, const glm::vec3& eye) {
  s.visible.clear();
  for (const MeshDrawable* d : s.meshes) {
    if (!d->visible || !d->mesh || !d->material) continue;
    const int layer = d->RenderLayer();
    // The range is checked before the shift, because shifting a 32-bit value by a negative amount
    // or by 32 or more is undefined.
    if (layer < 0 || layer > 31 || !(camera.cullingMask & (1u << layer))) continue;
    s.visible.push_back(d);
  }
  if (s.visible.empty()) return;
  // Opaque first, then by material and mesh so each run is one instanced draw.
  std::stable_sort(s.visible.begin(), s.visible.end(), [](const MeshDrawable* a, const MeshDrawable* b) {
    const bool ta = a->material->blend != BlendMode::Opaque, tb = b->material->blend != BlendMode::Opaque;
    if (ta != tb) return tb;
    // Comparing addresses gives no meaningful order, only one that puts equal materials side by
    // side. Blended meshes are therefore not sorted by distance.
    if (a->material.get() != b->material.get()) return a->material.get() < b->material.get();
    return a->mesh.get() < b->mesh.get();
  });
  // Entry i here belongs to entry i of the sorted list, so a run's start index is also its offset
  // in the instance buffer.
  s.instances.resize(s.visible.size());
  for (size_t i = 0; i < s.visible.size(); ++i) {
    const MeshDrawable* d = s.visible[i];
    glm::vec4 color = d->material->color;
    // A colour in the property block replaces the material's colour; the two are not multiplied.
    if (d->propertyBlock) color = d->propertyBlock->GetColor(PropertyBlock::COLOR, color);
    s.instances[i] = {d->WorldMatrix(), color};
  }
  glBindBuffer(GL_ARRAY_BUFFER, Gpu().instanceBuffer);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(s.instances.size() * sizeof(InstanceData)), s.instances.data(),
               GL_STREAM_DRAW);

  ShaderProgram& p = *Gpu().lit;
  if (!p.Use()) return;
  p.Set("uViewProjection", s.frame.viewProjection);
  p.Set("uTexture", 0);
  p.Set("uLightDirection", glm::normalize(s.light.direction));
  p.Set("uLightColor", s.light.color * s.light.intensity);
  p.Set("uAmbientSky", s.light.ambientSky);
  p.Set("uAmbientGround", s.light.ambientGround);
  p.Set("uCameraPosition", eye);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);

  size_t start = 0;
  // Runs one step past the end so the last run is drawn too. For materials A, A, B with one mesh,
  // it draws offset 0 count 2 at i = 2, then offset 2 count 1 at i = 3.
  for (size_t i = 1; i <= s.visible.size(); ++i) {
    if (i == s.visible.size() || s.visible[i]->material != s.visible[start]->material ||
        s.visible[i]->mesh != s.visible[start]->mesh) {
      DrawBatch(s, *s.visible[start], start, i - start);
      start = i;
    }
  }
  for (int a = 3; a <= 7; ++a) glVertexAttribDivisor(GLuint(a), 0);
  glBindVertexArray(0);
  // A blended batch may have left depth writes off.
  glDepthMask(GL_TRUE);
}

}  // namespace

// Deriving from SceneState lets the free functions above work on the state without naming this
// private type.
struct Renderer::State : SceneState {};

Renderer::Renderer(Runtime& /*runtime*/) : state(std::make_unique<State>()) {}

// Drawables that outlive the runtime (held elsewhere) forget it rather than point at it.
Renderer::~Renderer() {
  for (auto* d : state->meshes) {
    d->registry = nullptr;
    // An index of -1 marks the drawable as unregistered, so it can register with another renderer
    // later.
    d->registryIndex = -1;
  }
  for (auto* d : state->customs) {
    d->registry = nullptr;
    d->registryIndex = -1;
  }
}

Renderer& Renderer::Of(Runtime& runtime) { return runtime.Service<Renderer>(); }

// ---- Registration -----------------------------------------------------------------------------

void Renderer::Register(MeshDrawable* d) {
  // A drawable sits in one renderer at a time: a second call, even on another renderer, does
  // nothing until it is unregistered.
  if (!d || d->registryIndex >= 0) return;
  d->registry = this;
  d->registryIndex = int(state->meshes.size());
  state->meshes.push_back(d);
}

void Renderer::Unregister(MeshDrawable* d) {
  if (!d || d->registryIndex < 0 || d->registry != this) return;
  auto& list = state->meshes;
  const int i = d->registryIndex;
  // Removes in constant time by moving the last entry into the gap: taking A from A, B, C leaves
  // C, B with C's index now 0. If d is the last entry it is moved onto itself, which is why its
  // own index is reset only after this.
  list[size_t(i)] = list.back();
  list[size_t(i)]->registryIndex = i;
  list.pop_back();
  d->registryIndex = -1;
  d->registry = nullptr;
}

void Renderer::Register(CustomDrawable* d) {
  if (!d || d->registryIndex >= 0) return;
  d->registry = this;
  d->registryIndex = int(state->customs.size());
  state->customs.push_back(d);
}

void Renderer::Unregister(CustomDrawable* d) {
  if (!d || d->registryIndex < 0 || d->registry != this) return;
  auto& list = state->customs;
  const int i = d->registryIndex;
  // The same swap as for meshes. It changes list order, so drawables that tie on distance or
  // sorting order may change places after a removal.
  list[size_t(i)] = list.back();
  list[size_t(i)]->registryIndex = i;
  list.pop_back();
  d->registryIndex = -1;
  d->registry = nullptr;
}

int Renderer::RegisteredMeshCount() const { return int(state->meshes.size()); }

OverlayPassHandle Renderer::AddOverlayPass(int order, std::function<void(const FrameInfo&)> draw) {
  State& s = *state;
  const OverlayPassHandle h = s.nextHandle++;
  s.overlays.push_back({h, order, std::move(draw)});
  // The list stays sorted on insertion, which the merge in RenderFrame depends on. Being stable,
  // the sort keeps passes of equal order as they were added.
  std::stable_sort(s.overlays.begin(), s.overlays.end(), [](auto& a, auto& b) { return a.order < b.order; });
  return h;
}

void Renderer::RemoveOverlayPass(OverlayPassHandle handle) {
  auto& list = state->overlays;
  // An unknown handle matches nothing and leaves the list unchanged.
  list.erase(std::remove_if(list.begin(), list.end(), [&](auto& p) { return p.handle == handle; }), list.end());
}

void Renderer::SetBackground(std::shared_ptr<Texture> texture, glm::vec4 tint) {
  // A null texture turns the background off, leaving the clear colour.
  state->background = std::move(texture);
  state->backgroundTint = tint;
}

std::shared_ptr<Texture> Renderer::Background() const { return state->background; }

const RenderStats& Renderer::Stats() const { return state->stats; }
const FrameInfo& Renderer::CurrentFrame() const { return state->frame; }

void Renderer::CountDrawCalls(int calls, int triangles) {
  // For draws issued outside this class. RenderFrame resets the totals when it starts, so calls
  // counted before a frame are lost from it.
  state->stats.drawCalls += calls;
  state->stats.triangles += triangles;
}

// ---- Frame ------------------------------------------------------------------------------------

void Renderer::RenderFrame(const CameraParams& camera, const LightParams& light, int width, int height) {
  State& s = *state;
  // Reset before the early return, so a frame that could not be drawn reports zeros rather than
  // the previous numbers.
  s.stats = {};
  if (!EnsureGpu() || width <= 0 || height <= 0) return;
  s.light = light;
  FrameInfo& f = s.frame;
  f.width = width;
  f.height = height;
  f.view = camera.View();
  f.projection = camera.Projection(float(width) / float(height));
  f.viewProjection = f.projection * f.view;
  // The last column of the camera's matrix is its position; the first two are its right and up
  // axes, normalized so that a scaled camera object does not resize the billboards.
  f.cameraPosition = glm::vec3(camera.cameraToWorld[3]);
  f.cameraRight = glm::normalize(glm::vec3(camera.cameraToWorld[0]));
  f.cameraUp = glm::normalize(glm::vec3(camera.cameraToWorld[1]));

  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width, height);
  // glClear obeys the depth mask, so with writes off the old depth values would survive into this
  // frame.
  glDepthMask(GL_TRUE);
  glClearColor(camera.clearColor.r, camera.clearColor.g, camera.clearColor.b, camera.clearColor.a);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  DrawBackground(s);
  DrawMeshes(s, camera, f.cameraPosition);

  // World-space custom drawables, far to near so blending composes.
  std::vector<CustomDrawable*> world, overlay;
  for (CustomDrawable* d : s.customs) {
    if (!d->visible) continue;
    // Drawables on the UI sorting layer skip the camera's culling mask; the others need a layer
    // from 0 to 31 that is set in it.
    if (IsOverlay(d)) overlay.push_back(d);
    else if (const int layer = d->RenderLayer(); layer >= 0 && layer <= 31 && (camera.cullingMask & (1u << layer)))
      world.push_back(d);
  }
  const glm::vec3 eye = f.cameraPosition;
  std::stable_sort(world.begin(), world.end(), [&](CustomDrawable* a, CustomDrawable* b) {
    // Sorts whole drawables by one position, not the particles inside them: one at distance 12 is
    // drawn before one at 5.
    return glm::distance(a->SortPosition(), eye) > glm::distance(b->SortPosition(), eye);
  });
  // Set again here because the background turns the test off and DrawMeshes may return before
  // turning it on. Meshes still hide these drawables, but they do not hide one another by depth.
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  for (CustomDrawable* d : world) d->Draw(f);

  // Overlays: passes and UI-sorted drawables merged by order.
  std::stable_sort(overlay.begin(), overlay.end(),
                   [](CustomDrawable* a, CustomDrawable* b) { return a->sortingOrder < b->sortingOrder; });
  // Copy: a pass may add or remove passes while it draws.
  const std::vector<OverlayPass> passes = s.overlays;
  size_t pi = 0, di = 0;
  while (pi < passes.size() || di < overlay.size()) {
    // Merges two sorted lists, with a pass going first on a tie. Passes of order 0 and 10 with
    // drawables of order 0 and 5 run as pass 0, drawable 0, drawable 5, pass 10.
    const bool takePass = di >= overlay.size() || (pi < passes.size() && passes[pi].order <= overlay[di]->sortingOrder);
    // Repeated for each step, since the one before may have changed this state.
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    if (takePass) {
      if (passes[pi].draw) passes[pi].draw(f);
      ++pi;
    } else {
      overlay[di]->Draw(f);
      ++di;
    }
  }
  glBindVertexArray(0);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
}

// ---- Helpers for custom drawables -------------------------------------------------------------

void Renderer::DrawBillboards(const std::vector<BillboardInstance>& particles, Texture* texture, BlendMode blend,
                              const FrameInfo& frame) {
  if (particles.empty() || !EnsureGpu()) return;
  State& s = *state;
  ShaderProgram& p = *Gpu().billboard;
  if (!p.Use() || !Gpu().quad->Bind()) return;
  p.Set("uViewProjection", frame.viewProjection);
  p.Set("uCameraRight", frame.cameraRight);
  p.Set("uCameraUp", frame.cameraUp);
  p.Set("uTexture", 0);
  (texture ? texture : DefaultParticleTexture().get())->Bind(0);
  // Opaque is drawn as alpha, because the default dot has its shape only in the alpha channel and
  // would show as a full square.
  SetBlend(blend == BlendMode::Opaque ? BlendMode::Alpha : blend);
  glDisable(GL_CULL_FACE);
  glBindBuffer(GL_ARRAY_BUFFER, Gpu().billboardBuffer);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(particles.size() * sizeof(BillboardInstance)), particles.data(),
               GL_STREAM_DRAW);
  glEnableVertexAttribArray(3);
  // Reads four floats from the very start of BillboardInstance, so whatever comes first in that
  // struct must stay four packed floats.
  glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, sizeof(BillboardInstance), reinterpret_cast<void*>(0));
  glVertexAttribDivisor(3, 1);
  glEnableVertexAttribArray(4);
  glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, sizeof(BillboardInstance),
                        reinterpret_cast<void*>(offsetof(BillboardInstance, color)));
  glVertexAttribDivisor(4, 1);
  glEnableVertexAttribArray(5);
  glVertexAttribPointer(5, 1, GL_FLOAT, GL_FALSE, sizeof(BillboardInstance),
                        reinterpret_cast<void*>(offsetof(BillboardInstance, rotation)));
  glVertexAttribDivisor(5, 1);
  glDrawElementsInstanced(GL_TRIANGLES, Gpu().quad->IndexCount(), GL_UNSIGNED_INT, nullptr, GLsizei(particles.size()));
  // Slots 3 to 5 are also the ones DrawBatch uses for matrix columns, so they are switched off and
  // returned to per-vertex stepping.
  for (int a = 3; a <= 5; ++a) {
    glVertexAttribDivisor(GLuint(a), 0);
    glDisableVertexAttribArray(GLuint(a));
  }
  glBindVertexArray(0);
  ++s.stats.drawCalls;
  s.stats.instances += int(particles.size());
  s.stats.triangles += 2 * int(particles.size());
}

void Renderer::DrawTriangleStrip(const std::vector<ColoredVertex>& vertices, Texture* texture, BlendMode blend,
                                 const FrameInfo& frame) {
  // Fewer than three vertices make no triangle.
  if (vertices.size() < 3 || !EnsureGpu()) return;
  State& s = *state;
  ShaderProgram& p = *Gpu().strip;
  if (!p.Use()) return;
  p.Set("uViewProjection", frame.viewProjection);
  p.Set("uTexture", 0);
  (texture ? texture : Texture::White().get())->Bind(0);
  SetBlend(blend == BlendMode::Opaque ? BlendMode::Alpha : blend);
  glDisable(GL_CULL_FACE);
  // Bound before the attribute calls, because the pointers and enabled slots are recorded in the
  // bound vertex array.
  glBindVertexArray(Gpu().stripVao);
  glBindBuffer(GL_ARRAY_BUFFER, Gpu().stripBuffer);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(ColoredVertex)), vertices.data(), GL_STREAM_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(ColoredVertex), reinterpret_cast<void*>(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(ColoredVertex),
                        reinterpret_cast<void*>(offsetof(ColoredVertex, color)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(ColoredVertex),
                        reinterpret_cast<void*>(offsetof(ColoredVertex, uv)));
  glDrawArrays(GL_TRIANGLE_STRIP, 0, GLsizei(vertices.size()));
  glBindVertexArray(0);
  ++s.stats.drawCalls;
  // After the first two vertices each further one adds a triangle, so 10 vertices count as 8.
  s.stats.triangles += int(vertices.size()) - 2;
}

std::shared_ptr<Texture> Renderer::DefaultParticleTexture() {
  // One for the process: fixed pixels that every runtime's particles may share.
  static std::shared_ptr<Texture> dot = [] {
    const int n = 64;
    auto t = std::make_shared<Texture>(n, n, TextureFilter::Bilinear, TextureWrap::Clamp);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        // Maps pixel centres to the range -1 to 1: x = 0 gives about -0.98 and x = 63 about 0.98,
        // which centres the dot exactly.
        const float dx = (float(x) + 0.5f) / float(n) * 2.0f - 1.0f, dy = (float(y) + 0.5f) / float(n) * 2.0f - 1.0f;
        const float r = std::sqrt(dx * dx + dy * dy);
        // Falls from nearly 1 in the middle to 0 at radius 1; the corners lie beyond that and are
        // clamped to 0.
        const float a = std::clamp(1.0f - r, 0.0f, 1.0f);
        // The power makes the fade a little steeper, so 0.5 becomes about 0.41. Colour stays white
        // even where alpha is 0, so bilinear filtering does not darken the rim.
        t->SetPixel(x, y, glm::vec4(1.0f, 1.0f, 1.0f, std::pow(a, 1.3f) * (a > 0.0f ? 1.0f : 0.0f)));
      }
    return t;
  }();
  return dot;
}

}  // namespace Engine
