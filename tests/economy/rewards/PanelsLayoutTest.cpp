// What the economy's pages show frame by frame, as the app builds them: the win panel's reward
// card is there from the panel's first frame, the lucky wheel opens on the stored counters and
// its jackpot pill appears whole, and the wheel's numbers stay upright.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "EconomyScene.h"
#include "economy/FortuneWheelManager.h"
#include "economy/PieceObject.h"
#include "platform/runtime/Transform.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"

using EconomySceneTest::SeedFor;
using EconomySceneTest::World;

namespace {

// Runs the win once per page, with a fresh World each time, so the second pass starts from its own
// seed and newly loaded panels.
TEST(Panels, WinPanelHoldsARewardCardFromItsFirstFrame) {
  for (bool wheel : {false, true}) {
    World world;
    world.LoadGame();
    world.Seconds(1.6);  // the shop warm-up is over: its slots' start draws from the same sequence
    auto& c = world.Controller();
    c.ChallengePage->SetActive(false);
    c.GetCurrentLevel(4);
    // SeedFor has already used up the draw it tested, so the generator is seeded again here. The
    // draw that picks the page then gives the number SeedFor saw: 1 to 4 for the wheel, 5 to 10
    // for the coins.
    Engine::Random::InitState(SeedFor(wheel));
    Engine::Transform* area = c.DefaultWinCoinRewardSetupGameObject->transform().Parent();
    ASSERT_NE(area, nullptr);
    Engine::Transform* waiting = area->Find("Reward Coming");
    ASSERT_NE(waiting, nullptr);
    world.ShowWinPanel();
    c.WinLevelFunction();
    Engine::GameObject* offered =
        wheel ? c.StartLuckyWheelButtonSetupGameObject : c.DefaultWinCoinRewardSetupGameObject;
    int framesWithoutCard = 0;
    // 100 frames are about 1.67 seconds, long enough to cover the change from the waiting card to
    // the offered group.
    for (int frame = 0; frame < 100; ++frame) {
      world.Frames(1);
      bool any = waiting->gameObject().ActiveInHierarchy() || offered->ActiveInHierarchy();
      if (!any) ++framesWithoutCard;
      // The count above catches a gap between the two cards, and this check catches an overlap.
      // ActiveSelf is enough here because it reads each card's own switch.
      EXPECT_FALSE(waiting->gameObject().ActiveSelf() && offered->ActiveSelf()) << "frame " << frame;
    }
    EXPECT_EQ(framesWithoutCard, 0);
    EXPECT_TRUE(offered->ActiveInHierarchy()) << "wheel " << wheel;
  }
}

TEST(Panels, LuckyWheelOpensOnTheStoredCountersAndCountsOnlyChanges) {
  World world;
  world.store->SetInt("totalGold", 140);
  world.store->SetInt("totalGem2", 7);
  world.LoadGame();
  auto& c = world.Controller();
  c.ChallengePage->SetActive(false);
  c.StartLuckyWheelButton();
  FortuneWheelManager* wheel = FortuneWheelManager::ins;
  ASSERT_NE(wheel, nullptr);
  Engine::GameObject* jackpot = &wheel->rewardTextHeader->transform().Parent()->gameObject();
  // 40 frames last longer than the 0.6 seconds allowed below for a count to finish, so a counter
  // that ran up from zero on opening would be caught.
  for (int frame = 0; frame < 40; ++frame) {
    EXPECT_EQ(wheel->Counter(RewardEnum::Gold).text->GetText(), "140") << "frame " << frame;
    EXPECT_EQ(wheel->Counter(RewardEnum::Gem2).text->GetText(), "7") << "frame " << frame;
    EXPECT_FALSE(jackpot->ActiveInHierarchy()) << "the jackpot pill shows before its reward";
    world.Frames(1);
  }
  wheel->TurnButton->onClick.Invoke();
  ASSERT_TRUE(wheel->isStarted);
  world.Frames(1);
  EXPECT_TRUE(jackpot->ActiveInHierarchy());
  EXPECT_TRUE(wheel->rewardTextHeader->gameObject().ActiveInHierarchy());
  int shown = std::stoi(wheel->Counter(RewardEnum::Gold).text->GetText());
  // Both bounds are strict: after one frame the number has left 140 but has not yet jumped to the
  // final amount.
  EXPECT_LT(shown, 140);  // the spin's cost counts down
  EXPECT_GT(shown, 140 - wheel->turnCost);
  world.Seconds(0.6);
  EXPECT_EQ(wheel->Counter(RewardEnum::Gold).text->GetText(), std::to_string(140 - wheel->turnCost));
  EXPECT_EQ(world.store->GetInt("totalGold", 0), 140 - wheel->turnCost);
}

TEST(Panels, WheelNumbersStayUprightWhileTurningAndAtRest) {
  World world;
  world.LoadGame();
  auto& c = world.Controller();
  c.ChallengePage->SetActive(false);
  c.StartLuckyWheelButton();
  FortuneWheelManager* wheel = FortuneWheelManager::ins;
  ASSERT_NE(wheel, nullptr);
  world.Frames(1);
  wheel->TurnWheel();
  auto upright = [&] {
    int pieces = 0;
    for (PieceObject* piece : wheel->WheelParent->GetComponentsInChildren<PieceObject>()) {
      ++pieces;
      // Turns the up axis by the text's rotation, so up.y is the cosine of its tilt. The tolerance
      // of 0.001 allows about 2.5 degrees.
      glm::vec3 up = piece->rewardAmount->transform().Rotation() * glm::vec3(0, 1, 0);
      EXPECT_NEAR(up.y, 1.0f, 1e-3f) << piece->gameObject().Name();
    }
    return pieces;
  };
  world.Seconds(1.3);  // mid-turn
  // The piece count keeps the check from passing on a wheel where no pieces were found.
  EXPECT_EQ(upright(), 8);
  while (wheel->isStarted) world.Frames(1);
  world.Frames(1);
  EXPECT_EQ(upright(), 8);
}

}  // namespace
