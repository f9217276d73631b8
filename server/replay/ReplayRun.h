#pragma once
// Replays one recorded play of one level headless, with the game's own scene and simulation
// code on the manual clock, and says whether the recorded input wins that level from that
// seed. It runs in the replay worker process (ringfall-replay), never inside the backend: the
// game's code keeps process-wide state (the current preference store, the random stream), and
// a worker that crashes or hangs on a hostile timeline only costs the backend a restart of it.

#include <cstdint>
#include <string>

namespace Replay {

struct Job {
  int levelIndex = -1;      // the level the server issued the play for
  std::uint64_t seed = 0;   // the play's random seed the server knows
  std::string timeline;     // the client's InputTimeline text with exactly that one play
};

struct Verdict {
  bool won = false;
  std::string reason;       // why it did not win (empty when it did)
  int score = 0;            // session score at the end of the play
  int startScore = 0;       // score the play carried in
  std::int64_t steps = 0;   // physics steps from the play's start to the win
  int revives = 0;
  std::int64_t simulatedMs = 0;  // steps x the physics step, in milliseconds
};

Verdict ReplayPlay(const Job& job);

// Game seconds after which a replay is given up as not winning (the level timer ends a real
// play long before).
constexpr double MAX_REPLAY_GAME_SECONDS = 400.0;

}  // namespace Replay
