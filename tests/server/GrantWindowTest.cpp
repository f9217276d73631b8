// The kept per-minute window on its own: against an exact count of a long run of grants it
// never lets more than the limit through in any minute, refuses only where the exact count
// of the minute and one second before is at the limit, and reads back what it wrote.

#include <algorithm>
#include <deque>
#include <random>

#include <gtest/gtest.h>

#include "server/GrantWindow.h"

using Server::GRANT_WINDOW_MS;
using Server::GrantWindow;

TEST(GrantWindow, NeverPassesTheLimitAndRefusesAtMostASecondEarly) {
  constexpr int64_t LIMIT = 100;
  std::mt19937 random(12);
  // Gaps from none (several grants in one millisecond) to a few seconds: nearly twice the
  // limit is asked for, and most seconds of the minute have grants.
  std::uniform_int_distribution<int64_t> gap(0, 2'500);
  GrantWindow window;
  std::deque<int64_t> applied;  // times of the grants let through, oldest first
  int64_t now = 1'700'000'000'000;
  int refusals = 0;
  for (int step = 0; step < 20'000; ++step) {
    now += gap(random) / (step % 5 == 0 ? 1 : 10);
    auto inLast = [&](int64_t spanMs) {
      return std::count_if(applied.begin(), applied.end(), [&](int64_t at) { return at >= now - spanMs; });
    };
    while (!applied.empty() && applied.front() < now - 2 * GRANT_WINDOW_MS) applied.pop_front();
    bool allowed = window.GrantsSince(now - GRANT_WINDOW_MS) < LIMIT;
    ASSERT_GE(window.GrantsSince(now - GRANT_WINDOW_MS), inLast(GRANT_WINDOW_MS)) << step;
    if (allowed) {
      window.Add(now);
      applied.push_back(now);
      ASSERT_LE(inLast(GRANT_WINDOW_MS), LIMIT) << step;
    } else {
      ++refusals;
      ASSERT_GE(inLast(GRANT_WINDOW_MS + 999), LIMIT) << step;
    }
    auto reread = GrantWindow::Parse(window.Text());
    ASSERT_TRUE(reread) << window.Text();
    ASSERT_EQ(reread->Text(), window.Text());
  }
  EXPECT_GT(refusals, 1'000);  // the run did press against the limit
}

TEST(GrantWindow, TextsItDidNotWriteAreRefused) {
  for (const char* text : {"x", "1000", "1000 ", "1000 0", "1000 0:0", "1000 -5:1 0:1", "1000 0:1 0:1",
                           "1000 400:1 100:1", "1000 1000:1", "1000 0:1 ", "1000 0:1x"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(GrantWindow::Parse(text));
  }
  EXPECT_TRUE(GrantWindow::Parse(""));
  EXPECT_TRUE(GrantWindow::Parse("1000 2000:3 0:1"));
}
