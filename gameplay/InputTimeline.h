#pragma once
// The input of a run as presses and releases counted in physics steps: with the level and the
// random seed it determines the game frame for frame, at any frame rate.
//
// A step number is the count of physics steps the play had completed when the press or release
// arrived (0 = before the play's first step); a play starts when its game scene's ball wakes.
// A run may hold several plays (a loss replays, a win goes on to the next level).
//
// A play may also carry the seed its random numbers started from (each play of a run starts
// its own sequence, so what happened between plays, on the reward pages, cannot change it) and
// the steps at which a revive was granted (the revive comes from a rewarded video, whose length
// is not input; the replay grants it at the recorded step instead).
//
// Text file format (one item per line, '#' starts a comment):
//   ringfall-input 2
//   seed 12345
//   fixed-delta 0.02
//   play 3 12 991     <- a play of level index 3 (level number 4), 12 points carried in,
//                        random numbers seeded with 991 at its start (optional)
//   down 40
//   up 57
//   revive 310        <- the play was revived after step 310
//   play 4
//   ...
// Version 1 files (no play seeds, no revives) read as before.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class InputTimeline {
 public:
  static constexpr int FORMAT_VERSION = 2;
  static constexpr int OLDEST_READABLE_VERSION = 1;

  struct Event {
    std::int64_t step = 0;
    bool down = false;
    bool operator==(const Event&) const = default;
  };
  struct Play {
    int levelIndex = -1;
    int startScore = 0;  // the score carried in from earlier wins
    std::optional<std::uint64_t> seed;  // the play's own random seed (absent: the run's stream goes on)
    std::vector<Event> events;
    std::vector<std::int64_t> revives;  // steps after which a revive was granted, in order
    bool operator==(const Play&) const = default;
  };

  std::uint64_t seed = 0;
  double fixedDelta = 0.02;
  std::vector<Play> plays;

  // Starts a new play; Add appends to the last one (starting one of level -1 if none).
  Play& BeginPlay(int levelIndex, int startScore = 0);
  void Add(std::int64_t step, bool down);
  void AddRevive(std::int64_t step);

  std::string ToText() const;
  // Null with a message naming `sourceName` and the line on a malformed file.
  static std::optional<InputTimeline> Parse(std::string_view text, std::string_view sourceName, std::string* error);
  bool Save(const std::filesystem::path& file, std::string* error) const;
  static std::optional<InputTimeline> Load(const std::filesystem::path& file, std::string* error);
  // Load, and refuse a timeline without a play (there is nothing to replay).
  static std::optional<InputTimeline> LoadReplayable(const std::filesystem::path& file, std::string* error);

  bool operator==(const InputTimeline&) const = default;
};
