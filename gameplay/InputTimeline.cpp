#include "gameplay/InputTimeline.h"

#include <charconv>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

InputTimeline::Play& InputTimeline::BeginPlay(int levelIndex, int startScore) {
  plays.push_back(Play{levelIndex, startScore, {}});
  return plays.back();
}

void InputTimeline::Add(std::int64_t step, bool down) {
  if (plays.empty()) BeginPlay(-1);
  plays.back().events.push_back({step, down});
}

std::string InputTimeline::ToText() const {
  std::string text = fmt::format("ringfall-input {}\n", FORMAT_VERSION);
  text += "# presses (down) and releases (up) at the physics step they arrived, counted from the play's start\n";
  text += fmt::format("seed {}\nfixed-delta {}\n", seed, fixedDelta);
  for (const Play& play : plays) {
    text += fmt::format("play {} {}\n", play.levelIndex, play.startScore);
    for (const Event& event : play.events) text += fmt::format("{} {}\n", event.down ? "down" : "up", event.step);
  }
  return text;
}

namespace {
template <typename T>
bool ParseNumber(std::string_view text, T& out) {
  if (text.empty()) return false;
  if constexpr (std::is_floating_point_v<T>) {
    try {
      std::size_t used = 0;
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
}  // namespace

std::optional<InputTimeline> InputTimeline::Parse(std::string_view text, std::string_view sourceName,
                                                  std::string* error) {
  InputTimeline timeline;
  auto fail = [&](int line, std::string message) -> std::optional<InputTimeline> {
    if (error) *error = fmt::format("{}:{}: {}", sourceName, line, message);
    return std::nullopt;
  };
  bool headerSeen = false;
  int lineNumber = 0;
  std::size_t position = 0;
  while (position <= text.size()) {
    std::size_t end = text.find('\n', position);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(position, end - position);
    position = end + 1;
    ++lineNumber;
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
    if (!headerSeen) {
      int version = 0;
      if (word != "ringfall-input" || !ParseNumber(value, version))
        return fail(lineNumber, "not an input timeline (the first line must be \"ringfall-input 1\")");
      if (version != FORMAT_VERSION) return fail(lineNumber, fmt::format("unsupported version {}", version));
      headerSeen = true;
    } else if (word == "seed") {
      if (!ParseNumber(value, timeline.seed)) return fail(lineNumber, "\"seed\" needs a whole number");
    } else if (word == "fixed-delta") {
      if (!ParseNumber(value, timeline.fixedDelta) || !(timeline.fixedDelta > 0.0 && timeline.fixedDelta < 1.0))
        return fail(lineNumber, "\"fixed-delta\" needs a step length in seconds (0..1)");
    } else if (word == "play") {
      const std::size_t gap = value.find(' ');
      const std::string_view levelText = value.substr(0, gap);
      std::string_view scoreText = gap == std::string_view::npos ? std::string_view{} : value.substr(gap + 1);
      while (!scoreText.empty() && scoreText.front() == ' ') scoreText.remove_prefix(1);
      int level = 0, score = 0;
      if (!ParseNumber(levelText, level) || level < -1) return fail(lineNumber, "\"play\" needs a level index");
      if (!scoreText.empty() && (!ParseNumber(scoreText, score) || score < 0))
        return fail(lineNumber, "\"play\" takes the score carried in as a whole number");
      timeline.BeginPlay(level, score);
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
    std::filesystem::remove(temporary, code);
    return false;
  }
  return true;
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
