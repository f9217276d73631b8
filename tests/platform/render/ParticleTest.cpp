// Particle systems and trails on the manual clock (no GL needed except where pixels are read).

#include <gtest/gtest.h>

#include "platform/render/ParticleSystem.h"
#include "platform/render/TrailRenderer.h"
#include "platform/runtime/Runtime.h"

using namespace Engine;

namespace {

// Fifty of these frames make one second, which is the basis for the times worked out below.
constexpr double FRAME = 0.02;

class ParticleTest : public ::testing::Test {
 protected:
  Runtime runtime;

  ParticleSystem* MakeSystem(const std::string& name, Transform* parent = nullptr) {
    GameObject* o = GameObject::Create(name);
    if (parent) o->transform().SetParent(parent, false);
    return o->AddComponent<ParticleSystem>();
  }
};

// The clock is walked past each birth and death in turn. The bursts start at 0 and 0.1 s and live
// 0.35 s, so they end at 0.35 and 0.45 s.
TEST_F(ParticleTest, BurstEmitsExactlyItsCountOncePerCycleAndDiesAfterTheLifetime) {
  ParticleSystem* ps = MakeSystem("Burst");
  ParticleSettings& s = ps->Settings();
  s.duration = 0.5f;
  s.bursts = {{0.0f, 12}, {0.1f, 5}};
  s.startLifetime = 0.35f;
  ps->Play();
  runtime.Tick(FRAME);
  EXPECT_EQ(ps->ParticleCount(), 12);
  runtime.Advance(5, FRAME);  // t = 0.12
  EXPECT_EQ(ps->ParticleCount(), 17);
  EXPECT_TRUE(ps->IsAlive());
  runtime.Advance(12, FRAME);  // t = 0.36: the first burst is gone
  EXPECT_EQ(ps->ParticleCount(), 5);
  runtime.Advance(5, FRAME);  // t = 0.46: the second burst is gone, emission over (not looping)
  // These frames take the clock to 0.52 s, past the 0.5 s duration, so emission has ended as well
  // as the particles.
  runtime.Advance(3, FRAME);
  EXPECT_EQ(ps->ParticleCount(), 0);
  EXPECT_FALSE(ps->IsEmitting());
  EXPECT_FALSE(ps->IsAlive());
}

TEST_F(ParticleTest, LoopingBurstsRepeatEveryCycleAndStopEndsEmissionButNotParticles) {
  ParticleSystem* ps = MakeSystem("Loop");
  ParticleSettings& s = ps->Settings();
  s.duration = 0.2f;
  s.looping = true;
  s.bursts = {{0.0f, 3}};
  s.startLifetime = 10.0f;
  ps->Play();
  runtime.Advance(50, FRAME);  // 1 s: cycles starting at 0, .2, .4, .6, .8 and 1.0
  // Six bursts of 3 make 18. The tolerance of one burst allows for rounding at exactly 1.0 s,
  // where the sixth cycle may or may not have begun.
  EXPECT_NEAR(ps->ParticleCount(), 18, 3);
  // The count is taken here because the check above accepts a range, while the comparison after
  // stopping has to be exact.
  const int before = ps->ParticleCount();
  ps->Stop();
  // The clock reaches 2 s, well inside the 10 s lifetime, so no particle can expire and hide a
  // wrong count.
  runtime.Advance(50, FRAME);
  EXPECT_EQ(ps->ParticleCount(), before) << "stopping lets living particles finish";
  EXPECT_TRUE(ps->IsAlive());
  ps->Clear();
  EXPECT_FALSE(ps->IsAlive());
}

TEST_F(ParticleTest, RatesOverTimeAndOverDistanceEmitTheirShare) {
  struct Case {
    float overTime, overDistance, moveEachFrame;
    int expected;
  };
  // Over one second, 25 per second gives 25. Moving 50 * 0.05 = 2.5 units at 4 per unit gives 10.
  // The last case adds both kinds: 10 from time plus 5 units * 2 from distance.
  for (const Case& c : {Case{25.0f, 0.0f, 0.0f, 25}, Case{0.0f, 4.0f, 0.05f, 10}, Case{10.0f, 2.0f, 0.1f, 20}}) {
    ParticleSystem* ps = MakeSystem("Rate");
    ParticleSettings& s = ps->Settings();
    s.duration = 5.0f;
    // The lifetime outlasts the run, so the living count equals the number emitted.
    s.startLifetime = 100.0f;
    s.rateOverTime = c.overTime;
    s.rateOverDistance = c.overDistance;
    ps->Play();
    for (int i = 0; i < 50; ++i) {  // one second
      // The move comes before the tick, so that frame's update already sees the distance
      // travelled.
      ps->transform().Translate(glm::vec3(c.moveEachFrame, 0, 0), Space::World);
      runtime.Tick(FRAME);
    }
    EXPECT_NEAR(ps->ParticleCount(), c.expected, 1) << "rate " << c.overTime << "/s, " << c.overDistance << "/unit";
  }
}

TEST_F(ParticleTest, IsAliveCountsChildSystemsUnlessAskedNotTo) {
  ParticleSystem* parent = MakeSystem("Effect");
  ParticleSystem* child = MakeSystem("Smoke", &parent->transform());
  parent->Settings().bursts = {{0.0f, 4}};
  parent->Settings().startLifetime = 0.1f;
  parent->Settings().duration = 0.1f;
  child->Settings().bursts = {{0.0f, 4}};
  child->Settings().startLifetime = 0.5f;
  child->Settings().duration = 0.1f;
  parent->Play();  // plays the child too
  runtime.Advance(10, FRAME);  // 0.2 s: the parent's particles are gone, the child's live
  EXPECT_FALSE(parent->IsAlive(false));
  EXPECT_TRUE(parent->IsAlive());
  EXPECT_TRUE(child->IsAlive());
  // This brings the clock to 0.6 s, past the end of the child's 0.5 s particles.
  runtime.Advance(20, FRAME);
  EXPECT_FALSE(parent->IsAlive());
  // Stopping with children clears them when asked.
  parent->Play();
  // One tick gives both systems young particles again. Without the clearing flag in the next call
  // they would still be alive at the check.
  runtime.Tick(FRAME);
  parent->Stop(true, true);
  EXPECT_FALSE(parent->IsAlive());
}

TEST_F(ParticleTest, SimulationRunsOnGameTimeAndPausesWithTimeScaleZero) {
  ParticleSystem* ps = MakeSystem("Paused");
  ps->Settings().bursts = {{0.0f, 1}};
  ps->Settings().startLifetime = 0.1f;
  ps->Settings().duration = 0.05f;
  ps->Play();
  // The particle has to exist before time is frozen; it is then 0.02 s into its 0.1 s life.
  runtime.Tick(FRAME);
  runtime.SetTimeScale(0.0f);
  runtime.Advance(100, FRAME);
  EXPECT_TRUE(ps->IsAlive()) << "no game time passed";
  runtime.SetTimeScale(1.0f);
  // Five more frames bring game time to 0.12 s. The 100 frozen frames, 2 s of real frame time,
  // must not have counted.
  runtime.Advance(5, FRAME);
  EXPECT_FALSE(ps->IsAlive());
}

TEST_F(ParticleTest, PlayOnAwakeRestartsAPooledEffectEachTimeItIsEnabled) {
  ParticleSystem* ps = MakeSystem("Splash");
  ps->Settings().bursts = {{0.0f, 6}};
  ps->Settings().startLifetime = 1.0f;
  runtime.Tick(FRAME);
  // Play is never called here: the system starts by itself, and still uses the settings filled in
  // after the component was added.
  EXPECT_EQ(ps->ParticleCount(), 6);
  ps->gameObject().SetActive(false);
  ps->gameObject().SetActive(true);
  runtime.Tick(FRAME);
  // The first six particles live 1 s and only two frames have passed, so a restart that kept them
  // would show 12.
  EXPECT_EQ(ps->ParticleCount(), 6) << "re-enabled: cleared and burst again";
}

TEST_F(ParticleTest, SameSeedGivesTheSameEffect) {
  // The seed is set before Play so that it governs the burst. Simulate then moves the system by
  // 0.3 s without ticking the runtime, and the positions are copied out for comparison.
  auto run = [&](uint64_t seed) {
    ParticleSystem* ps = MakeSystem("Seeded");
    ps->SetRandomSeed(seed);
    ps->Settings().bursts = {{0.0f, 20}};
    ps->Settings().startSpeed = {1.0f, 5.0f};
    ps->Settings().startLifetime = 5.0f;
    ps->Play();
    ps->Simulate(0.3f);
    std::vector<glm::vec3> out;
    for (const Particle& p : ps->Simulation().Particles()) out.push_back(p.position);
    return out;
  };
  const auto a = run(42), b = run(42), c = run(43);
  // Two empty lists would also compare equal, so the count is settled first.
  ASSERT_EQ(a.size(), 20u);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

TEST_F(ParticleTest, ColourAndSizeFollowTheirCurvesAndGradientIsSettableAtRunTime) {
  ParticleSystem* ps = MakeSystem("Colour");
  ParticleSettings& s = ps->Settings();
  s.bursts = {{0.0f, 1}};
  s.startLifetime = 1.0f;
  s.startSize = 0.4f;
  s.startSpeed = 0.0f;
  // With a point emitter and no start speed, gravity is the only thing that moves the particle.
  s.shape = EmitterShape::Point;
  s.gravityModifier = 1.0f;
  s.sizeOverLifetimeEnabled = true;
  s.sizeOverLifetime = Curve::Linear(1.0f, 0.0f);
  ps->SetColorOverLifetime(Gradient({{{1, 0, 0}, 0.0f}, {{0, 0, 1}, 1.0f}}, {{1.0f, 0.0f}, {0.0f, 1.0f}}));
  ps->Play();
  // The zero-length step brings the burst into being at age 0, so the next step takes the particle
  // to exactly half of its life.
  ps->Simulate(0.0f);
  ps->Simulate(0.5f);
  const Particle& p = ps->Simulation().Particles().at(0);
  const glm::vec4 c = ps->Simulation().ColorOf(p);
  EXPECT_NEAR(c.r, 0.5f, 1e-4f);
  EXPECT_NEAR(c.b, 0.5f, 1e-4f);
  EXPECT_NEAR(c.a, 0.5f, 1e-4f);
  EXPECT_NEAR(ps->Simulation().SizeOf(p), 0.2f, 1e-4f);
  // The velocity becomes -9.81 * 0.5 = -4.905, and moving with it for 0.5 s gives -2.4525. Moving
  // before updating the velocity would give 0.
  EXPECT_NEAR(p.position.y, -9.81f * 0.5f * 0.5f, 1e-3f) << "gravity: one step of 0.5 s, velocity first";
  // A skin swaps the gradient while the effect runs.
  ps->SetColorOverLifetime(Gradient::Constant({0, 1, 0, 1}));
  // No simulation step lies between the swap and this read, so the colour is worked out from the
  // current gradient when asked for. That also keeps the reference p valid.
  EXPECT_EQ(ps->Simulation().ColorOf(p), glm::vec4(0, 1, 0, 1));
}

TEST_F(ParticleTest, TrailKeepsPointsForItsTimeAndTapersFromHeadToTail) {
  GameObject* ball = GameObject::Create("Ball");
  TrailRenderer* trail = ball->AddComponent<TrailRenderer>();
  trail->Settings().time = 0.2f;
  trail->Settings().minVertexDistance = 0.01f;
  trail->Settings().widthMultiplier = 0.5f;
  trail->Settings().widthCurve = Curve::Linear(1.0f, 0.0f);
  // A step of 0.1 exceeds the minimum vertex distance of 0.01, so movement is sufficient for a new
  // point in each frame.
  for (int i = 0; i < 30; ++i) {
    ball->transform().Translate(glm::vec3(0, -0.1f, 0), Space::World);
    runtime.Tick(FRAME);
  }
  // Points live 0.2 s: ten frames' worth (plus the one just dropped).
  EXPECT_NEAR(trail->PointCount(), 10, 1);
  // A bare path is given its times and positions directly, which makes the ages exact: 0.2, 0.1
  // and 0 s at the last update.
  TrailPath path;
  path.settings = trail->Settings();
  path.Update(0.0, {0, 0, 0});
  path.Update(0.1, {0, -1, 0});
  path.Update(0.2, {0, -2, 0});
  std::vector<ColoredVertex> strip;
  path.BuildStrip({0, 0, 10}, strip);
  // Three points give two vertices each, oldest first. Indices 0 and 1 are the tail, 4 and 5 the
  // head.
  ASSERT_EQ(strip.size(), 6u);
  EXPECT_NEAR(glm::distance(strip[4].position, strip[5].position), 0.5f, 1e-4f) << "full width at the head";
  // This point is 0.1 s old out of 0.2 s, so the curve gives 0.5 and the width is 0.5 * 0.5.
  EXPECT_NEAR(glm::distance(strip[2].position, strip[3].position), 0.25f, 1e-4f) << "half way down the trail";
  EXPECT_NEAR(strip[5].color.a, 1.0f, 1e-4f);
  EXPECT_NEAR(strip[0].color.a, 0.0f, 1e-4f) << "the oldest point fades out";
}

}  // namespace
