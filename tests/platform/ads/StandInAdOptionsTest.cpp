#include <gtest/gtest.h>

#include "platform/ads/StandInAdOptions.h"

using Engine::Ads::StandInAdOptions;

TEST(StandInAdOptions, PresetsAndKeysApplyInOrder) {
  struct Case {
    const char* text;
    double fill, load, init, video;
    StandInAdOptions::User user;
  };
  // Expected values come from the defaults themselves, so changing a default does not break the
  // cases that leave it alone.
  const StandInAdOptions d;
  // Later entries win: `no-fill` sets the rate to 0 and `fill_rate=0.25` then raises it, while
  // `fills-at-once` replaces an earlier 0.5 with 1.0. Spaces around entries are dropped, and an
  // empty text is valid and changes nothing.
  const Case cases[] = {
      {"no-fill", 0.0, d.loadSeconds, d.initializeSeconds, d.rewardedSeconds, StandInAdOptions::User::Person},
      {"fills-at-once", 1.0, 0.0, 0.0, d.rewardedSeconds, StandInAdOptions::User::Person},
      {"closes-early", d.fillRate, d.loadSeconds, d.initializeSeconds, d.rewardedSeconds,
       StandInAdOptions::User::ClosesEarly},
      {" no-fill , fill_rate=0.25, load_seconds=2 ,user=watches,rewarded_seconds=8", 0.25, 2.0, d.initializeSeconds,
       8.0, StandInAdOptions::User::WatchesToEnd},
      {"fill_rate=0.5,fills-at-once", 1.0, 0.0, 0.0, d.rewardedSeconds, StandInAdOptions::User::Person},
      {"", d.fillRate, d.loadSeconds, d.initializeSeconds, d.rewardedSeconds, StandInAdOptions::User::Person},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    StandInAdOptions options;
    std::string error;
    ASSERT_TRUE(StandInAdOptions::ApplyOverrides(c.text, options, error)) << error;
    EXPECT_DOUBLE_EQ(options.fillRate, c.fill);
    EXPECT_DOUBLE_EQ(options.loadSeconds, c.load);
    EXPECT_DOUBLE_EQ(options.initializeSeconds, c.init);
    EXPECT_DOUBLE_EQ(options.rewardedSeconds, c.video);
    EXPECT_EQ(options.user, c.user);
  }
}

TEST(StandInAdOptions, BadEntriesAreNamedAndChangeNothing) {
  // The entries cover a rate outside 0 to 1, text that is no number or has a unit after it,
  // unknown names and values, a negative seed, and "nan", which many number parsers accept.
  const char* bad[] = {"fill_rate=1.5",      "fill_rate=-0.1",      "load_seconds=abc", "load_seconds=2s",
                       "user=robot",         "colour=blue",         "sometimes-fills",  "seed=-3",
                       "native_fills=maybe", "rewarded_seconds=nan"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    StandInAdOptions options;
    std::string error;
    EXPECT_FALSE(StandInAdOptions::ApplyOverrides(text, options, error));
    EXPECT_FALSE(error.empty());
    // Each bad entry is applied to untouched options, so a fresh object shows what they must still
    // be.
    StandInAdOptions fresh;
    EXPECT_DOUBLE_EQ(options.fillRate, fresh.fillRate);
    EXPECT_DOUBLE_EQ(options.loadSeconds, fresh.loadSeconds);
    EXPECT_DOUBLE_EQ(options.rewardedSeconds, fresh.rewardedSeconds);
    EXPECT_EQ(options.user, fresh.user);
    EXPECT_EQ(options.seed, fresh.seed);
  }
}

TEST(StandInAdOptions, JsonSectionKeepsGoodEntriesPastABadOne) {
  StandInAdOptions options;
  std::string error;
  // The bad `user` sits between good entries, and those on both sides of it must be applied.
  EXPECT_FALSE(StandInAdOptions::ApplyJson(
      R"({"fill_rate": 0.75, "user": "nobody", "rewarded_seconds": 3, "native_fills": true, "seed": 42})", options,
      error));
  EXPECT_NE(error.find("user"), std::string::npos);
  EXPECT_DOUBLE_EQ(options.fillRate, 0.75);
  EXPECT_DOUBLE_EQ(options.rewardedSeconds, 3.0);
  EXPECT_TRUE(options.nativeFills);
  EXPECT_EQ(options.seed, 42u);
  // The refused name leaves the user at its default.
  EXPECT_EQ(options.user, StandInAdOptions::User::Person);

  // Valid JSON that is not an object is refused as a whole, and so is text that does not parse.
  // The values set earlier survive both.
  EXPECT_FALSE(StandInAdOptions::ApplyJson("[1, 2]", options, error));
  EXPECT_FALSE(StandInAdOptions::ApplyJson("{not json", options, error));
  EXPECT_DOUBLE_EQ(options.fillRate, 0.75);
}
