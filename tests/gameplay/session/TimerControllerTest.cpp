// The level timer on the manual clock: the limit shown after 1.5 s, no time running before the
// first press, the countdown's format and tints, the loss below one second, pause, end and the
// 30 extra seconds of a revive.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "economy/MyGameControllerScript.h"
#include "gameplay/GameController.h"
#include "gameplay/TimerController.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/PreferenceStore.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiFactory.h"
#include "tests/support/ScopedPreferenceStore.h"

namespace {

constexpr double FRAME = 1.0 / 60.0;

// A scene with the timer and its two read-outs, and optionally a session controller (which
// the timer ends the play through) and the app layer's controller (which names the level).
class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine::Log::SetEchoToStderr(false);
  }
  void TearDown() override {
    runtime.Shutdown();
    Engine::Log::SetEchoToStderr(true);
  }

  void Build(bool withSession, int appLevel = 0) {
    runtime.RegisterScene("TimerScene", [=, this](Engine::Scene&) {
      auto* canvas = Engine::UI::CreateCanvas("Canvas");
      Engine::GameObject* timerObject = Engine::GameObject::Create("Timer");
      timer = timerObject->AddComponent<TimerController>();
      timer->TimerText = text = Engine::UI::CreateText(&canvas->transform(), "TimerText", "", 40, glm::vec4(1));
      timer->TimerRingFill = ring = Engine::UI::CreateImage(&canvas->transform(), "TimerRing", glm::vec4(1));
      if (withSession) session = Engine::GameObject::Create("GameController")->AddComponent<GameController>();
      if (appLevel > 0) {
        app = Engine::GameObject::Create("MyGameController")->AddComponent<MyGameControllerScript>();
        app->currentLevel = appLevel;
      }
    });
    runtime.LoadSceneImmediately("TimerScene");
  }

  // Runs frames until `done` holds (at most `limit` frames); returns the frames run.
  template <typename Fn>
  int RunUntil(Fn done, int limit = 100000) {
    int frames = 0;
    while (!done() && frames < limit) {
      runtime.Tick(FRAME);
      ++frames;
    }
    return frames;
  }

  Engine::Runtime runtime;
  TestSupport::ScopedPreferenceStore prefs;  // in memory, current while the fixture lives
  TimerController* timer = nullptr;
  Engine::UI::Text* text = nullptr;
  Engine::UI::Image* ring = nullptr;
  GameController* session = nullptr;
  MyGameControllerScript* app = nullptr;
};

TEST(TimerFormat, MinutesAndWholeSecondsOfTheMillisecondRoundedSpan) {
  struct Case {
    float seconds;
    const char* shown;
  };
  const Case cases[] = {
      {30.0f, "00:30"},    {60.0f, "01:00"},    {117.0f, "01:57"}, {0.99f, "00:00"},
      {0.0f, "00:00"},     {59.9996f, "01:00"},  // rounds up to the millisecond first
      {59.9994f, "00:59"}, {29.5f, "00:29"},    {147.0f, "02:27"}, {-0.4f, "00:00"},  // no sign shown
  };
  for (const Case& c : cases) EXPECT_EQ(TimerController::FormatTime(c.seconds), c.shown) << c.seconds;
}

TEST(TimerFormat, LimitGrowsThreeSecondsPerLevel) {
  EXPECT_EQ(TimerController::TimeLimit(1), 30.0f);
  EXPECT_EQ(TimerController::TimeLimit(11), 60.0f);
  EXPECT_EQ(TimerController::TimeLimit(30), 117.0f);
}

TEST(TimerFormat, GaugeTintBands) {
  struct Case {
    float fill;
    glm::vec4 tint;
  };
  const Case cases[] = {
      {1.0f, TimerController::GREEN},   {0.51f, TimerController::GREEN},  {0.5f, TimerController::YELLOW},
      {0.45f, TimerController::YELLOW}, {0.21f, TimerController::YELLOW}, {0.2f, TimerController::RED},
      {0.0f, TimerController::RED},
  };
  for (const Case& c : cases) EXPECT_EQ(TimerController::TintFor(c.fill), c.tint) << c.fill;
  EXPECT_EQ(TimerController::YELLOW, glm::vec4(1.0f, 0.92156863f, 0.015686275f, 1.0f));
}

