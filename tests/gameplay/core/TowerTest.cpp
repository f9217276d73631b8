// The tower of the real game scene: the initial spawn for long, exact and short levels, the
// placement, colour and pitch of each ring, the queue after a smash, and a ring's reuse and
// break-up.

#include <gtest/gtest.h>

#include <map>

#include "gameplay/LevelDatabase.h"
#include "platform/render/MeshRenderer.h"
#include "platform/runtime/GameObject.h"
#include "tests/gameplay/core/CoreSceneFixture.h"

using namespace CoreTest;

namespace {

// Read front to back, the queue gives the rings from the top of the tower down, so one comparison
// with Descending checks the order and finds gaps too.
std::vector<int> QueueIndices(const LevelController& tower) {
  std::vector<int> indices;
  indices.reserve(tower.platformsQueue.size());
  for (const Platforms* ring : tower.platformsQueue) indices.push_back(ring->platformIndex);
  return indices;
}

// Both ends are included: Descending(7, 0) holds eight values. With from below to it is empty.
std::vector<int> Descending(int from, int to) {
  std::vector<int> values;
  for (int i = from; i >= to; --i) values.push_back(i);
  return values;
}

// top and lowest are the ring indices at the front and back of the queue after loading.
// lastSpawned is what lastSpawnedPlatformIndex then holds, which is one below the lowest queued
// ring and so the next index to spawn: 30 rings queue 29 to 11, the field holds 10, and the first
// smash adds ring 10. At -1 no ring is left to add.
struct SpawnCase {
  int rings;
  int top, lowest, lastSpawned;
  int spawnedByFirstSmash;  // -1: none
};

// CoreScene is already a test fixture, so only the parameter interface is mixed in; TestWithParam
// would bring a second ::testing::Test base.
class Spawn : public CoreScene, public ::testing::WithParamInterface<SpawnCase> {};

// A smash takes one ring off the front and, while any are left to spawn, puts one on the back, so
// the count holds steady until the level runs out.
TEST_P(Spawn, InitialTowerAndFirstSmash) {
  const SpawnCase c = GetParam();
  Load(Database({Rings(c.rings)}));
  EXPECT_EQ(QueueIndices(*tower), Descending(c.top, c.lowest));
  EXPECT_EQ(tower->lastSpawnedPlatformIndex, c.lastSpawned);
  const int before = tower->PlatformsQueueCount();
  tower->DestructPlatform(tower->NextPlatform());
  // Zero has to pass this check, because index 0 is a real ring: in the 20-ring case the first
  // smash spawns the bottom one.
  if (c.spawnedByFirstSmash >= 0) {
    EXPECT_EQ(tower->PlatformsQueueCount(), before);
    EXPECT_EQ(tower->platformsQueue.back()->platformIndex, c.spawnedByFirstSmash);
  } else {
    EXPECT_EQ(tower->PlatformsQueueCount(), before - 1);
  }
}

// The start queues at most 19 rings here. 30 leaves several to spawn, 20 leaves exactly one, and 8
// fits whole.
INSTANTIATE_TEST_SUITE_P(Levels, Spawn,
                         ::testing::Values(SpawnCase{30, 29, 11, 10, 10}, SpawnCase{20, 19, 1, 0, 0},
                                           SpawnCase{8, 7, 0, -1, -1}));

using Tower = CoreScene;

// Ten rings fit into the initial spawn, so the loop over the queue sees the whole level without
// breaking anything.
TEST_F(Tower, RingsStandHalfAUnitApartTurnedFiveDegreesWithColourAndPitch) {
  Load(Database({Rings(10)}));
  const glm::vec4 red{1, 0, 0, 1}, blue{0, 0, 1, 1};
  ASSERT_EQ(tower->PlatformsQueueCount(), 10);
  for (Platforms* ring : tower->platformsQueue) {
    const int k = ring->platformIndex;
    EXPECT_NEAR(ring->transform().Position().y, 0.5f * static_cast<float>(k), 1e-5f);
    EXPECT_NEAR(ring->transform().LocalEulerAngles().y, std::fmod(5.0f * static_cast<float>(k), 360.0f), 1e-3f);
    EXPECT_EQ(ring->gameObject().Name(), std::to_string(k));
    // The divisor is the ring count, not the highest index. Ring 4 gets t = 0.4 and the colour
    // (0.4, 0, 0.6, 1).
    const float t = static_cast<float>(k) / 10.0f;
    EXPECT_FLOAT_EQ(ring->pitchValue, t);
    const glm::vec4 expected = blue + (red - blue) * t;
    const glm::vec4 tint = ring->platformRenderer[0]->GetPropertyBlock()->GetColor(Engine::PropertyBlock::COLOR);
    for (int channel = 0; channel < 4; ++channel) EXPECT_FLOAT_EQ(tint[channel], expected[channel]) << "ring " << k;
  }
  // The bottom ring is exactly endColor, the top one 90 % of the way to startColor.
  EXPECT_EQ(tower->platformsQueue.back()->platformIndex, 0);
  // An exact comparison works here because t is 0 for ring 0 and nothing is added to blue.
  EXPECT_EQ(tower->platformsQueue.back()->platformRenderer[3]->GetPropertyBlock()->GetColor("_Color"), blue);
  EXPECT_FLOAT_EQ(tower->platformsQueue.front()->pitchValue, 0.9f);
  // The pillar is sized to the level.
  EXPECT_EQ(tower->pillarTransform->transform().LocalScale(), glm::vec3(1.0f, 10.0f, 1.0f));
  EXPECT_EQ(tower->pillarTransform->transform().LocalPosition(), glm::vec3(0.0f, 9.0f, 0.0f));
}

// The turn is measured relative to the rotation after loading, so the starting angle does not
// matter. glm::angle has no sign, so the case checks the speed and not the direction.
TEST_F(Tower, SpinsSixtyDegreesPerSecondOnPhysicsSteps) {
  Load(Database({Rings(10)}));
  const glm::quat before = tower->platformsContainer->transform().LocalRotation();
  Steps(50);  // one second
  const glm::quat after = tower->platformsContainer->transform().LocalRotation();
  EXPECT_NEAR(glm::degrees(glm::angle(glm::inverse(before) * after)), 60.0f, 0.01f);
}

// Two smashes empty a two-ring level, as nothing is left to spawn. Callers of NextPlatform have to
// expect null from then on.
TEST_F(Tower, NextPlatformOfAnEmptyQueueIsNone) {
  Load(Database({Rings(2)}));
  tower->DestructPlatform(tower->NextPlatform());
  tower->DestructPlatform(tower->NextPlatform());
  EXPECT_EQ(tower->NextPlatform(), nullptr);
  EXPECT_EQ(tower->PlatformsQueueCount(), 0);
}

TEST_F(Tower, ReusedRingIsRestoredAndRetagged) {
  Load(Database({Rings(3)}));
  Platforms* ring = tower->NextPlatform();
  auto defaultMaterial = GameController::DefaultPlatformMaterial();
  auto obstacleMaterial = GameController::ObstaclePlatformMaterial();
  // A copy taken before the break, to compare with once Init has put the segments back.
  const std::vector<glm::vec3> positions = ring->defaultPositions;
  ring->DestructObject();
  // 20 steps are 0.4 s, less than the second after which a broken ring deactivates, so Init meets
  // segments still in flight.
  Steps(20);
  EXPECT_NE(ring->platformParts[0]->transform().LocalPosition(), positions[0]);
  EXPECT_FALSE(ring->platformColliders[0]->Enabled());

  // Bytes 1, 2, 0: the tinted normal segment 0 becomes an obstacle without tint, segment 1
  // keeps its state, segment 2 is tinted normal; segments past the array keep theirs.
  const std::vector<std::uint8_t> bytes{1, 2, 0};
  ring->Init(5, bytes, {0, 1, 0, 1}, 0.5f, defaultMaterial, obstacleMaterial);
  // The loop runs over every segment, not just the three with a byte: positions and colliders are
  // restored whatever the array says.
  for (std::size_t i = 0; i < ring->platformParts.size(); ++i) {
    EXPECT_EQ(ring->platformParts[i]->transform().LocalPosition(), positions[i]) << i;
    EXPECT_TRUE(ring->platformColliders[i]->Enabled()) << i;
  }
  EXPECT_EQ(ring->platformParts[0]->Tag(), "Obstacle");
  // A tint left over from the normal state would override the obstacle material's own colour.
  EXPECT_FALSE(ring->platformRenderer[0]->HasPropertyBlock());
  EXPECT_EQ(ring->platformRenderer[0]->GetMaterial(), obstacleMaterial);
  EXPECT_EQ(ring->platformParts[1]->Tag(), "Untagged");
  EXPECT_EQ(ring->platformRenderer[1]->GetMaterial(), defaultMaterial);
  EXPECT_EQ(ring->platformParts[2]->Tag(), "Untagged");
  EXPECT_EQ(ring->platformRenderer[2]->GetPropertyBlock()->GetColor("_Color"), glm::vec4(0, 1, 0, 1));
  EXPECT_EQ(ring->platformIndex, 5);
}

TEST_F(Tower, SegmentsADesignerLeavesAloneKeepTheirOwnTintWhenARingIsReused) {
  // A designer's level whose three bottom rings are short and use '2' ("leave this segment as
  // it is"): they are spawned into ring instances reused from the pool, which still carry the
  // tint of their earlier ring higher up the tower.
  std::vector<std::string> rings = Rings(20);
  const std::vector<std::string> shortRings{"0020", "2", "0"};  // ring indices 2, 1, 0
  // The list runs from the top ring down while indices count from the bottom, so appended rings
  // become the lowest ones.
  rings.insert(rings.end(), shortRings.begin(), shortRings.end());
  Load(Database({rings}));
  const int n = static_cast<int>(rings.size());

  // Gives the colour a segment shows: its own tint if it has one, otherwise that of its material.
  // Untinted segments can then be compared as well.
  auto tints = [](const Platforms* ring) {
    std::vector<glm::vec4> out;
    out.reserve(ring->platformRenderer.size());
    for (const Engine::MeshRenderer* renderer : ring->platformRenderer)
      out.push_back(renderer->HasPropertyBlock()
                        ? renderer->GetPropertyBlock()->GetColor(Engine::PropertyBlock::COLOR)
                        : renderer->GetMaterial()->color);
    return out;
  };
  const glm::vec4 red{1, 0, 0, 1}, blue{0, 0, 1, 1};
  int checked = 0;
  // With 23 rings the start queues 22 to 4. Four smashes then spawn 3, 2, 1 and 0, and the loop
  // ends at -1.
  while (tower->lastSpawnedPlatformIndex >= 0) {
    std::map<const Platforms*, std::vector<glm::vec4>> before;
    // The snapshot must come before the smash, which spawns the next ring at once and may retint
    // it. Inactive objects are included because pooled rings are inactive.
    for (const Platforms* ring : runtime->FindObjectsOfType<Platforms>(true)) before[ring] = tints(ring);
    tower->DestructPlatform(tower->NextPlatform());
    const Platforms* spawned = tower->platformsQueue.back();
    const int index = spawned->platformIndex;
    if (index <= 2) {
      // A ring missing from the snapshot would be newly made, with no earlier tint to compare
      // against.
      ASSERT_TRUE(before.contains(spawned));
      const std::vector<glm::vec4>& earlier = before[spawned];
      // Turns a ring index back into a list position: ring 2 of 23 is entry 20, "0020".
      const std::string& bytes = rings[static_cast<std::size_t>(n - 1 - index)];
      const float t = static_cast<float>(index) / static_cast<float>(n);
      const glm::vec4 colour = blue + (red - blue) * t;
      const std::vector<glm::vec4> now = tints(spawned);
      for (std::size_t i = 0; i < now.size(); ++i) {
        // Segments past the end of a short string count as left alone. "0020" tints 0, 1 and 3,
        // and "2" tints none.
        const bool normal = i < bytes.size() && bytes[i] == '0';
        for (int channel = 0; channel < 4; ++channel)
          EXPECT_FLOAT_EQ(now[i][channel], normal ? colour[channel] : earlier[i][channel])
              << "ring " << index << " segment " << i;
        if (!normal) {
          // If the earlier tint equalled the new colour, a wrongly tinted segment would go
          // unnoticed.
          EXPECT_NE(earlier[i], colour) << "ring " << index << " segment " << i;
        }
      }
      ++checked;
    }
    Steps(50);  // the broken ring goes back to the pool
  }
  // Shows that the loop reached all three short rings and did not pass by checking nothing.
  EXPECT_EQ(checked, 3);
}

// At 0.02 s a step, 49 steps are 0.98 s and the 50th completes the second.
TEST_F(Tower, BrokenRingDeactivatesAfterExactlyOneSecond) {
  Load(Database({Rings(3)}));
  Platforms* ring = tower->NextPlatform();
  ring->DestructObject();
  Steps(49);
  EXPECT_TRUE(ring->gameObject().ActiveSelf());
  Steps(1);
  EXPECT_FALSE(ring->gameObject().ActiveSelf());
}

TEST_F(Tower, SegmentsFlySidewaysByTheirSideOfTheRing) {
  Load(Database({Rings(3)}));
  Platforms* ring = tower->NextPlatform();
  // A segment exactly at the ring's x counts with the -x half.
  Engine::GameObject* onAxis = ring->platformParts[0];
  Engine::GameObject* right = ring->platformParts[1];
  // glm::quat takes w first, so this is the identity. Clearing the container's spin and the ring's
  // own turn makes world x agree with the ring's sides.
  tower->platformsContainer->transform().SetLocalRotation(glm::quat(1, 0, 0, 0));
  ring->transform().SetLocalRotation(glm::quat(1, 0, 0, 0));
  onAxis->transform().SetPosition({0.0f, ring->transform().Position().y, 1.0f});
  right->transform().SetPosition({1.0f, ring->transform().Position().y, 0.0f});
  const float y = ring->transform().Position().y;
  ring->DestructObject();
  // One step short of the second, while the ring is still active. The bounds scale by 49/50: about
  // -8.81 on the left, 7.84 on the right and 9.8 of rise.
  Steps(49);
  EXPECT_LE(onAxis->transform().Position().x, -9.0f * 49.0f / 50.0f + 0.01f);
  EXPECT_GE(right->transform().Position().x, 8.0f * 49.0f / 50.0f);
  EXPECT_NEAR(right->transform().Position().y, y + 10.0f * 49.0f / 50.0f, 0.3f);
}

TEST_F(Tower, SquashTurnsBackToUnitScale) {
  Load(Database({Rings(3)}));
  Platforms* ring = tower->NextPlatform();
  ring->ScalePlatform();
  // Eight steps are 0.16 s, the first step past 0.15 s; sixteen are 0.32 s, past the way back as
  // well. Both scales are compared exactly, so the squash has to land on its end values.
  Steps(8);  // 0.15 s: fully squashed
  EXPECT_EQ(ring->transform().LocalScale(), Platforms::SCALE_POSITION);
  EXPECT_TRUE(ring->IsSquashing());
  Steps(8);
  EXPECT_EQ(ring->transform().LocalScale(), glm::vec3(1.0f));
  EXPECT_FALSE(ring->IsSquashing());
}

}  // namespace
