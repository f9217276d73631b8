#pragma once
// The frame renderer. Index:
//   1. Camera and light parameters (plain data; the Camera and Light components fill them)
//   2. What can be drawn: MeshDrawable (batched, instanced) and CustomDrawable (particles, trails)
//   3. Overlay passes (the UI canvas and anything sorted over it)
//   4. Renderer: registration, frame, stats, drawing helpers for custom drawables
//
// A frame is: clear to the camera's colour -> background image -> world pass (opaque mesh
// batches, then transparent batches and world-space custom drawables far to near) -> overlay
// entries in ascending order. An overlay entry is either a registered pass (the UI canvas is one
// at order 0) or a custom drawable whose sorting layer is "UI": it draws at its sorting order, so
// an effect with order 3 lands over the canvas. At equal order, passes draw before drawables.
//
// Mesh drawables that share a mesh and a material are drawn with ONE glDrawElementsInstanced,
// with the model matrix and the "_Color" of each (its PropertyBlock's, else the material's) as
// per-instance attributes: a 20-ring tower of 12 segments costs one call per segment material.
//
// Registration needs no GL context; drawing does. Everything belongs to the main thread.
// Each runtime has its own renderer (Renderer::Of(runtime)).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/PropertyBlock.h"
#include "platform/render/Texture.h"

namespace Engine {

class Runtime;
class Renderer;

// ---- 1. Camera and light ----------------------------------------------------------------------

struct CameraParams {
  bool orthographic = false;
  float fieldOfView = 60.0f;       // vertical, degrees
  float orthographicSize = 5.0f;   // half the view height in world units
  float nearClip = 0.3f;
  float farClip = 1000.0f;
  glm::vec4 clearColor{0.19f, 0.30f, 0.47f, 1.0f};
  uint32_t cullingMask = 0xFFFFFFFFu;  // bit n: draw layer n
  glm::mat4 cameraToWorld{1.0f};       // the camera looks down its local -z, y up

  glm::mat4 View() const;
  glm::mat4 Projection(float aspect) const;
};

struct LightParams {
  glm::vec3 direction = glm::normalize(glm::vec3(-0.35f, -0.8f, -0.5f));  // the way the light travels
  glm::vec3 color{1.0f, 0.97f, 0.92f};
  float intensity = 1.0f;
  glm::vec3 ambientSky{0.52f, 0.55f, 0.62f};
  glm::vec3 ambientGround{0.30f, 0.27f, 0.32f};
};

struct FrameInfo {
  int width = 0;   // drawable size in pixels
  int height = 0;
  glm::mat4 view{1.0f};
  glm::mat4 projection{1.0f};
  glm::mat4 viewProjection{1.0f};
  glm::vec3 cameraPosition{0.0f};
  glm::vec3 cameraRight{1, 0, 0};
  glm::vec3 cameraUp{0, 1, 0};
};

// ---- 2. Drawables -----------------------------------------------------------------------------

// The sorting layer that puts a drawable into the overlay passes.
inline constexpr const char* SORTING_LAYER_UI = "UI";
inline constexpr int LAYER_UI = 5;

class MeshDrawable {
 public:
  virtual ~MeshDrawable();
  std::shared_ptr<Mesh> mesh;
  std::shared_ptr<Material> material;
  // Shared, not copied: every renderer handed the same block shows its current values.
  std::shared_ptr<PropertyBlock> propertyBlock;
  int layer = 0;
  bool visible = true;
  glm::mat4 model{1.0f};
  virtual glm::mat4 WorldMatrix() const { return model; }
  virtual int RenderLayer() const { return layer; }

 private:
  friend class Renderer;
  Renderer* registry = nullptr;  // the renderer it is registered with
  int registryIndex = -1;
};

// Something that issues its own draw (one call): particle systems, trails.
class CustomDrawable {
 public:
  virtual ~CustomDrawable();
  int layer = 0;
  std::string sortingLayerName = "Default";
  int sortingOrder = 0;
  bool visible = true;
  virtual void Draw(const FrameInfo& frame) = 0;
  virtual int RenderLayer() const { return layer; }
  // For far-to-near ordering in the world pass.
  virtual glm::vec3 SortPosition() const { return glm::vec3(0.0f); }

 private:
  friend class Renderer;
  Renderer* registry = nullptr;  // the renderer it is registered with
  int registryIndex = -1;
};

// ---- 3. Overlay passes ------------------------------------------------------------------------

using OverlayPassHandle = int;  // 0 is never a valid handle

struct RenderStats {
  int drawCalls = 0;
  int instances = 0;   // mesh instances + particles drawn
  int triangles = 0;
  int batches = 0;     // instanced mesh draws
};

// Per-particle data for DrawBillboards.
struct BillboardInstance {
  glm::vec3 position;
  float size;
  glm::vec4 color;
  float rotation;  // radians, about the view axis
};

struct ColoredVertex {
  glm::vec3 position;
  glm::vec4 color;
  glm::vec2 uv;
};

// ---- 4. Renderer ------------------------------------------------------------------------------

// One per runtime (Renderer::Of(runtime)): the drawables, overlays and background of that
// runtime's scenes, so two runtimes in one process never draw each other's objects. The GL
// objects it draws with belong to the process-wide GL context and are shared.
class Renderer {
 public:
  explicit Renderer(Runtime& runtime);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  static Renderer& Of(Runtime& runtime);

  void Register(MeshDrawable* drawable);
  void Unregister(MeshDrawable* drawable);
  void Register(CustomDrawable* drawable);
  void Unregister(CustomDrawable* drawable);
  int RegisteredMeshCount() const;

  OverlayPassHandle AddOverlayPass(int order, std::function<void(const FrameInfo&)> draw);
  void RemoveOverlayPass(OverlayPassHandle handle);

  // The full-screen image behind the world (null: none). Drawn stretched over the screen,
  // sampled at texel centres: the bottom pixel row shows row 0, the top row the last row.
  void SetBackground(std::shared_ptr<Texture> texture, glm::vec4 tint = glm::vec4(1.0f));
  std::shared_ptr<Texture> Background() const;

  // Draws one frame into the current framebuffer. Needs a current GL context.
  void RenderFrame(const CameraParams& camera, const LightParams& light, int width, int height);
  const RenderStats& Stats() const;
  const FrameInfo& CurrentFrame() const;

  // For custom drawables and overlay passes (counted in Stats):
  void DrawBillboards(const std::vector<BillboardInstance>& particles, Texture* texture, BlendMode blend,
                      const FrameInfo& frame);
  void DrawTriangleStrip(const std::vector<ColoredVertex>& vertices, Texture* texture, BlendMode blend,
                         const FrameInfo& frame);
  // Other code that draws (the UI) reports its draw calls here so Stats() stays whole.
  void CountDrawCalls(int calls, int triangles = 0);

  // A soft round dot, the default particle texture.
  static std::shared_ptr<Texture> DefaultParticleTexture();

 private:
  struct State;
  std::unique_ptr<State> state;
};

}  // namespace Engine
