#pragma once
// The autoplay's tape: it records every press and release the ball gets (and the revives a
// play was granted) into an InputTimeline, and feeds a recorded one back play by play, each
// event at its step.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "gameplay/InputTimeline.h"

namespace autoplay {

class TimelineFeeder {
 public:
  // A new play with this number (0 = the first) starts. `replay` is fed from, `record` is
  // written to (either may be null). Returns the seed the recorded play started from, when
  // replaying one that has it.
  std::optional<std::uint64_t> BeginReplay(std::shared_ptr<const InputTimeline> replay, int playNumber);
  // Starts recording the new play into `record` (nothing when null).
  void BeginRecord(std::shared_ptr<InputTimeline> record, std::optional<std::uint64_t> seed,
                   std::uint64_t runSeed, double fixedDelta, int score);

  // -- Recording
  bool Recording() const { return recordPlay != nullptr; }
  // The play's level, once the game knows it (only the first call counts).
  void NoteLevel(int levelIndex, int startScore);
  bool LevelNoted() const { return !recordPlay || recordPlay->levelIndex >= 0; }
  // A press or release the ball got at this play step.
  void NoteFinger(std::int64_t step, bool down);
  void NoteRevive(std::int64_t step);

  // -- Replaying
  // Hands every event due by `now` to `apply`, in order (a late one with a warning).
  void Feed(std::int64_t now, const std::function<void(bool down)>& apply);
  // The step of a recorded revive due by `now`, taken off the tape.
  std::optional<std::int64_t> TakeDueRevive(std::int64_t now);
  // The play being replayed has a revive still to come.
  bool ReviveLeft() const;
  // The last recorded play has been fed with all its revives.
  bool AtEnd() const;

 private:
  const InputTimeline::Play* ReplayPlay() const;

  std::shared_ptr<const InputTimeline> replay;
  std::shared_ptr<InputTimeline> record;
  std::size_t replayPlay = 0, replayEvent = 0, replayRevive = 0;
  InputTimeline::Play* recordPlay = nullptr;
};

}  // namespace autoplay
