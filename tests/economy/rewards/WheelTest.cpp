// The lucky wheel: easing, the award by rest angle, the counters and their keys, the popup,
// triple and claim, on the manual clock.

#include <gtest/gtest.h>

#include <cmath>

#include "RewardsTestWorld.h"
#include "platform/runtime/Log.h"

using RewardsTest::World;

namespace {

TEST(WheelRules, RestAngleSelectsThePieceUnderThePointer) {
  struct Case {
    int rest, piece;
  };
  // Rest angles on the 45 degree grid from -360 to 0 each name a piece, with 0 and -360 both
  // giving piece 6. Angles off the grid, above 0 or below -360 give -1.
  const Case table[] = {{0, 6},    {-360, 6}, {-315, 5}, {-270, 4}, {-225, 3}, {-180, 2},
                        {-135, 1}, {-90, 0},  {-45, 7},  {-30, -1}, {45, -1},  {-720, -1}};
  for (const Case& k : table) EXPECT_EQ(FortuneWheelManager::PieceIndexForRestAngle(k.rest), k.piece) << k.rest;
  // The table is the piece whose layout angle plus the rest angle is 270 modulo 360.
  for (int piece = 0; piece < 8; ++piece) {
    // The remainder in C++ keeps the sign of the dividend, so 360 is added and the remainder taken
    // again. Piece 5 gives 270 - 225 = 45 and then -315; piece 7 gives -45, then 315, then -45.
    int rest = ((270 - piece * 45) % 360 + 360) % 360 - 360;  // in (-360, 0]
    if (rest == -360) rest = 0;
    EXPECT_EQ(FortuneWheelManager::PieceIndexForRestAngle(rest), piece);
  }
}

TEST(WheelRules, EasingCurves) {
  struct Case {
    int choice;
    float t, e;
  };
  // Choice 0 follows 1 - (1 - t)^2, as 0.1 giving 0.19 shows. The points of choices 1 and 2 fit
  // 6t^5 - 15t^4 + 10t^3, which is slow at both ends and gives 0.1035 at a quarter and 0.8965 at
  // three quarters.
  const Case table[] = {{0, 0.0f, 0.0f},  {0, 0.5f, 0.75f}, {0, 1.0f, 1.0f},         {0, 0.1f, 0.19f},
                        {1, 0.0f, 0.0f},  {1, 0.5f, 0.5f},  {1, 0.25f, 0.103515625f}, {2, 1.0f, 1.0f},
                        {2, 0.75f, 0.896484375f}};
  for (const Case& k : table) EXPECT_NEAR(FortuneWheelManager::Ease(k.choice, k.t), k.e, 1e-6f) << k.choice << " " << k.t;
}

// Opens the wheel page on a fresh scene.
FortuneWheelManager& OpenWheel(World& world) {
  world.LoadGame();
  world.parts.controller->StartLuckyWheelButton();
  // The reference belongs to the scene just loaded and must not be used after another LoadGame.
  return *world.parts.wheel;
}

// Brings the wheel's angle into the range from 0 up to 360, so that equal positions compare equal:
// -45 becomes 675 and then 315.
float WheelAngle(FortuneWheelManager& wheel) {
  float z = wheel.WheelParent->transform().LocalEulerAngles().z;
  return std::fmod(z + 720.0f, 360.0f);
}

TEST(Wheel, FirstOpeningWritesTheCountersAndCountsGoldUpToAHundred) {
  World world;
  auto& wheel = OpenWheel(world);
  auto& store = world.Store();
  // Gold has to stay first, because the zero check below starts at index 1.
  const char* keys[] = {"totalGold", "totalEnergy", "totalLife", "totalMoney",
                        "totalGem1", "totalGem2",   "totalGem3", "totalGem4"};
  EXPECT_EQ(store.GetInt("totalGold", -1), 100);
  for (const char* key : keys) EXPECT_TRUE(store.HasKey(key)) << key;
  for (std::size_t i = 1; i < std::size(keys); ++i) EXPECT_EQ(store.GetInt(keys[i], -1), 0) << keys[i];
  EXPECT_FALSE(store.HasPendingChanges());
  // On a first opening the text starts at 0 although 100 is already stored; only the display
  // counts up.
  EXPECT_EQ(wheel.Counter(RewardEnum::Gold).text->GetText(), "0");
  ASSERT_EQ(wheel.Pieces().size(), 8u);
  EXPECT_EQ(wheel.Pieces()[2]->Name(), "Piece 3");
  // Pieces are 45 degrees apart, so index 3 sits at 135. Names count from 1, which makes index 2
  // "Piece 3".
  EXPECT_NEAR(wheel.Pieces()[3]->transform().LocalEulerAngles().z, 135.0f, 1e-3f);
  EXPECT_EQ(wheel.Pieces()[4]->GetComponent<PieceObject>()->rewardAmount->GetText(), "50");

  std::vector<int> seen;
  for (int i = 0; i < 40; ++i) {
    world.Frames(1);
    seen.push_back(std::stoi(wheel.Counter(RewardEnum::Gold).text->GetText()));
  }
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  // After eleven frames the count must be under way, neither still at 0 nor already at 100.
  EXPECT_GT(seen[10], 0);
  EXPECT_LT(seen[10], 100);
  EXPECT_EQ(seen.back(), 100);
}

TEST(Wheel, SpinCostsGoldAndTheTurnButtonIsDeadWhileTurningOrPoor) {
  World world;
  auto& wheel = OpenWheel(world);
  // Lets the opening count finish, so the changes seen below come from the spin alone.
  world.Seconds(1.0);
  EXPECT_TRUE(wheel.TurnButton->Interactable());
  EXPECT_FALSE(wheel.coinsDeltaText->gameObject().ActiveSelf());
  wheel.TurnWheel();
  EXPECT_TRUE(wheel.isStarted);
  // The total drops at once, from 100 to 75, while the text follows over the next frames.
  EXPECT_EQ(wheel.Counter(RewardEnum::Gold).total, 75);
  EXPECT_TRUE(wheel.coinsDeltaText->gameObject().ActiveSelf());
  EXPECT_EQ(wheel.coinsDeltaText->GetText(), "25");
  // The button's state is brought up to date by the frame, not by TurnWheel itself.
  world.Frames(1);
  EXPECT_FALSE(wheel.TurnButton->Interactable());
  int first = std::stoi(wheel.Counter(RewardEnum::Gold).text->GetText());
  world.Seconds(0.6);
  EXPECT_GT(first, 75);
  EXPECT_EQ(wheel.Counter(RewardEnum::Gold).text->GetText(), "75");
  EXPECT_EQ(world.Store().GetInt("totalGold", -1), 75);
  // With the 0.6 s above, this passes the five seconds that a turn lasts.
  world.Seconds(5.0);
  EXPECT_FALSE(wheel.isStarted);
  EXPECT_TRUE(wheel.TurnButton->Interactable());

  // Gold below the cost: the spin is refused and the button stays dead.
  wheel.Counter(RewardEnum::Gold).total = 24;
  world.Frames(1);
  EXPECT_FALSE(wheel.TurnButton->Interactable());
  // Called directly, past the dead button, to show that the method checks the gold too: 24 is one
  // short of the cost of 25.
  wheel.TurnWheel();
  EXPECT_FALSE(wheel.isStarted);
  EXPECT_EQ(wheel.Counter(RewardEnum::Gold).total, 24);
}

// Forces the current turn's target, as a draw of that target and number of turns would give.
void Aim(FortuneWheelManager& wheel, float target, int fullTurns) { wheel.finalAngle = -(target + 360.0f * fullTurns); }

TEST(Wheel, TurnEndsOnTheTargetAndAwardsThePieceUnderThePointer) {
  struct Case {
    float target;
    int turns;
    float finalAngle;
    int piece;
  };
  // Seven turns with target -45 give -(-45 + 2520) = -2475. Taking out whole turns leaves a rest
  // angle of -315, which is piece 5.
  const Case table[] = {{-360.0f, 5, -1440.0f, 6}, {-45.0f, 7, -2475.0f, 5}, {-90.0f, 6, -2070.0f, 4}};
  for (const Case& k : table) {
    World world;
    auto& wheel = OpenWheel(world);
    wheel.TurnWheel();
    // Must follow TurnWheel, which draws a target of its own and would overwrite this one.
    Aim(wheel, k.target, k.turns);
    EXPECT_EQ(wheel.finalAngle, k.finalAngle);
    world.Seconds(2.5);
    // Mid-turn the wheel sits where its easing curve puts it.
    float t = wheel.currentLerpRotationTime / 5.0f;
    // The curve is drawn at random for each turn, so the expected angle uses the wheel's own
    // choice and its own progress, about one half here.
    float expected = wheel.startAngle + (wheel.finalAngle - wheel.startAngle) * FortuneWheelManager::Ease(wheel.randomChange, t);
    EXPECT_NEAR(WheelAngle(wheel), std::fmod(expected + 3600.0f, 360.0f), 0.05f);
    EXPECT_FALSE(wheel.popupPanel->ActiveSelf());
    while (wheel.isStarted) world.Frames(1);
    EXPECT_EQ(wheel.currentLerpRotationTime, 5.0f);
    // The rest angle becomes the start of the next turn, with whole turns removed, so angles do
    // not grow from spin to spin.
    EXPECT_EQ(wheel.startAngle, std::fmod(k.finalAngle, 360.0f));
    EXPECT_EQ(wheel.rewardIndex, k.piece);
    EXPECT_FALSE(wheel.popupPanel->ActiveSelf());  // the popup opens on the next frame
    world.Frames(1);
    EXPECT_TRUE(wheel.popupPanel->ActiveSelf());
    int amount = 10 * (k.piece + 1);
    EXPECT_EQ(wheel.LuckyWheelRewardCoins, amount);
    EXPECT_EQ(wheel.rewardTextPopup->GetText(), std::to_string(amount));
    EXPECT_NEAR(WheelAngle(wheel), std::fmod(k.finalAngle + 3600.0f, 360.0f), 1e-3f);
  }
}

TEST(Wheel, EveryDrawnTargetLandsOnAPieceAndTheNextTurnStartsFromTheRestAngle) {
  World world;
  auto& wheel = OpenWheel(world);
  // 64 spins cost 1600 gold, far more than the 100 a fresh store starts with; TurnWheel would
  // refuse from the fifth spin on.
  wheel.Counter(RewardEnum::Gold).total = 100000;
  std::vector<int> wins(8, 0);
  Engine::LogCapture log;
  for (int spin = 0; spin < 64; ++spin) {
    float rest = wheel.startAngle;
    wheel.TurnWheel();
    // 360 k degrees minus between 45 and 675, for k of 5 to 7.
    float distance = rest - wheel.finalAngle;
    // The distance is rest + target + 360 k. The lowest rest, -315, and the lowest target, -360,
    // together make the 675; a rest of 0 and a target of -45 make the 45.
    EXPECT_GE(distance, 360.0f * 5 - 675.0f);
    EXPECT_LE(distance, 360.0f * 7 - 45.0f);
    while (wheel.isStarted) world.Frames(1);
    // Stops the test before the cast below, where an index of -1 would turn into a huge position
    // in wins.
    ASSERT_GE(wheel.rewardIndex, 0);
    ++wins[static_cast<std::size_t>(wheel.rewardIndex)];
    EXPECT_GT(wheel.startAngle, -360.0f);
    EXPECT_LE(wheel.startAngle, 0.0f);
  }
  EXPECT_EQ(log.Count(FortuneWheelManager::NO_REWARD_MESSAGE), 0);
  for (int w : wins) EXPECT_GT(w, 0);
}

TEST(Wheel, OnlyTheFirstSpinSetsTheHeader) {
  World world;
  auto& wheel = OpenWheel(world);
  EXPECT_FALSE(wheel.rewardTextHeader->gameObject().ActiveSelf());
  wheel.TurnWheel();
  EXPECT_TRUE(wheel.rewardTextHeader->gameObject().ActiveSelf());
  EXPECT_TRUE(wheel.rewardImageHeader->gameObject().ActiveSelf());
  // The header advertises piece 6, whose amount is 10 * (6 + 1).
  EXPECT_EQ(wheel.rewardTextHeader->GetText(), "70");
  EXPECT_FALSE(wheel.firtsSpin);
  while (wheel.isStarted) world.Frames(1);
  // A marker text: if the second spin wrote the header again, it would be gone.
  wheel.rewardTextHeader->SetText("changed");
  wheel.TurnWheel();
  EXPECT_EQ(wheel.rewardTextHeader->GetText(), "changed");
}

TEST(Wheel, RestAngleWithoutAPieceLogsAndOffersNothing) {
  World world;
  auto& wheel = OpenWheel(world);
  Engine::LogCapture log;
  wheel.TurnWheel();
  // Five whole turns are 1800, which leaves -30, between two pieces.
  wheel.finalAngle = -1830.0f;  // rest -30
  while (wheel.isStarted) world.Frames(1);
  // The popup opens one frame after a turn ends, so two frames are enough to show that it stays
  // away.
  world.Frames(2);
  EXPECT_EQ(log.Count("There is no reward for this angle, please check angles"), 1);
  EXPECT_FALSE(wheel.popupPanel->ActiveSelf());
  EXPECT_EQ(wheel.rewardIndex, -1);
  // With no piece won, a claim must not start a collection.
  wheel.ClaimReward();
  EXPECT_EQ(world.parts.controller->CollectionsStarted(), 0);
}

// Spins onto piece `piece` and waits for the popup.
void LandOn(World& world, FortuneWheelManager& wheel, int piece) {
  // The target angle whose rest angle, -(a + 360), puts each piece under the pointer.
  const float targets[] = {-270.0f, -225.0f, -180.0f, -135.0f, -90.0f, -45.0f, -360.0f, -315.0f};
  // Each landing costs a spin, so the wheel needs at least 25 gold when this helper is called.
  wheel.TurnWheel();
  Aim(wheel, targets[piece], 5);
  while (wheel.isStarted) world.Frames(1);
  world.Frames(1);
  // A failed ASSERT leaves this helper but not the test that called it, which then goes on with
  // the wrong piece.
  ASSERT_EQ(wheel.rewardIndex, piece);
}

TEST(Wheel, TripleThenClaimCreditsThreeTimesAndCountsThePieceOnce) {
  World world;
  auto& wheel = OpenWheel(world);
  world.Seconds(1.0);
  LandOn(world, wheel, 1);  // amount 20, category None
  // Changed after the landing and before the claim, which reads the category at that moment; no
  // piece in the test wheel is Gem4 by itself.
  wheel.PiecesOfWheel[1].rewardCategory = RewardEnum::Gem4;
  Engine::LogCapture log;
  wheel.Reward2xButton();
  EXPECT_TRUE(world.parts.controller->isInSetInCoinsCollectMultiplyerButtonClicked);
  // The button merely sets the routing flag; this call triples the amount on the open wheel, from
  // 20 to 60.
  world.parts.controller->RewardedAdFunction();  // the video ran to its end
  EXPECT_FALSE(wheel.LuckyWheelReward2xButton->Interactable());
  EXPECT_EQ(wheel.LuckyWheelRewardCoins, 60);
  EXPECT_EQ(wheel.rewardTextPopup->GetText(), "60");

  wheel.ClaimReward();
  wheel.ClaimReward();  // a second press must not credit twice
  EXPECT_EQ(log.Count("60 CO (wheel) not credited"), 1);
  EXPECT_EQ(world.parts.controller->CollectionsStarted(), 1);
  // The category counter takes the piece's own 20, while the coins credit takes the tripled 60.
  EXPECT_EQ(wheel.Counter(RewardEnum::Gem4).total, 20);
  EXPECT_FALSE(wheel.popupPanel->ActiveSelf());
  EXPECT_FALSE(wheel.LuckyWheelRewardClaimButton->Interactable());
  world.Seconds(0.6);
  EXPECT_EQ(world.Store().GetInt("totalGem4", -1), 20);
  EXPECT_EQ(wheel.Counter(RewardEnum::Gem4).text->GetText(), "20");
}

TEST(Wheel, ClaimOfAPieceWithoutCategoryCreditsCoinsButNoCounter) {
  World world;
  auto& wheel = OpenWheel(world);
  world.Seconds(1.0);
  LandOn(world, wheel, 1);  // category None, amount 20
  Engine::LogCapture log;
  wheel.ClaimReward();
  // The missing category is logged once, yet the 20 coins are still credited.
  EXPECT_EQ(log.Count(FortuneWheelManager::NO_REWARD_MESSAGE), 1);
  EXPECT_EQ(log.Count("20 CO (wheel) not credited"), 1);
}

TEST(Wheel, MultiplierVideoLeavesAnInactiveWheelAlone) {
  World world;
  auto& wheel = OpenWheel(world);
  world.Seconds(1.0);
  LandOn(world, wheel, 2);
  // Hides the page with its reward still unclaimed, so the multiplier flag alone must not reach
  // the wheel: the 30 of piece 2 stays and does not become 90.
  world.parts.controller->LuckyWheel->SetActive(false);
  world.parts.controller->SetInCoinsCollectMultiplyerButtonClicked();
  world.parts.controller->RewardedAdFunction();
  EXPECT_EQ(wheel.LuckyWheelRewardCoins, 30);
}

}  // namespace
