// The autoplay driver in the whole game scene, pages and all: it presses through the screen, so
// a page over the play field holds its presses back; it goes through the reward pages after a
// win and the revive offer and game-over panel after a loss as a player does; and a run with a
// revive replays the same at another frame rate.

#include <gtest/gtest.h>

#include <set>

#include "economy/MyGameControllerScript.h"
#include "gameplay/GameController.h"
#include "gameplay/PlayerController.h"
#include "platform/runtime/Log.h"
#include "platform/storage/PreferenceStore.h"
#include "platform/ui/Button.h"
#include "tools/levelcheck/LevelRun.h"

namespace {

// The log echo is switched back on after each case, so tests that follow in the same program still
// get it.
class Flow : public ::testing::Test {
 protected:
  void SetUp() override { Engine::Log::SetEchoToStderr(false); }
  void TearDown() override { Engine::Log::SetEchoToStderr(true); }
};

// A null page counts as closed, and so does an active page under an inactive parent.
bool PageUp(Engine::GameObject* page) { return page && page->ActiveInHierarchy(); }

// Tap rules find their buttons by name, so renaming one in the scene would leave its rule without
// a target. The callback gathers names from closed pages too, and returns true to stop, where the
// other cases return false to play on.
TEST_F(Flow, EveryTapRuleNamesAButtonOfTheGameScene) {
  std::set<std::string> names;
  LevelRun::FlowOptions options;
  options.onFrame = [&](AutoplayDriver&) {
    for (auto* button : Engine::Runtime::Current().FindObjectsOfType<Engine::UI::Button>(true))
      names.insert(button->gameObject().Name());
    return true;
  };
  LevelRun::RunFlow(options);
  ASSERT_FALSE(names.empty());
  for (const AutoplayDriver::TapRule& rule : AutoplayDriver::PlayerTapRules())
    EXPECT_TRUE(names.contains(rule.button)) << rule.button << " is not a button of the game scene";
}

// The callback watches each frame, since the final result cannot tell whether a press got through
// while the page was open.
TEST_F(Flow, AFirstRunPressesOnlyOnceTheChallengePageIsClosedAndAWinGoesOnThroughTheRewards) {
  LevelRun::FlowOptions options;
  options.plays = 2;
  bool pageSeen = false, pressedUnderPage = false;
  int lastLevel = -1;
  std::vector<int> levels;
  options.onFrame = [&](AutoplayDriver&) {
    MyGameControllerScript* economy = MyGameControllerScript::instance;
    PlayerController* ball = PlayerController::instance;
    if (economy && PageUp(economy->ChallengePage)) {
      pageSeen = true;
      // A started game under an open page means that a press reached the play field.
      if (ball && ball->IsGameStarted()) pressedUnderPage = true;
    }
    // The level is noted only once it is loaded and only when it changes, so playing the same
    // level again would add no entry.
    if (GameController::instance && GameController::instance->CurrentLevel() &&
        GameController::CurrentLevelIndex() != lastLevel) {
      lastLevel = GameController::CurrentLevelIndex();
      levels.push_back(lastLevel);
    }
    return false;
  };
  const LevelRun::FlowResult run = LevelRun::RunFlow(options);
  ASSERT_TRUE(run.finished);
  EXPECT_TRUE(pageSeen);
  EXPECT_FALSE(pressedUnderPage);
  // at() throws when the button was never tapped, which fails the case just as a wrong count does.
  EXPECT_EQ(run.taps.at("Play Button"), 1);
  ASSERT_EQ(run.reports.size(), 2u);
  EXPECT_TRUE(run.reports[0].won);
  EXPECT_EQ(run.reports[0].levelIndex, 0);
  EXPECT_EQ(run.reports[1].levelIndex, 1);
  EXPECT_EQ(levels, (std::vector<int>{0, 1}));
  // The reward of the win was taken, not skipped with the panel's own button under it.
  EXPECT_FALSE(run.taps.contains("NextLevelButton"));
  // Which reward page follows a win can differ, so either button will do.
  EXPECT_TRUE(run.taps.contains("Collect Button") || run.taps.contains("Lucky Wheel Button"));
}

// A slip chance of 1 makes the first play end in death. The offer is then declined and the level
// replayed, which shows in one tap on each of the two buttons and the same level index in both
// reports.
TEST_F(Flow, ALossDeclinesTheReviveAndReplaysTheSameLevelWithALifeLess) {
  LevelRun::FlowOptions options;
  options.levelIndex = 4;
  options.firstRun = false;
  options.startScore = 40;  // enough for the revive offer
  options.slipChance = 1.0;
  options.plays = 2;
  int livesAtSecondPlay = -1;
  options.onFrame = [&](AutoplayDriver& driver) {
    // Waits until the second play is really running: one play finished, a level loaded and not
    // ended, and the ball alive. The -1 check keeps the first value read, so a later loss cannot
    // change it.
    if (driver.PlaysFinished() == 1 && livesAtSecondPlay < 0 && GameController::instance &&
        GameController::instance->CurrentLevel() && !GameController::instance->PlayEnded() &&
        PlayerController::instance && !PlayerController::instance->HasDied())
      livesAtSecondPlay = Engine::PreferenceStore::Current().GetInt(MyGameControllerScript::LIVES_KEY, -1);
    return false;
  };
  const LevelRun::FlowResult run = LevelRun::RunFlow(options);
  ASSERT_TRUE(run.finished);
  ASSERT_EQ(run.reports.size(), 2u);
  EXPECT_TRUE(run.reports[0].died);
  EXPECT_TRUE(run.reports[0].slipped);
  EXPECT_EQ(run.reports[1].levelIndex, 4);
  EXPECT_EQ(run.revives, 0);
  EXPECT_EQ(run.taps.at("SkipReviveButton"), 1);
  EXPECT_EQ(run.taps.at("ReplayButton"), 1);
  EXPECT_FALSE(run.taps.contains("ReviveButton"));
  EXPECT_EQ(livesAtSecondPlay, 4);
}

// With a single life, one loss is enough to fail the challenge. Level one has index 0.
TEST_F(Flow, LosingTheLastLifeShowsTheFailedChallengeWhosePlayButtonStartsOverAtLevelOne) {
  LevelRun::FlowOptions options;
  options.levelIndex = 6;
  options.firstRun = false;
  options.lives = 1;
  options.slipChance = 1.0;
  options.plays = 2;
  bool failedNoticeSeen = false;
  options.onFrame = [&](AutoplayDriver&) {
    if (MyGameControllerScript* economy = MyGameControllerScript::instance)
      failedNoticeSeen |= PageUp(economy->ChallengeFailedPage) && PageUp(economy->ChallengePage);
    return false;
  };
  const LevelRun::FlowResult run = LevelRun::RunFlow(options);
  ASSERT_TRUE(run.finished);
  ASSERT_EQ(run.reports.size(), 2u);
  EXPECT_EQ(run.reports[0].levelIndex, 6);
  EXPECT_TRUE(run.reports[0].died);
  EXPECT_TRUE(failedNoticeSeen);
  // This run is not a first run, so the one tap belongs to the page shown after the failure.
  EXPECT_EQ(run.taps.at("Play Button"), 1);
  EXPECT_EQ(run.reports[1].levelIndex, 0);
}

TEST_F(Flow, WithNobodyElseAtTheScreenTheDriverClosesTheAdCardsItselfAfterAWhile) {
  LevelRun::FlowOptions options;
  options.ads = "fills-at-once,user=person,rewarded_seconds=5";
  options.multiplyChance = 1.0;
  options.plays = 3;
  options.seed = 4;
  const LevelRun::FlowResult run = LevelRun::RunFlow(options);
  ASSERT_TRUE(run.finished);
  ASSERT_EQ(run.reports.size(), 3u);
  // Either button may be missing from the map, and at() would throw, so a missing one counts as 0.
  const int videos = (run.taps.contains("Collect x3 Button") ? run.taps.at("Collect x3 Button") : 0) +
                     (run.taps.contains("Reward 2x Button") ? run.taps.at("Reward 2x Button") : 0);
  // Without a video there would be no card to close and the next check would prove nothing.
  ASSERT_GT(videos, 0) << "no reward page with a video in these plays";
  EXPECT_EQ(run.taps.at("Close Button"), videos);
  // Reaching index 2 in the third play shows that the first two were won and that no card blocked
  // the way.
  EXPECT_EQ(run.reports[2].levelIndex, 2);
}

// What a replay must reproduce. The fields are whole numbers and flags, so they compare exactly,
// and the defaulted operator takes in any field added later.
struct PlayOutcome {
  int level, score, broken;
  bool won, died;
  std::int64_t steps;
  bool operator==(const PlayOutcome&) const = default;
};

std::vector<PlayOutcome> Outcomes(const LevelRun::FlowResult& run) {
  std::vector<PlayOutcome> out;
  out.reserve(run.reports.size());
  // The values follow the field order of PlayOutcome. Swapping two of the neighbouring ints would
  // still compile.
  for (const auto& r : run.reports) out.push_back({r.levelIndex, r.score, r.ringsBroken, r.won, r.died, r.steps});
  return out;
}

// GoogleTest finds this through the argument's namespace, so it has to stay beside PlayOutcome for
// failures to print readable text.
void PrintTo(const PlayOutcome& o, std::ostream* out) {
  *out << "level " << o.level << " score " << o.score << " broken " << o.broken << (o.won ? " won" : "")
       << (o.died ? " died" : "") << " at step " << o.steps;
}

// Records a run with a slip, a revive and a win, sends it through text and back, and replays it at
// 30 and 10 fps.
TEST_F(Flow, ARunWithATakenReviveReplaysTheSameAtOtherFrameRates) {
  LevelRun::FlowOptions record;
  record.levelIndex = 3;
  record.firstRun = false;
  record.startScore = 40;
  record.slipChance = 1.0;
  record.reviveChance = 1.0;
  record.seed = 21;
  record.plays = 3;  // the slip, the revived play's end, the next level's slip
  record.record = std::make_shared<InputTimeline>();
  const LevelRun::FlowResult original = LevelRun::RunFlow(record);
  ASSERT_TRUE(original.finished);
  ASSERT_EQ(original.revives, 1);
  EXPECT_EQ(original.taps.at("ReviveButton"), 1);
  // Three reports need only two recorded plays: the death and the revived win belong to one play,
  // with the revive stored inside it.
  ASSERT_GE(record.record->plays.size(), 2u);
  const InputTimeline::Play& revived = record.record->plays[0];
  ASSERT_EQ(revived.revives.size(), 1u);
  EXPECT_EQ(revived.levelIndex, 3);
  ASSERT_TRUE(revived.seed.has_value());
  // The first play carries the seed of the run; the next one stores a different seed of its own.
  EXPECT_EQ(*revived.seed, 21u);
  ASSERT_TRUE(record.record->plays[1].seed.has_value());
  EXPECT_NE(*record.record->plays[1].seed, 21u);
  ASSERT_TRUE(original.reports[0].died);
  EXPECT_TRUE(original.reports[1].won);
  EXPECT_EQ(original.reports[1].revives, 1);

  // Through the file format, as --replay reads it.
  std::string error;
  auto parsed = InputTimeline::Parse(record.record->ToText(), "run.txt", &error);
  ASSERT_TRUE(parsed) << error;
  auto timeline = std::make_shared<const InputTimeline>(std::move(*parsed));
  for (double frame : {1.0 / 30.0, 0.1}) {
    LevelRun::FlowOptions replay = record;
    // The copied options still share the recording timeline. Dropping the pointer here keeps the
    // replay from recording into it.
    replay.record.reset();
    replay.replay = timeline;
    replay.frameSeconds = frame;
    const LevelRun::FlowResult again = LevelRun::RunFlow(replay);
    ASSERT_TRUE(again.finished) << "frame " << frame;
    EXPECT_EQ(Outcomes(again), Outcomes(original)) << "frame " << frame;
    EXPECT_EQ(again.revives, 1) << "frame " << frame;
    // The timeline itself brings the revive back, so it is counted although the button is not
    // tapped.
    EXPECT_FALSE(again.taps.contains("ReviveButton"));
  }
}

}  // namespace
