/*
 * Wraps the autoplay driver's two play callbacks so that a won play ends up queued with the
 * backend. The start callback asks for a play id and keeps it in a string shared with the end
 * callback, which turns the last recorded play into a timeline of its own and queues it under that
 * id. An empty id means there is nothing to queue.
 */
#include "app/modules/WinProofRecorder.h"

#include <memory>
#include <string>

#include "app/AppModules.h"
#include "app/modules/AutoplayDriver.h"
#include "economy/MyPlayfabAPI.h"
#include "gameplay/InputTimeline.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Random.h"
#include "platform/runtime/Runtime.h"

namespace App {

void AttachWinProofs(AutoplayDriver& driver) {
  // A timeline the driver already has keeps its own seed and step.
  if (!driver.record) {
    driver.record = std::make_shared<InputTimeline>();
    driver.record->seed = Engine::Random::Seed();
    driver.record->fixedDelta = Engine::Runtime::Current().FixedDeltaTime();
  }
  auto playId = std::make_shared<std::string>();
  AutoplayDriver* recorder = &driver;
  std::function<void()> started = std::move(driver.onPlayStarted);
  driver.onPlayStarted = [started, playId, recorder] {
    if (started) started();
    // Emptied before the early return below, so a play that gets no id cannot be queued under the
    // previous one's.
    playId->clear();
    const InputTimeline::Play& play = recorder->record->plays.back();
    MyPlayfabAPI* api = MyPlayfabAPI::instance;
    if (!api || !play.seed) return;
    *playId = api->BeginPlay(play.levelIndex, *play.seed);
  };
  std::function<void(const AutoplayDriver::PlayReport&)> ended = std::move(driver.onPlayEnded);
  driver.onPlayEnded = [ended, playId, recorder](const AutoplayDriver::PlayReport& report) {
    if (ended) ended(report);
    MyPlayfabAPI* api = MyPlayfabAPI::instance;
    if (!report.won || playId->empty() || !api) return;
    InputTimeline proof;
    proof.seed = recorder->record->seed;
    proof.fixedDelta = recorder->record->fixedDelta;
    // Only the play just won goes in, beside the seed and fixed step of the whole recording.
    proof.plays = {recorder->record->plays.back()};
    const InputTimeline::Play& play = proof.plays.front();
    api->QueueWinProof(*playId, play.levelIndex, *play.seed, proof.ToText(), report.steps, report.score);
    playId->clear();
  };
}

}  // namespace App

namespace {

// After the autoplay module (50): its driver, when it made one, records for the proofs too.
void StartWinProofs(Engine::Runtime& runtime, const App::AppOptions&) {
  AutoplayDriver* driver = runtime.FindObjectOfType<AutoplayDriver>();
  if (!driver) {
    Engine::GameObject* host = Engine::GameObject::Create("PlayRecorder");
    Engine::GameObject::DontDestroyOnLoad(host);
    driver = host->AddComponent<AutoplayDriver>();
    driver->mode = AutoplayDriver::Mode::Watch;
  }
  App::AttachWinProofs(*driver);
}

}  // namespace

RINGFALL_APP_MODULE("WinProofs", 60, StartWinProofs);
