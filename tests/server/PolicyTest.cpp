// The title's economy policy as the client meets it: named sources with per-grant and daily
// caps, the once-only rating reward and rating marker, and the grant rate limit. Refusals
// change nothing.

#include <atomic>

#include <gtest/gtest.h>

#include "server/BackendStore.h"
#include "server/GrantGuard.h"
#include "tests/server/BackendTestSupport.h"

using namespace ServerTest;

namespace {
// An absent errorDetails ends only this helper, since ASSERT returns from the function it stands
// in; the calling test runs on. The at() lookups throw on a missing key, which gtest also counts
// as a failure.
void ExpectPolicyRefusal(const Answer& answer) {
  EXPECT_EQ(answer.status, 400) << answer.raw;
  EXPECT_EQ(answer.Error(), "InvalidParams") << answer.raw;
  ASSERT_TRUE(answer.body.contains("errorDetails")) << answer.raw;
  EXPECT_FALSE(answer.body.at("errorDetails").at("GrantSource").empty());
}
}  // namespace

// Walks the table below against one player, so the caps are tested while paid amounts pile up. The
// last call sends no tags at all and must be refused just as an empty source is.
TEST(Policy, CoinGrantsNeedAKnownSourceAndStayUnderItsPerGrantCap) {
  RunningBackend server(TitleWithoutWinProofs());
  Player player = server.NewPlayer("policy-sources");
  struct Case {
    int amount;
    const char* source;
    bool paid;
  };
  // Amounts sit on both sides of a cap: level pays 237 and refuses 238, so the cap itself is still
  // payable. LEVEL is refused although level exists, so names match by exact case.
  const Case cases[] = {
      {237, "level", true},      {238, "level", false},     {2499, "bigreward", true}, {2500, "bigreward", false},
      {50, "shopvideo", true},   {51, "shopvideo", false},  {900, "wheel", true},      {10, "", false},
      {10, "cheat", false},      {10, "LEVEL", false},      {500, "survey", true},     {500, "offerwall", true},
  };
  // Grows only on paid rows: 237 + 2499 + 50 + 900 + 500 + 500 = 4686. A refusal that still moved
  // coins would push the balance or the ledger off this sum.
  int64_t expected = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.amount) + " from '" + c.source + "'");
    Answer answer = player.Grant(c.amount, c.source);
    if (c.paid) {
      EXPECT_EQ(answer.status, 200) << answer.raw;
      expected += c.amount;
    } else {
      ExpectPolicyRefusal(answer);
    }
  }
  // No CustomTags at all.
  ExpectPolicyRefusal(player.Call("AddUserVirtualCurrency", {{"VirtualCurrency", "CO"}, {"Amount", 10}}));
  EXPECT_EQ(player.Balance(), expected);
  EXPECT_EQ(LedgerSum(server.DataDir(), player.playFabId, "CO"), expected);
}

TEST(Policy, DailyCapsRefuseTheGrantThatWouldPassThem) {
  auto title = TitleWithoutWinProofs();
  // The cap has to be lowered before the backend is built, because the title is handed over in its
  // constructor.
  title["economyPolicy"]["grantSources"]["level"]["maxPerDay"] = 300;
  RunningBackend server(title);
  Player player = server.NewPlayer("policy-daily");
  EXPECT_EQ(player.Grant(200, "level").status, 200);
  // 200 is within the per-grant cap, but 200 + 200 = 400 passes the day's 300.
  Answer overTheDay = player.Grant(200, "level");
  ExpectPolicyRefusal(overTheDay);
  // Only this refusal passes with the day, and the client can tell it without reading words.
  EXPECT_EQ(overTheDay.body["errorDetails"]["DailyLimit"], nlohmann::json::array({"level"})) << overTheDay.raw;
  // This amount breaks both the per-grant and the daily cap. The per-grant refusal wins, so a
  // client is not told to come back tomorrow for a grant that could never be paid.
  Answer overTheGrant = player.Grant(100000, "level");
  ExpectPolicyRefusal(overTheGrant);
  EXPECT_FALSE(overTheGrant.body["errorDetails"].contains("DailyLimit")) << overTheGrant.raw;
  // Lands exactly on 300, which shows that the refused grants used up nothing of the day. The
  // single coin after it is then too much.
  EXPECT_EQ(player.Grant(100, "level").status, 200);
  ExpectPolicyRefusal(player.Grant(1, "level"));
  EXPECT_EQ(player.Grant(40, "shopvideo").status, 200);  // other sources keep their own cap
  Player other = server.NewPlayer("policy-daily-other");  // and other players theirs
  EXPECT_EQ(other.Grant(200, "level").status, 200);
  EXPECT_EQ(player.Balance(), 340);
}

