#include "gameplay/TimerController.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "gameplay/GameController.h"
#include "gameplay/GamePorts.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/Time.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

void TimerController::Awake() { instance.Set(this); }

void TimerController::OnDestroy() {
  instance.Leave(this);
}

void TimerController::Start() {
  timerGoing = false;
  StartCoroutine(StartDisplay());
}

int TimerController::LevelNumber() {
  if (auto* app = GamePorts::Find<GamePorts::AppGameController>()) return app->CurrentLevelNumber();
  return GameController::CurrentLevelIndex() + 1;
}

std::string TimerController::FormatTime(float seconds) {
  // A time span of the seconds, to the nearest millisecond (halves away from zero); the
  // pattern shows the minutes and seconds components, without a sign.
  const double scaled = static_cast<double>(seconds) * 1000.0;
  const std::int64_t milliseconds = static_cast<std::int64_t>(scaled + (scaled >= 0 ? 0.5 : -0.5));
  const std::int64_t wholeSeconds = std::llabs(milliseconds / 1000);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(wholeSeconds / 60 % 60),
                static_cast<int>(wholeSeconds % 60));
  return text;
}

glm::vec4 TimerController::TintFor(float fill) {
  if (fill > 0.5f) return GREEN;
  if (fill > 0.2f) return YELLOW;
  return RED;
}

void TimerController::Show(float seconds) {
  const double scaled = static_cast<double>(seconds) * 1000.0;
  timePlaying = static_cast<std::int64_t>(scaled + (scaled >= 0 ? 0.5 : -0.5));
  if (TimerText) TimerText->SetText(FormatTime(seconds));
}

Engine::Routine TimerController::StartDisplay() {
  // The wait lets the session controller tell the app layer the level number first.
  co_await Engine::WaitForSeconds(START_DISPLAY_DELAY);
  Show(TimeLimit(LevelNumber()));
}

void TimerController::BeginTimer() {
  timerGoing = true;
  StartingTime = remainingTime = TimeLimit(LevelNumber());
  StartCountdown();
}

void TimerController::PauseTimer() { timerGoing = false; }

void TimerController::EndTimer() {
  timerGoing = false;
  StartingTime = 0.0f;
  remainingTime = 0.0f;
}

void TimerController::ResumeTimer() {
  timerGoing = true;
  remainingTime += REVIVE_EXTRA_TIME;
  StartCountdown();
}

void TimerController::StartCountdown() {
  // A countdown stopped by a pause ends only on its next frame; one started before that must
  // not run beside it, or the time would drain twice as fast.
  if (countdown) StopCoroutine(countdown);
  countdown = StartCoroutine(Countdown());
}

Engine::Routine TimerController::Countdown() {
  while (timerGoing) {
    remainingTime -= Engine::Time::DeltaTime();
    Show(remainingTime);
    if (TimerRingFill) TimerRingFill->SetFillAmount(StartingTime > 0.0f ? remainingTime / StartingTime : 0.0f);
    // GameOver pauses or ends this timer at once, so the loop stops on its next frame.
    if (remainingTime < LOSS_THRESHOLD) GameController::GameOver();
    if (TimerRingFill) TimerRingFill->color = TintFor(TimerRingFill->FillAmount());
    co_await Engine::NextFrame();
  }
}
