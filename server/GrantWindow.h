#pragma once
// One player's grants of the last minute, kept with the ledger as one short text per player
// (table grant_windows), so the per-minute limit costs one point read and one upsert per
// grant whatever the limit and the rate. Counting the ledger's rows of the last minute instead
// cost a scan that grew with the rate.
//
// The grants are counted per whole second: each second keeps how many grants it had and the
// time of its latest one. A second counts in full while its latest grant is in the window, so
// the count is exact unless the window's edge falls inside a second, and then it is the
// larger one: an earlier grant of a second stays counted until the last grant of that second
// leaves. The limit is never passed in any 60 s; a grant may be refused up to a second before
// an exact count would allow it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Server {

// A grant counts against the per-minute limit while it is at most this old.
constexpr int64_t GRANT_WINDOW_MS = 60'000;

class GrantWindow {
 public:
  // The stored text ("" for no grants); nothing when it is not one this class wrote.
  static std::optional<GrantWindow> Parse(std::string_view text);
  std::string Text() const;

  // At least every grant applied at or after `sinceMs` (grants stamped later than the clock
  // now reads, after the clock was set back, count too).
  int64_t GrantsSince(int64_t sinceMs) const;
  // Counts one grant applied at `nowMs` and forgets the seconds that left the window by then.
  void Add(int64_t nowMs);

 private:
  struct Second {
    int64_t lastMs;  // the latest grant of this whole second (or of the seconds merged into it)
    int64_t grants;
  };
  // Oldest first, one per whole second. A second with grants that left the window is dropped
  // at the next grant; a clock set back more than a minute may keep a few more, which are
  // merged into the next newer one past MAX_SECONDS (counted longer, never less).
  std::vector<Second> seconds;
  static constexpr size_t MAX_SECONDS = 64;
};

}  // namespace Server