TEST(Policy, TheRatingRewardAndTheRatingMarkerArePaidOncePerPlayer) {
  RunningBackend server(TitleWithoutWinProofs());
  Player player = server.NewPlayer("policy-rating");
  // One over the marker's cap, tried first: the refusal must leave the once-only payment open for
  // the 100 that follows.
  ExpectPolicyRefusal(player.Grant(101, "", std::nullopt, "RS"));
  EXPECT_EQ(player.Grant(100, "", std::nullopt, "RS").status, 200);
  ExpectPolicyRefusal(player.Grant(100, "", std::nullopt, "RS"));
  ExpectPolicyRefusal(player.Grant(1, "rating", std::nullopt, "RS"));
  // The same order for the coins: 501 is refused without spending the reward, 500 is paid, and
  // after that neither the full amount nor a single coin passes.
  ExpectPolicyRefusal(player.Grant(501, "rating"));
  EXPECT_EQ(player.Grant(500, "rating").status, 200);
  ExpectPolicyRefusal(player.Grant(500, "rating"));
  ExpectPolicyRefusal(player.Grant(1, "rating"));
  EXPECT_EQ(player.Balance("CO"), 500);
  EXPECT_EQ(player.Balance("RS"), 100);

  Player other = server.NewPlayer("policy-rating-other");
  EXPECT_EQ(other.Grant(500, "rating").status, 200);
}

TEST(Policy, TooManyGrantsPerMinuteAreRateLimited) {
  auto title = TitleWithoutWinProofs();
  title["economyPolicy"]["maxGrantsPerMinute"] = 3;
  RunningBackend server(title);
  Player player = server.NewPlayer("policy-rate");
  // ASSERT stops the test here if a grant fails, as the fourth call means something only once
  // three are paid.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(player.Grant(10, "level").status, 200);
  // Amount and source are as good as in the three paid grants, so the rate alone can refuse this
  // one.
  Answer limited = player.Grant(10, "level");
  EXPECT_EQ(limited.status, 429) << limited.raw;
  EXPECT_EQ(limited.Error(), "APIClientRequestRateLimitExceeded");
  EXPECT_EQ(limited.body.at("errorCode"), 1199);
  EXPECT_EQ(player.Spend(5).status, 200);  // spending is not a grant
  EXPECT_EQ(server.NewPlayer("policy-rate-other").Grant(10, "level").status, 200);
  // Three grants of 10 less the 5 spent; the limited grant added nothing.
  EXPECT_EQ(player.Balance(), 25);
}

// The rate window and the daily caps move with the clock (manual clock, store level).
TEST(Policy, TheRateWindowAndTheDailyCapsMoveOnWithTime) {
  TempDir dir;
  std::string error;
  auto json = TitleWithoutWinProofs();
  json["economyPolicy"]["maxGrantsPerMinute"] = 2;
  json["economyPolicy"]["grantSources"]["level"]["maxPerDay"] = 300;
  auto title = Server::TitleConfig::Parse(json, error);
  ASSERT_TRUE(title) << error;
  // 23:58:00 UTC
  std::atomic<int64_t> now{19'000 * Server::MILLISECONDS_PER_DAY + Server::MILLISECONDS_PER_DAY - 120'000};
  // The store asks this lambda for the time, so each addition to now moves its clock without any
  // waiting. Midnight is 120 s away and the steps below add up to 120.5 s.
  Server::BackendStore store(TestStore(dir.Path()), *title, [&] { return now.load(); });
  ASSERT_TRUE(store.Open(error)) << error;
  auto login = store.Login(Server::IdentityKind::CustomId, "clock-player", true);
  ASSERT_TRUE(login.Ok());
  std::string id = login.data.at("PlayFabId");
  auto grant = [&](int amount) {
    return store.ChangeCurrency({id, "CO", amount, false, std::string("level"), std::nullopt, ""});
  };

  EXPECT_TRUE(grant(200).Ok());
  now += 1'000;
  EXPECT_TRUE(grant(100).Ok());
  // Both limits are reached here, two grants in the minute and 300 coins in the day. The answer
  // names the rate, so the rate is judged before the cap.
  auto limited = grant(1);
  ASSERT_FALSE(limited.Ok());
  EXPECT_EQ(limited.error->kind, Server::WireErrorKind::APIClientRequestRateLimitExceeded);
  now += 59'500;  // 23:59:00.5: the first grant left the window, but the day's 300 are paid
  // Only the grant made 59.5 s ago still counts. Had the refused attempt at that same moment
  // counted too, the window would be full and the rate error would come back instead.
  auto capped = grant(1);
  ASSERT_FALSE(capped.Ok());
  EXPECT_EQ(capped.error->kind, Server::WireErrorKind::InvalidParams);
  now += 60'000;  // 00:00:00.5 the next day
  EXPECT_TRUE(grant(237).Ok());
  auto inventory = store.Inventory(id);
  // 200 + 100 on the first day and 237 on the next.
  EXPECT_EQ(inventory.data.at("VirtualCurrency").at("CO"), 537);
  store.Close();
}
