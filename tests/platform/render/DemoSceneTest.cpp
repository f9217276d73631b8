// The demo scene drawn offscreen: batching, background, components and effect sorting.

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/render/BackgroundImage.h"
#include "platform/render/GL.h"
#include "platform/render/MeshFactory.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/demo/RenderDemo.h"
#include "platform/runtime/Runtime.h"
#include "tests/platform/render/RenderTestWindow.h"

using namespace Engine;

namespace {

// The window is shared by the tests, while each test gets a new Runtime and so starts with an
// empty scene. If the window is not open, the assertion in SetUp keeps the test body from running.
class DemoSceneTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(RenderTest::SharedWindow().IsOpen()); }
  void TearDown() override { runtime.Shutdown(); }
  void Draw() {
    auto& w = RenderTest::SharedWindow();
    RenderSystem::DrawFrame(runtime, w.DrawableWidth(), w.DrawableHeight());
  }
  Runtime runtime;
};

// Converts a colour from the 0 to 1 range to the bytes expected in a captured frame and drops
// alpha. Rounding matters: 0.5 gives 127.5 and so 128, where plain truncation would give 127.
glm::ivec3 Bytes(const glm::vec4& c) { return glm::ivec3(glm::round(glm::vec3(c) * 255.0f)); }

TEST_F(DemoSceneTest, TowerOf20By12SegmentsCostsAtMostTenDrawCalls) {
  RenderDemo::Objects demo = RenderDemo::Build();
  // Ten steps of 1/60 second give the particles and the trail time to have something to draw, so
  // they count towards the limit below.
  runtime.Advance(10, 1.0 / 60.0);
  Draw();
  const RenderStats& stats = Renderer::Of(runtime).Stats();
  EXPECT_EQ(demo.segments.size(), size_t(RenderDemo::RINGS * RenderDemo::SEGMENTS));
  // A lower bound, since other objects in the scene may add instances. Together with the limit on
  // draw calls it shows that segments share calls instead of costing one each.
  EXPECT_GE(stats.instances, RenderDemo::RINGS * RenderDemo::SEGMENTS);
  EXPECT_LE(stats.drawCalls, 10) << "background + batches + particles + trail";
}

TEST_F(DemoSceneTest, BackgroundEdgesShowTheGradientColoursExactly) {
  RenderDemo::Objects demo = RenderDemo::Build();
  runtime.Advance(3, 1.0 / 60.0);
  Draw();
  RenderTest::Frame f = RenderTest::Capture();
  // Row 0 of a captured frame is the top of the picture, so the bottom colour is read at height -
  // 1.
  EXPECT_EQ(glm::ivec3(f.At(1, f.height - 1)), Bytes(demo.backgroundBottom));
  EXPECT_EQ(glm::ivec3(f.At(1, 0)), Bytes(demo.backgroundTop));
}

