/*
 * Checks how events behave when handlers subscribe and unsubscribe in the middle of a call, and
 * the bounds and repeatability of the random numbers. Handlers log or count their calls, so order
 * and omissions show up directly.
 */
#include <gtest/gtest.h>

#include <map>

#include "platform/runtime/Event.h"
#include "platform/runtime/Random.h"

using namespace Engine;

TEST(Events, InvokeInSubscriptionOrderAndSurviveUnsubscribeDuringCall) {
  Event<int> event;
  std::vector<std::string> calls;
  SubscriptionId second = 0;
  // The lambda captures the id by reference and reads it only when invoked, by which time
  // Subscribe has assigned it.
  SubscriptionId first = event.Subscribe([&](int v) {
    calls.push_back("first" + std::to_string(v));
    event.Unsubscribe(first);   // itself
    event.Unsubscribe(second);  // a later one: skipped in this very call
  });
  second = event.Subscribe([&](int v) { calls.push_back("second" + std::to_string(v)); });
  event.Subscribe([&](int v) {
    calls.push_back("third" + std::to_string(v));
    // A handler added during a call waits for the next one, so there is no "late1". Invoke(2) runs
    // the one added by Invoke(1), while the one it adds itself stays silent.
    event.Subscribe([&](int w) { calls.push_back("late" + std::to_string(w)); });
  });
  event.Invoke(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"first1", "third1"}));
  calls.clear();
  event.Invoke(2);
  EXPECT_EQ(calls, (std::vector<std::string>{"third2", "late2"}));
}

TEST(Events, ScopedSubscriptionDropsOnReset) {
  Event<> event;
  int count = 0;
  {
    EventSubscription subscription(event, [&] { ++count; });
    event.Invoke();
  }
  event.Invoke();
  EXPECT_EQ(count, 1);
  EXPECT_EQ(event.Count(), 0u);
}

TEST(RandomNumbers, RangeIsInclusiveExclusiveAndSeedable) {
  Random::InitState(42);
  std::map<int, int> seen;
  for (int i = 0; i < 10000; ++i) seen[Random::Range(0, 5)]++;
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen.begin()->first, 0);
  EXPECT_EQ(seen.rbegin()->first, 4);
  // The standard deviation is sqrt(10000 * 0.2 * 0.8) = 40, so 200 allows five deviations.
  for (auto& [value, count] : seen) EXPECT_NEAR(count, 2000, 200) << value;

  EXPECT_EQ(Random::Range(3, 3), 3);
  EXPECT_EQ(Random::Range(5, 1), 5);
  Random::InitState(7);
  int a = Random::Range(0, 1000000);
  Random::InitState(7);
  EXPECT_EQ(Random::Range(0, 1000000), a);
  for (int i = 0; i < 1000; ++i) {
    float f = Random::Range(-1.0f, 1.0f);
    EXPECT_GE(f, -1.0f);
    EXPECT_LE(f, 1.0f);
  }
}