TEST_F(TimerTest, ShowsTheLimitAfterOneAndAHalfSecondsAndWaitsForThePress) {
  Build(/*withSession=*/true);
  runtime.Advance(89, FRAME);  // 1.483 s
  EXPECT_EQ(text->GetText(), "");
  runtime.Advance(2, FRAME);
  EXPECT_EQ(text->GetText(), "00:30");  // level 1
  // However long the player waits, no time runs before the first press.
  runtime.Advance(60 * 120, FRAME);
  EXPECT_FALSE(timer->timerGoing);
  EXPECT_EQ(text->GetText(), "00:30");
  EXPECT_FALSE(session->PlayEnded());
  timer->BeginTimer();
  EXPECT_TRUE(timer->timerGoing);
  EXPECT_EQ(timer->StartingTime, 30.0f);
}

TEST_F(TimerTest, TheAppLayersLevelNumberSetsTheLimit) {
  Build(/*withSession=*/true, /*appLevel=*/11);
  runtime.Advance(91, FRAME);
  EXPECT_EQ(text->GetText(), "01:00");
  timer->BeginTimer();
  EXPECT_EQ(timer->StartingTime, 60.0f);
}

TEST_F(TimerTest, CountsDownPerFrameTintsTheGaugeAndLosesBelowOneSecond) {
  Build(/*withSession=*/true);
  runtime.Advance(100, FRAME);
  timer->BeginTimer();
  // The countdown's first step runs at once with this frame's duration.
  EXPECT_NEAR(timer->remainingTime, 30.0f - FRAME, 1e-4);
  runtime.Advance(60, FRAME);
  EXPECT_NEAR(timer->remainingTime, 29.0f - FRAME, 1e-3);
  EXPECT_EQ(text->GetText(), "00:28");
  EXPECT_EQ(ring->color, TimerController::GREEN);

  RunUntil([&] { return timer->remainingTime <= 15.0f; });
  EXPECT_EQ(ring->color, TimerController::YELLOW);  // at or just under half
  RunUntil([&] { return timer->remainingTime <= 13.5f; });
  EXPECT_EQ(ring->color, TimerController::YELLOW);  // 45 %
  RunUntil([&] { return timer->remainingTime <= 6.0f; });
  EXPECT_EQ(ring->color, TimerController::RED);  // 20 %

  RunUntil([&] { return timer->remainingTime < 1.0f || session->PlayEnded(); });
  // The frame on which less than one second was left ended the play, showing 00:00, and the
  // session's game over (score below the revive score) ended the timer.
  EXPECT_TRUE(session->PlayEnded());
  EXPECT_EQ(text->GetText(), "00:00");
  EXPECT_FALSE(timer->timerGoing);
  EXPECT_EQ(timer->StartingTime, 0.0f);
  EXPECT_EQ(timer->remainingTime, 0.0f);
  EXPECT_NEAR(runtime.GameTime(), 100 * FRAME + 29.0, 2 * FRAME);
  runtime.Advance(60, FRAME);
  EXPECT_EQ(timer->remainingTime, 0.0f);  // the countdown has stopped
}

TEST_F(TimerTest, PauseKeepsTheTimeEndClearsItResumeAddsThirtySeconds) {
  Build(/*withSession=*/false);
  runtime.Advance(100, FRAME);
  timer->BeginTimer();
  RunUntil([&] { return timer->remainingTime < 1.0f; });
  // Without a session controller nothing ends the play: pause by hand, as a revive offer would.
  timer->PauseTimer();
  const float left = timer->remainingTime;
  runtime.Advance(120, FRAME);
  EXPECT_EQ(timer->remainingTime, left);
  EXPECT_EQ(timer->StartingTime, 30.0f);

  timer->ResumeTimer();
  EXPECT_NEAR(timer->remainingTime, left + 30.0f - FRAME, 1e-4);
  EXPECT_EQ(ring->FillAmount(), 1.0f);  // above the limit: a full gauge
  EXPECT_EQ(ring->color, TimerController::GREEN);
  runtime.Advance(10, FRAME);
  EXPECT_NEAR(timer->remainingTime, left + 30.0f - 11 * FRAME, 1e-3);  // one countdown, not two

  timer->EndTimer();
  EXPECT_FALSE(timer->timerGoing);
  EXPECT_EQ(timer->StartingTime, 0.0f);
  EXPECT_EQ(timer->remainingTime, 0.0f);
}

TEST_F(TimerTest, PauseAndResumeInOneFrameKeepASingleCountdown) {
  Build(/*withSession=*/false);
  runtime.Advance(10, FRAME);
  timer->BeginTimer();
  runtime.Advance(10, FRAME);
  const float before = timer->remainingTime;
  timer->PauseTimer();
  timer->ResumeTimer();
  runtime.Advance(30, FRAME);
  EXPECT_NEAR(timer->remainingTime, before + 30.0f - 31 * FRAME, 1e-3);
}

}  // namespace