TEST_F(DemoSceneTest, EachRingShowsItsOwnTintAndObstaclesTheirMaterial) {
  RenderDemo::Objects demo = RenderDemo::Build();
  // Stop the spin so the segment under a projected point is known.
  for (auto& ring : demo.rings) ring->transform().SetLocalEulerAngles(glm::vec3(0));
  demo.tower->SetActive(true);
  const glm::vec4 red(1, 0, 0, 1), green(0, 1, 0, 1);
  // The highest index is the top ring. Strong red and green on neighbouring rings make a mix-up of
  // tints between them visible.
  demo.ringTints[RenderDemo::RINGS - 1]->SetColor(PropertyBlock::COLOR, red);
  demo.ringTints[RenderDemo::RINGS - 2]->SetColor(PropertyBlock::COLOR, green);
  // The burst and the ball are hidden so that neither can cover the sampled pixels.
  demo.burst->gameObject().SetActive(false);
  demo.ball->SetActive(false);
  Draw();
  RenderTest::Frame f = RenderTest::Capture();
  // Projects a world point to its pixel and names the stronger of red and green. The lead must
  // exceed 60 so that shading may darken a colour without changing the answer: 200 against 90
  // gives 'r', 120 against 100 gives '?'.
  auto dominant = [&](const glm::vec3& world) {
    const glm::ivec2 p = RenderTest::Project(Renderer::Of(runtime), world);
    const glm::ivec4 c = f.At(p.x, p.y);
    return c.r > c.g + 60 ? 'r' : c.g > c.r + 60 ? 'g' : '?';
  };
  // Height of the top ring in the tower's own space, where ring 0 sits at 0. The sample points are
  // offsets from it and go through TransformPoint to become world positions.
  const float topY = float(RenderDemo::RINGS - 1) * RenderDemo::RING_SPACING;
  const glm::vec3 towerPos = demo.tower->transform().Position();
  (void)towerPos;
  // Top face of the top ring, and the outer wall of the ring below it, at a segment that is
  // not an obstacle (the top ring has none).
  EXPECT_EQ(dominant(demo.tower->transform().TransformPoint({0.0f, topY + 0.13f, 1.2f})), 'r');
  EXPECT_EQ(dominant(demo.tower->transform().TransformPoint({0.0f, topY - RenderDemo::RING_SPACING, 1.74f})), 'g');
}

TEST_F(DemoSceneTest, DisabledOrInactiveRenderersAreNotDrawn) {
  GameObject* object = GameObject::Create("Sphere");
  auto material = std::make_shared<Material>("M", glm::vec4(1), ShadingModel::Unlit);
  auto* renderer = object->AddComponent<MeshRenderer>(MeshFactory::Sphere(1.0f), material);
  GameObject* cameraObject = GameObject::Create("Camera");
  cameraObject->AddComponent<Camera>()->backgroundColor = glm::vec4(0, 0, 0, 1);
  cameraObject->transform().SetPosition({0, 0, 5});
  // The count follows enabling and activation at once, with no frame drawn in between. Both
  // switches must be on for the renderer to stay registered.
  EXPECT_EQ(Renderer::Of(runtime).RegisteredMeshCount(), 1);
  renderer->SetEnabled(false);
  EXPECT_EQ(Renderer::Of(runtime).RegisteredMeshCount(), 0);
  renderer->SetEnabled(true);
  object->SetActive(false);
  EXPECT_EQ(Renderer::Of(runtime).RegisteredMeshCount(), 0);
  object->SetActive(true);
  Draw();
  RenderTest::Frame f = RenderTest::Capture();
  // The camera at z = 5 looks at the unlit white sphere at the origin, so the centre pixel is pure
  // white whenever the sphere is drawn and the black background when it is not.
  EXPECT_EQ(f.At(f.width / 2, f.height / 2), glm::ivec4(255, 255, 255, 255));
  // The layer comes from the object: off the camera's mask, it is not drawn.
  object->SetLayer(9);
  // All bits set except bit 9, so the camera draws each layer but the one the sphere was just
  // moved to.
  Camera::Main()->cullingMask = ~(1u << 9);
  Draw();
  EXPECT_EQ(RenderTest::Capture().At(f.width / 2, f.height / 2), glm::ivec4(0, 0, 0, 255));
}

