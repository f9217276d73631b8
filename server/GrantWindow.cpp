#include "server/GrantWindow.h"

#include <algorithm>
#include <charconv>

// The stored text: the latest grant's time in Unix milliseconds, then one "AGE:GRANTS" per
// second, oldest first, AGE being how many milliseconds that second's latest grant came
// before the latest one (so the last AGE is 0). "1700000059500 59000:3 30250:1 0:2" holds six
// grants. Short integers keep the text small and quick to read on the store's one writer.

namespace Server {
namespace {

int64_t WholeSecond(int64_t ms) { return ms / 1000 - (ms % 1000 < 0 ? 1 : 0); }

bool ReadInt(std::string_view& text, int64_t& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return false;
  text.remove_prefix(static_cast<size_t>(end - text.data()));
  return true;
}

bool Skip(std::string_view& text, char expected) {
  if (text.empty() || text.front() != expected) return false;
  text.remove_prefix(1);
  return true;
}

void AppendInt(std::string& text, int64_t value) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  text.append(digits, end);
}

}  // namespace

std::optional<GrantWindow> GrantWindow::Parse(std::string_view text) {
  GrantWindow window;
  if (text.empty()) return window;
  int64_t newestMs = 0;
  if (!ReadInt(text, newestMs)) return std::nullopt;
  while (!text.empty()) {
    int64_t age = 0;
    int64_t grants = 0;
    if (!Skip(text, ' ') || !ReadInt(text, age) || !Skip(text, ':') || !ReadInt(text, grants)) return std::nullopt;
    int64_t lastMs = 0;
    if (age < 0 || grants < 1 || __builtin_sub_overflow(newestMs, age, &lastMs)) return std::nullopt;
    if (!window.seconds.empty() && WholeSecond(window.seconds.back().lastMs) >= WholeSecond(lastMs))
      return std::nullopt;
    window.seconds.push_back({lastMs, grants});
  }
  if (window.seconds.empty() || window.seconds.back().lastMs != newestMs) return std::nullopt;
  return window;
}

std::string GrantWindow::Text() const {
  std::string text;
  if (seconds.empty()) return text;
  text.reserve(16 + seconds.size() * 10);
  const int64_t newestMs = seconds.back().lastMs;
  AppendInt(text, newestMs);
  for (const Second& second : seconds) {
    text += ' ';
    AppendInt(text, newestMs - second.lastMs);
    text += ':';
    AppendInt(text, second.grants);
  }
  return text;
}

int64_t GrantWindow::GrantsSince(int64_t sinceMs) const {
  int64_t grants = 0;
  for (auto it = seconds.rbegin(); it != seconds.rend() && it->lastMs >= sinceMs; ++it) grants += it->grants;
  return grants;
}

void GrantWindow::Add(int64_t nowMs) {
  const int64_t sinceMs = nowMs - GRANT_WINDOW_MS;
  seconds.erase(std::remove_if(seconds.begin(), seconds.end(), [&](const Second& s) { return s.lastMs < sinceMs; }),
                seconds.end());
  const int64_t second = WholeSecond(nowMs);
  auto at = std::find_if(seconds.begin(), seconds.end(), [&](const Second& s) { return WholeSecond(s.lastMs) >= second; });
  if (at != seconds.end() && WholeSecond(at->lastMs) == second) {
    at->lastMs = std::max(at->lastMs, nowMs);
    ++at->grants;
  } else {
    seconds.insert(at, {nowMs, 1});
  }
  // Merging into the next newer second counts those grants for longer, never for less.
  while (seconds.size() > MAX_SECONDS) {
    seconds[1].grants += seconds[0].grants;
    seconds.erase(seconds.begin());
  }
}

}  // namespace Server
