/*
 * Builds a showcase scene from engine objects and, in Run, drives it in a window or offscreen. Run
 * opens the window first, registers BuildScene with a Runtime, installs the RenderSystem for both
 * and ticks the runtime until the frame count is reached or the user quits. Two small components
 * supply the motion of the tower and the ball: Spin turns the tower's root in fixed steps, and
 * Bounce places the ball from game time. The runtime is shut down while the window is still open.
 */
#include "platform/render/demo/RenderDemo.h"

#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "platform/render/BackgroundImage.h"
#include "platform/render/Light.h"
#include "platform/render/MeshFactory.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Window.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/Time.h"

namespace Engine::RenderDemo {
namespace {

// Turns its object, and with it all child objects, about the y axis. At -50 degrees per second a
// full turn takes 360 / 50 = 7.2 seconds.
class Spin : public Component {
 public:
  float degreesPerSecond = -50.0f;
  void FixedUpdate() override { transform().Rotate(glm::vec3(0, degreesPerSecond * Time::FixedDeltaTime(), 0)); }
};

// Computes the height from the clock instead of adding up steps, so the hop cannot drift. Only y
// is written; x and z keep whatever was set. The period must not be zero, as it is a divisor.
class Bounce : public Component {
 public:
  float restY = 0.0f;
  float height = 0.55f;
  float period = 0.6f;
  void Update() override {
    // The remainder is taken in double, before narrowing to float, so the phase stays smooth when
    // game time has grown large.
    const float phase = float(std::fmod(Time::GameTime(), double(period))) / period;  // 0..1
    // A parabola that is 0 at both ends and 1 in the middle: phase 0.25 gives 4 * 0.25 * 0.75 =
    // 0.75, which puts the ball 0.4125 above restY.
    const float y = 4.0f * phase * (1.0f - phase);                                     // a hop
    glm::vec3 p = transform().LocalPosition();
    p.y = restY + height * y;
    transform().SetLocalPosition(p);
  }
};

// Hue is given in turns, not degrees, and fract wraps it, so values above 1 are fine. For h = 0
// the three channels of p come out as 3, 1, 1; subtracting 1 and clamping leaves 1, 0, 0, pure
// red. Then s blends from white towards that hue and v scales the result; alpha is 1.
glm::vec4 Hsv(float h, float s, float v) {
  const glm::vec3 k = glm::vec3(1.0f, 2.0f / 3.0f, 1.0f / 3.0f);
  const glm::vec3 p = glm::abs(glm::fract(glm::vec3(h) + k) * 6.0f - glm::vec3(3.0f));
  return glm::vec4(v * glm::mix(glm::vec3(1.0f), glm::clamp(p - glm::vec3(1.0f), 0.0f, 1.0f), s), 1.0f);
}

}  // namespace

Objects Build() {
  Objects o;
  // Ring 0 sits at y = 0, so the top ring is at 19 * 0.5 = 9.5. The camera, pillar, ball and burst
  // are all placed relative to this.
  const float topY = float(RINGS - 1) * RING_SPACING;

  // Background: warm coral at the bottom to deep violet at the top, as a 1 x 9 gradient.
  o.backgroundBottom = glm::vec4(1.00f, 0.62f, 0.47f, 1.0f);
  o.backgroundTop = glm::vec4(0.36f, 0.27f, 0.68f, 1.0f);
  auto gradient = std::make_shared<Texture>(1, 9, TextureFilter::Bilinear, TextureWrap::Clamp);
  // Dividing by 8, not 9, makes the last of the nine texels exactly the top colour; k = 4 is the
  // even mix.
  for (int k = 0; k <= 8; ++k) gradient->SetPixel(0, k, glm::mix(o.backgroundBottom, o.backgroundTop, float(k) / 8.0f));
  GameObject* background = GameObject::Create("Background");
  background->AddComponent<BackgroundImage>()->SetTexture(gradient);

  // Camera above the ball, looking down the tower at a slant.
  GameObject* cameraObject = GameObject::Create("Main Camera");
  cameraObject->SetTag(Camera::MAIN_CAMERA_TAG);
  o.camera = cameraObject->AddComponent<Camera>();
  o.camera->fieldOfView = 60.0f;
  o.camera->backgroundColor = o.backgroundBottom;
  cameraObject->transform().SetPosition(glm::vec3(0.0f, topY + 3.4f, 9.0f));
  cameraObject->transform().SetLocalEulerAngles(glm::vec3(-30.0f, 0.0f, 0.0f));

  GameObject* sun = GameObject::Create("Directional Light");
  Light* light = sun->AddComponent<Light>();
  light->intensity = 1.0f;
  sun->transform().SetLocalEulerAngles(glm::vec3(-50.0f, -35.0f, 0.0f));

  // Shared assets: one segment mesh, one material per kind.
  MeshFactory::RingSegmentShape shape;
  shape.innerRadius = 0.5f;
  shape.outerRadius = 1.75f;
  shape.height = 0.26f;
  // The segment is centred on its own zero angle, from -15 to 15 degrees, so rotating copies in
  // steps of 30 makes them meet edge to edge.
  shape.startAngle = -15.0f;
  shape.sweepAngle = 30.0f;
  shape.tessellation = 6;
  auto segmentMesh = MeshFactory::RingSegment(shape);
  auto platform = std::make_shared<Material>("Platform", glm::vec4(1.0f));
  auto obstacle = std::make_shared<Material>("Obstacle", glm::vec4(0.16f, 0.12f, 0.20f, 1.0f));
  obstacle->specularStrength = 0.6f;
  obstacle->specularPower = 48.0f;
  obstacle->rimStrength = 0.2f;

  o.tower = GameObject::Create("Tower");
  // Spin sits on the root, so one component turns the pillar and all rings. The ball and the burst
  // are not parented to the tower and stay in front of the camera.
  o.tower->AddComponent<Spin>();
  GameObject* pillar = GameObject::Create("Pillar");
  pillar->transform().SetParent(&o.tower->transform(), false);
  pillar->transform().SetLocalPosition(glm::vec3(0.0f, topY * 0.5f - 1.2f, 0.0f));
  auto pillarMaterial = std::make_shared<Material>("Pillar", glm::vec4(0.98f, 0.93f, 0.86f, 1.0f));
  pillar->AddComponent<MeshRenderer>(MeshFactory::Cylinder(0.5f, topY + 3.0f, 32), pillarMaterial);

  for (int r = 0; r < RINGS; ++r) {
    GameObject* ring = GameObject::Create("Ring" + std::to_string(r));
    ring->transform().SetParent(&o.tower->transform(), false);
    ring->transform().SetLocalPosition(glm::vec3(0.0f, float(r) * RING_SPACING, 0.0f));
    // Each ring turns a little further: the obstacle gaps spiral down the tower.
    ring->transform().SetLocalEulerAngles(glm::vec3(0.0f, float(r) * 17.0f, 0.0f));
    // One block serves all platform segments of a ring. The hue runs from 0.90 at r = 19 to 0.90 +
    // 0.16 = 1.06 at r = 0, which Hsv wraps to 0.06.
    auto tint = std::make_shared<PropertyBlock>();
    // Hues walk from pink at the top to amber at the bottom.
    tint->SetColor(PropertyBlock::COLOR, Hsv(0.90f + 0.16f * float(RINGS - 1 - r) / float(RINGS - 1), 0.70f, 0.98f));
    o.rings.push_back(ring);
    o.ringTints.push_back(tint);
    for (int s = 0; s < SEGMENTS; ++s) {
      GameObject* segment = GameObject::Create("Segment" + std::to_string(s));
      segment->transform().SetParent(&ring->transform(), false);
      segment->transform().SetLocalEulerAngles(glm::vec3(0.0f, -30.0f * float(s), 0.0f));
      // Each ring below the top has an obstacle at r * 5 modulo 12, and every third ring from ring
      // 1 has a second one directly opposite. Ring 3 gets only segment 3, ring 4 gets segments 8
      // and 2. The top ring has none, because the ball bounces there.
      const bool isObstacle = (s == (r * 5) % SEGMENTS || (r % 3 == 1 && s == (r * 5 + 6) % SEGMENTS)) && r < RINGS - 1;
      auto* renderer = segment->AddComponent<MeshRenderer>(segmentMesh, isObstacle ? obstacle : platform);
      if (!isObstacle) renderer->SetPropertyBlock(tint);
      segment->SetTag(isObstacle ? "Obstacle" : "Untagged");
      // Obstacles are stored too, so segment s of ring r is always at r * SEGMENTS + s: ring 3,
      // segment 4 is entry 40.
      o.segments.push_back(renderer);
    }
  }

  // The ball: off the axis, over the segments, nearest the camera.
  o.ball = GameObject::Create("Ball");
  // Half a segment's height plus the ball's 0.26 radius: 9.5 + 0.13 + 0.26 = 9.89.
  const float restY = topY + shape.height * 0.5f + 0.26f;
  o.ball->transform().SetPosition(glm::vec3(0.0f, restY, 1.2f));
  auto ballMaterial = std::make_shared<Material>("Ball", glm::vec4(1.0f, 0.86f, 0.20f, 1.0f));
  ballMaterial->specularStrength = 0.7f;
  ballMaterial->specularPower = 40.0f;
  o.ball->AddComponent<MeshRenderer>(MeshFactory::Sphere(0.26f, 32, 20), ballMaterial);
  auto* bounce = o.ball->AddComponent<Bounce>();
  // Without this Bounce would keep its default of 0 and pull the ball down to the lowest ring on
  // its first Update.
  bounce->restY = restY;
  o.trail = o.ball->AddComponent<TrailRenderer>();
  o.trail->Settings().time = 0.25f;
  o.trail->Settings().widthMultiplier = 0.34f;
  o.trail->SetColorGradient(Gradient({{{1.0f, 0.95f, 0.55f}, 0.0f}, {{1.0f, 0.55f, 0.35f}, 1.0f}}, {{0.8f, 0.0f}, {0.0f, 1.0f}}));

  // A looping smash burst just above the top ring: a parent burst with a child spark ring.
  GameObject* burstObject = GameObject::Create("SmashBurst");
  burstObject->transform().SetPosition(glm::vec3(0.0f, topY + 0.3f, 1.2f));
  o.burst = burstObject->AddComponent<ParticleSystem>();
  ParticleSettings& b = o.burst->Settings();
  b.duration = 1.2f;
  b.looping = true;
  b.bursts = {{0.0f, 36}};
  // The longest lifetime, 0.9, is below the 1.2 duration, so one burst has faded before the loop
  // starts the next.
  b.startLifetime = {0.5f, 0.9f};
  b.startSpeed = {2.0f, 4.2f};
  b.startSize = {0.16f, 0.32f};
  b.gravityModifier = 0.6f;
  b.drag = 1.5f;
  b.shape = EmitterShape::Sphere;
  b.shapeRadius = 0.15f;
  b.blend = BlendMode::Alpha;
  b.sizeOverLifetimeEnabled = true;
  // Curve keys are written time first, while the Gradient keys below are written value first.
  b.sizeOverLifetime = Curve({{0.0f, 1.0f}, {0.7f, 0.8f}, {1.0f, 0.0f}});
  o.burst->SetColorOverLifetime(Gradient({{{1.0f, 1.0f, 0.85f}, 0.0f}, {{1.0f, 0.45f, 0.65f}, 0.6f}, {{0.6f, 0.4f, 1.0f}, 1.0f}},
                                         {{1.0f, 0.0f}, {1.0f, 0.6f}, {0.0f, 1.0f}}));
  GameObject* sparks = GameObject::Create("Sparks");
  sparks->transform().SetParent(&burstObject->transform(), false);
  auto* sparkSystem = sparks->AddComponent<ParticleSystem>();
  ParticleSettings& sp = sparkSystem->Settings();
  // Copies the finished parent settings, so it must come after them and before the overrides.
  // Duration, looping, lifetime, drag and the size curve stay shared in value.
  sp = b;
  sp.bursts = {{0.0f, 24}};
  sp.shape = EmitterShape::Circle;
  sp.startSpeed = {3.5f, 5.0f};
  sp.startSize = {0.05f, 0.09f};
  sp.gravityModifier = 0.2f;
  sp.blend = BlendMode::Additive;
  sparkSystem->SetColorOverLifetime(Gradient::TwoColor({1.0f, 0.95f, 0.7f, 1.0f}, {1.0f, 0.6f, 0.3f, 0.0f}));
  return o;
}

void BuildScene(Scene&) { Build(); }

// The result is also 1 when a requested screenshot cannot be written.
int Run(const RunOptions& options) {
  Window window;
  WindowSettings settings;
  settings.title = "Ringfall render demo";
  settings.width = options.width;
  settings.height = options.height;
  settings.headless = options.headless;
  settings.vsync = !options.headless;
  if (!window.Open(settings)) return 1;
  int code = 0;
  {
    Runtime runtime;
    runtime.RegisterScene("RenderDemo", BuildScene);
    runtime.LoadSceneImmediately("RenderDemo");
    RenderSystem::Install(runtime, window, !options.headless);
    // An explicit count wins. Otherwise headless runs get 120 ticks, two seconds at 1/60, and 0
    // lets a visible window run until the user quits.
    const int frames = options.frames > 0 ? options.frames : (options.headless ? 120 : 0);
    for (int frame = 0; frames == 0 || frame < frames; ++frame) {
      // The flag carries the decision out of the event loop, since a break there would leave only
      // that loop. The frame in which the user quits is not ticked.
      bool quit = false;
      for (const WindowEvent& e : window.PollEvents())
        if (e.type == WindowEventType::Quit || (e.type == WindowEventType::KeyDown && e.key == Key::Escape)) quit = true;
      if (quit) break;
      // Offscreen runs use the manual clock so the picture is the same every run.
      runtime.Tick(1.0 / 60.0);
    }
    // Quitting early also leads here, so the picture is still written. The redraw happens without
    // another Tick, so the scene does not move on.
    if (!options.screenshotPath.empty()) {
      // The last frame is still in the back buffer only when not presented; draw it once more.
      RenderSystem::DrawFrame(runtime, window.DrawableWidth(), window.DrawableHeight());
      if (!window.Screenshot(options.screenshotPath)) code = 1;
      else Log::Info("[RenderDemo] screenshot written to " + options.screenshotPath);
    }
    runtime.Shutdown();
  }
  window.Close();
  return code;
}

}  // namespace Engine::RenderDemo
