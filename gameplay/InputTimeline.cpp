/*
 * Keeps the presses, releases and revives of a run play by play and turns them into text and back.
 * BeginPlay opens a play, and Add and AddRevive append to the last one; Save writes the text made
 * by ToText. Load reads a file whole and hands it to Parse, which fills a new timeline through the
 * same three methods. Events and revives sit in separate lists, and ToText merges them by step,
 * which relies on both being in step order.
 */
#include "gameplay/InputTimeline.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "platform/runtime/Runtime.h"

// The reference points into the plays vector, so it holds only until the next play is added; set
// further fields such as the seed at once, as Parse does.
InputTimeline::Play& InputTimeline::BeginPlay(int levelIndex, int startScore) {
  Play play;
  play.levelIndex = levelIndex;
  play.startScore = startScore;
  plays.push_back(std::move(play));
  return plays.back();
}

// Parse accepts -1 as a level index, so a timeline begun without a known level still reads back
// after a save. The step is not checked here: the caller must pass steps that do not go backwards.
void InputTimeline::Add(std::int64_t step, bool down) {
  if (plays.empty()) BeginPlay(-1);
  plays.back().events.push_back({step, down});
}

void InputTimeline::AddRevive(std::int64_t step) {
  if (plays.empty()) BeginPlay(-1);
  plays.back().revives.push_back(step);
}

std::string InputTimeline::ToText() const {
  std::string text = fmt::format("ringfall-input {}\n", FORMAT_VERSION);
  text += "# presses (down) and releases (up) at the physics step they arrived, counted from the play's start\n";
  text += fmt::format("seed {}\nfixed-delta {}\n", seed, fixedDelta);
  for (const Play& play : plays) {
    if (play.seed)
      text += fmt::format("play {} {} {}\n", play.levelIndex, play.startScore, *play.seed);
    else
      text += fmt::format("play {} {}\n", play.levelIndex, play.startScore);
    // A revive goes before the presses of its step: the replay grants it first, as it came.
    std::size_t revive = 0;
    // Merges two lists sorted by step. With the events up 300 and down 310 and a revive at 310,
    // the text reads up 300, revive 310, down 310.
    for (const Event& event : play.events) {
      for (; revive < play.revives.size() && play.revives[revive] <= event.step; ++revive)
        text += fmt::format("revive {}\n", play.revives[revive]);
      text += fmt::format("{} {}\n", event.down ? "down" : "up", event.step);
    }
    // Revives later than the last event, or of a play without events, are still waiting here.
    for (; revive < play.revives.size(); ++revive) text += fmt::format("revive {}\n", play.revives[revive]);
  }
  return text;
}

namespace {
// True only if the whole text is one number: "12x", an empty value or one too large for T gives
// false. A failed call may already have overwritten out, so callers give up on false.
template <typename T>
bool ParseNumber(std::string_view text, T& out) {
  if (text.empty()) return false;
  if constexpr (std::is_floating_point_v<T>) {
    try {
      std::size_t used = 0;
      // stod throws on text without a number and on overflow, hence the catch. It also accepts
      // "nan", which the fixed-delta test refuses because it is written as a negated in-range
      // check.
      out = static_cast<T>(std::stod(std::string(text), &used));
      return used == text.size();
    } catch (...) {
      return false;
    }
  } else {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
  }
}

// The space-separated words of a value.
std::vector<std::string_view> Fields(std::string_view text) {
  // The views point into the characters of text and must not outlive them. Repeated spaces make no
  // empty words.
  std::vector<std::string_view> fields;
  while (!text.empty()) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    if (text.empty()) break;
    const std::size_t gap = text.find(' ');
    fields.push_back(text.substr(0, gap));
    text = gap == std::string_view::npos ? std::string_view{} : text.substr(gap + 1);
  }
  return fields;
}
}  // namespace

