#pragma once
// The input of a run as presses and releases counted in physics steps: with the level and the
// random seed it determines the game frame for frame, at any frame rate.
//
// A step number is the count of physics steps the play had completed when the press or release
// arrived (0 = before the play's first step); a play starts when its game scene's ball wakes.
// A run may hold several plays (a loss replays, a win goes on to the next level).
//
// Text file format (one item per line, '#' starts a comment):
//   ringfall-input 1
//   seed 12345
//   fixed-delta 0.02
//   play 3 12         <- a play of level index 3 (level number 4), 12 points carried in
//   down 40
//   up 57
//   play 4
//   ...

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class InputTimeline {
 public:
  static constexpr int FORMAT_VERSION = 1;

  struct Event {
    std::int64_t step = 0;
    bool down = false;
    bool operator==(const Event&) const = default;
  };
  struct Play {
    int levelIndex = -1;
    int startScore = 0;  // the score carried in from earlier wins
    std::vector<Event> events;
    bool operator==(const Play&) const = default;
  };

  std::uint64_t seed = 0;
  double fixedDelta = 0.02;
  std::vector<Play> plays;

  // Starts a new play; Add appends to the last one (starting one of level -1 if none).
  Play& BeginPlay(int levelIndex, int startScore = 0);
  void Add(std::int64_t step, bool down);

  std::string ToText() const;
  // Null with a message naming `sourceName` and the line on a malformed file.
  static std::optional<InputTimeline> Parse(std::string_view text, std::string_view sourceName, std::string* error);
  bool Save(const std::filesystem::path& file, std::string* error) const;
  static std::optional<InputTimeline> Load(const std::filesystem::path& file, std::string* error);

  bool operator==(const InputTimeline&) const = default;
};
