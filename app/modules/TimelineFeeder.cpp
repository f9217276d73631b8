/*
 * Records the finger events and revives of a play into a timeline, and plays such a timeline back
 * by step. Beginning a replay picks one play and rewinds two cursors, one for finger events and
 * one for revives, which advance independently. Beginning a record sets the play that later notes
 * write to; without one they do nothing.
 */
#include "app/modules/TimelineFeeder.h"

#include "platform/runtime/Log.h"

namespace autoplay {

std::optional<std::uint64_t> TimelineFeeder::BeginReplay(std::shared_ptr<const InputTimeline> from, int playNumber) {
  replay = std::move(from);
  // A negative number wraps to a huge index, which ReplayPlay() treats as past the end.
  replayPlay = static_cast<std::size_t>(playNumber);
  replayEvent = replayRevive = 0;
  const InputTimeline::Play* play = ReplayPlay();
  return play ? play->seed : std::nullopt;
}

void TimelineFeeder::BeginRecord(std::shared_ptr<InputTimeline> into, std::optional<std::uint64_t> seed,
                                 std::uint64_t runSeed, double fixedDelta, int score) {
  record = std::move(into);
  recordPlay = nullptr;
  if (!record) return;
  recordPlay = &record->BeginPlay(-1, score);
  recordPlay->seed = seed;
  // The run-wide values are written with the timeline's first play only.
  if (record->plays.size() == 1) {
    record->seed = runSeed;
    record->fixedDelta = fixedDelta;
  }
}

void TimelineFeeder::NoteLevel(int levelIndex, int startScore) {
  // The level starts as -1, so the first real level noted sticks.
  if (!recordPlay || recordPlay->levelIndex >= 0) return;
  recordPlay->levelIndex = levelIndex;
  recordPlay->startScore = startScore;
}

void TimelineFeeder::NoteFinger(std::int64_t step, bool down) {
  if (!recordPlay) return;
  // Repeated presses or releases change nothing in the ball; keep the file minimal.
  auto& events = recordPlay->events;
  if (!events.empty() && events.back().down == down) return;
  // A play's events therefore start with a press and alternate.
  if (events.empty() && !down) return;
  events.push_back({step, down});
}

void TimelineFeeder::NoteRevive(std::int64_t step) {
  if (recordPlay) recordPlay->revives.push_back(step);
}

const InputTimeline::Play* TimelineFeeder::ReplayPlay() const {
  if (!replay || replayPlay >= replay->plays.size()) return nullptr;
  return &replay->plays[replayPlay];
}

void TimelineFeeder::Feed(std::int64_t now, const std::function<void(bool down)>& apply) {
  const InputTimeline::Play* play = ReplayPlay();
  if (!play) return;
  const auto& events = play->events;
  // Catches up in order: with events at steps 10 and 12, a first call at 12 applies both and warns
  // about 10.
  while (replayEvent < events.size() && events[replayEvent].step <= now) {
    if (events[replayEvent].step < now)
      Engine::Log::Warning("[Autoplay] Replay event came late (the play started after its step).");
    apply(events[replayEvent].down);
    ++replayEvent;
  }
}

std::optional<std::int64_t> TimelineFeeder::TakeDueRevive(std::int64_t now) {
  const InputTimeline::Play* play = ReplayPlay();
  if (!play || replayRevive >= play->revives.size() || play->revives[replayRevive] > now) return std::nullopt;
  // Hands out one revive per call, even when several are due.
  return play->revives[replayRevive++];
}

bool TimelineFeeder::ReviveLeft() const {
  const InputTimeline::Play* play = ReplayPlay();
  return play && replayRevive < play->revives.size();
}

bool TimelineFeeder::AtEnd() const {
  // With three plays, only index 2 or beyond can be the end; unfed finger events don't count.
  if (!replay || replayPlay + 1 < replay->plays.size()) return false;
  return replayPlay >= replay->plays.size() || replayRevive >= replay->plays[replayPlay].revives.size();
}

}  // namespace autoplay