// Stops at the first bad line, so the caller gets a whole timeline or nothing. The result holds
// numbers only and keeps no view of the text.
std::optional<InputTimeline> InputTimeline::Parse(std::string_view text, std::string_view sourceName,
                                                  std::string* error) {
  InputTimeline timeline;
  auto fail = [&](int line, std::string message) -> std::optional<InputTimeline> {
    if (error) *error = fmt::format("{}:{}: {}", sourceName, line, message);
    return std::nullopt;
  };
  bool headerSeen = false;
  int version = 0;
  int lineNumber = 0;
  std::size_t position = 0;
  // The <= lets an empty text go round once, so lineNumber is 1 when the "empty file" message
  // below uses it.
  while (position <= text.size()) {
    std::size_t end = text.find('\n', position);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(position, end - position);
    position = end + 1;
    ++lineNumber;
    // The comment is cut before the trim, so spaces in front of a '#' go too; trimming '\r' lets
    // files with Windows line ends read.
    if (std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty()) {
      if (end == text.size()) break;
      continue;
    }
    const std::size_t space = line.find(' ');
    const std::string_view word = line.substr(0, space);
    std::string_view value = space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    // The header must be the first line that is not blank or a comment, since version decides
    // below what play and revive lines may hold.
    if (!headerSeen) {
      if (word != "ringfall-input" || !ParseNumber(value, version))
        return fail(lineNumber, fmt::format("not an input timeline (the first line must be \"ringfall-input {}\")",
                                            FORMAT_VERSION));
      if (version < OLDEST_READABLE_VERSION || version > FORMAT_VERSION)
        return fail(lineNumber, fmt::format("unsupported version {}", version));
      headerSeen = true;
    } else if (word == "seed") {
      if (!ParseNumber(value, timeline.seed)) return fail(lineNumber, "\"seed\" needs a whole number");
    } else if (word == "fixed-delta") {
      // A step outside the runtime's range would make one frame run billions of steps.
      if (!ParseNumber(value, timeline.fixedDelta) ||
          !(timeline.fixedDelta >= Engine::Runtime::MIN_FIXED_DELTA && timeline.fixedDelta <= Engine::Runtime::MAX_FIXED_DELTA))
        return fail(lineNumber, fmt::format("\"fixed-delta\" needs a step length from {} to {} seconds, not \"{}\"",
                                            Engine::Runtime::MIN_FIXED_DELTA, Engine::Runtime::MAX_FIXED_DELTA, value));
    } else if (word == "play") {
      const std::vector<std::string_view> fields = Fields(value);
      int level = 0, score = 0;
      std::uint64_t seed = 0;
      if (fields.empty() || !ParseNumber(fields[0], level) || level < -1)
        return fail(lineNumber, "\"play\" needs a level index");
      if (fields.size() > 1 && (!ParseNumber(fields[1], score) || score < 0))
        return fail(lineNumber, "\"play\" takes the score carried in as a whole number");
      if (fields.size() > 2 && (version < 2 || !ParseNumber(fields[2], seed)))
        return fail(lineNumber, version < 2 ? "a play seed needs version 2" : "\"play\" takes its seed as a whole number");
      if (fields.size() > 3) return fail(lineNumber, "\"play\" takes a level index, a score and a seed");
      Play& play = timeline.BeginPlay(level, score);
      if (fields.size() > 2) play.seed = seed;
    } else if (word == "revive") {
      std::int64_t step = 0;
      if (version < 2) return fail(lineNumber, "\"revive\" needs version 2");
      if (!ParseNumber(value, step) || step < 0) return fail(lineNumber, "\"revive\" needs a step number");
      if (timeline.plays.empty()) return fail(lineNumber, "a revive before the first \"play\" line");
      // Equal steps pass, here and for events below. Revives are compared with revives and events
      // with events, so the order between the two kinds is not checked.
      const auto& revives = timeline.plays.back().revives;
      if (!revives.empty() && revives.back() > step) return fail(lineNumber, "steps must not go backwards");
      timeline.AddRevive(step);
    } else if (word == "down" || word == "up") {
      std::int64_t step = 0;
      if (!ParseNumber(value, step) || step < 0) return fail(lineNumber, fmt::format("\"{}\" needs a step number", word));
      if (timeline.plays.empty()) return fail(lineNumber, "an event before the first \"play\" line");
      const auto& events = timeline.plays.back().events;
      if (!events.empty() && events.back().step > step) return fail(lineNumber, "steps must not go backwards");
      timeline.Add(step, word == "down");
    } else {
      return fail(lineNumber, fmt::format("unknown item \"{}\"", word));
    }
    if (end == text.size()) break;
  }
  if (!headerSeen) return fail(lineNumber, "empty file");
  return timeline;
}

bool InputTimeline::Save(const std::filesystem::path& file, std::string* error) const {
  // Written beside the target and renamed over it, so a failed write never leaves half a file.
  std::filesystem::path temporary = file;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (out) out << ToText();
    if (!out) {
      if (error) *error = fmt::format("{}: cannot write the input timeline", file.string());
      return false;
    }
  }
  std::error_code code;
  std::filesystem::rename(temporary, file, code);
  if (code) {
    if (error) *error = fmt::format("{}: cannot write the input timeline ({})", file.string(), code.message());
    // The message above is built first because remove overwrites code.
    std::filesystem::remove(temporary, code);
    return false;
  }
  return true;
}

std::optional<InputTimeline> InputTimeline::LoadReplayable(const std::filesystem::path& file, std::string* error) {
  std::optional<InputTimeline> loaded = Load(file, error);
  if (loaded && loaded->plays.empty()) {
    if (error) *error = fmt::format("{}: the timeline holds no play", file.string());
    return std::nullopt;
  }
  return loaded;
}

std::optional<InputTimeline> InputTimeline::Load(const std::filesystem::path& file, std::string* error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    if (error) *error = fmt::format("{}: cannot open the input timeline", file.string());
    return std::nullopt;
  }
  std::stringstream text;
  text << in.rdbuf();
  return Parse(text.str(), file.string(), error);
}