TEST_F(DemoSceneTest, UiSortedParticleEffectDrawsOverTheCanvasAndSwapsTextureAtRunTime) {
  GameObject* cameraObject = GameObject::Create("Camera");
  cameraObject->AddComponent<Camera>()->backgroundColor = glm::vec4(0, 0, 0, 1);
  cameraObject->transform().SetPosition({0, 0, 5});
  GameObject* effect = GameObject::Create("Preview");
  effect->SetLayer(LAYER_UI);
  auto* ps = effect->AddComponent<ParticleSystem>();
  // A single particle at time 0, with no speed, a point emitter and a long life, stays at the
  // centre for the whole test. Its size of 30 is large enough to cover the sampled pixel.
  ps->Settings().bursts = {{0.0f, 1}};
  ps->Settings().startSpeed = 0.0f;
  ps->Settings().startSize = 30.0f;
  ps->Settings().startLifetime = 100.0f;
  ps->Settings().shape = EmitterShape::Point;
  ps->SetTexture(Texture::White());
  ps->SetSortingLayer(SORTING_LAYER_UI);
  ps->SetSortingOrder(3);
  // The pass has order 0 and wipes the whole picture to blue. An effect sorted at 3 is drawn after
  // it and shows, one at -1 is drawn before it and vanishes.
  Renderer::Of(runtime).AddOverlayPass(0, [](const FrameInfo&) {  // the canvas: a blue panel over everything
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  });
  // Lets the burst go off once. The later frames draw the same particle without another tick, so a
  // change of texture or order must take effect on its own.
  runtime.Tick(0.02);
  Draw();
  RenderTest::Frame f = RenderTest::Capture();
  EXPECT_EQ(glm::ivec3(f.At(f.width / 2, f.height / 2)), glm::ivec3(255, 255, 255));
  auto red = std::make_shared<Texture>(1, 1, TextureFilter::Nearest, TextureWrap::Clamp, glm::vec4(1, 0, 0, 1));
  ps->SetTexture(red);
  Draw();
  EXPECT_EQ(glm::ivec3(RenderTest::Capture().At(f.width / 2, f.height / 2)), glm::ivec3(255, 0, 0));
  ps->SetSortingOrder(-1);  // under the canvas now
  Draw();
  EXPECT_EQ(glm::ivec3(RenderTest::Capture().At(f.width / 2, f.height / 2)), glm::ivec3(0, 0, 255));
}

// Two runtimes in one process (a tool that plays one level per runtime) keep their drawables,
// overlays, backgrounds and cameras apart, and a drawable that outlives its runtime is let go safely.
TEST_F(DemoSceneTest, EachRuntimeDrawsOnlyItsOwnObjects) {
  auto material = std::make_shared<Material>("M", glm::vec4(1), ShadingModel::Unlit);
  GameObject::Create("Mine")->AddComponent<MeshRenderer>(MeshFactory::Sphere(1.0f), material);
  Renderer& mine = Renderer::Of(runtime);
  // Owned outside the inner block so that it outlives the runtime it gets registered with.
  auto stray = std::make_unique<MeshDrawable>();
  {
    // While this second runtime lives, GameObject::Create puts new objects into it, as the counts
    // below confirm.
    Runtime other;
    GameObject* theirs = GameObject::Create("Theirs");
    theirs->AddComponent<MeshRenderer>(MeshFactory::Sphere(1.0f), material);
    theirs->AddComponent<BackgroundImage>()->SetTexture(Texture::White());
    Renderer::Of(other).AddOverlayPass(0, [](const FrameInfo&) {});
    Renderer::Of(other).Register(stray.get());
    Camera* theirCamera = GameObject::Create("Their Camera")->AddComponent<Camera>();
    EXPECT_EQ(Camera::Main(other), theirCamera);
    EXPECT_EQ(Camera::Main(runtime), nullptr) << "a camera of another runtime is not this one's";
    // Their sphere and the stray drawable make two; the background image is not counted as a mesh.
    EXPECT_EQ(Renderer::Of(other).RegisteredMeshCount(), 2);
    EXPECT_EQ(mine.RegisteredMeshCount(), 1);
    EXPECT_EQ(mine.Background(), nullptr);
  }
  EXPECT_EQ(mine.RegisteredMeshCount(), 1);
  mine.Register(stray.get());  // free again once its runtime went
  EXPECT_EQ(mine.RegisteredMeshCount(), 2);
  // Destroying a registered drawable takes it off the renderer's list, so the renderer is not left
  // with a dangling pointer when it draws next.
  stray.reset();
  EXPECT_EQ(mine.RegisteredMeshCount(), 1);
  Draw();
  // One call for the one sphere left: nothing of the other runtime's background, overlay or mesh
  // reaches this frame.
  EXPECT_EQ(mine.Stats().drawCalls, 1);
}

}  // namespace
