// The durable outbox over a real SQLite preference file.
#include "economy/CoinOutbox.h"

#include <gtest/gtest.h>

#include "platform/runtime/Log.h"
#include "platform/storage/PreferenceStore.h"
#include "tests/economy/account/FullDisk.h"
#include "tests/server/BackendTestSupport.h"

namespace {

// The wait is 2^(attempts-1) seconds, so 5 attempts give 2^4 = 16, with 0 counted like 1 and a
// ceiling of 64 reached at 7. The case of a million attempts checks that a huge count stays at the
// ceiling instead of overflowing.
TEST(CoinOutboxBackoff, DoublesFromOneSecondUpTo64) {
  const std::pair<int, double> cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {4, 8},  {5, 16},
                                          {6, 32}, {7, 64}, {8, 64}, {30, 64}, {1000000, 64}};
  for (auto [attempts, seconds] : cases) EXPECT_EQ(CoinOutbox::BackoffSeconds(attempts), seconds) << attempts;
}

// Each test gets its own temporary directory, so the preference file does not exist until the test
// opens it. Tests open File() several times on purpose: each call gives a separate store that has
// to read what the others wrote.
class CoinOutboxTest : public ::testing::Test {
 protected:
  std::filesystem::path File() const { return dir.Path() / "preferences.sqlite"; }
  ServerTest::TempDir dir;
};

TEST_F(CoinOutboxTest, EveryCreditIsOnDiskTheMomentItIsAdded) {
  auto store = Engine::PreferenceStore::Open(File());
  CoinOutbox outbox(*store);
  std::string first = outbox.Add("CO", 50, "level").idempotencyKey;
  std::string second = outbox.Add("RS", 100, "").idempotencyKey;
  EXPECT_EQ(first.size(), 32u);
  EXPECT_NE(first, second);

  // A second reader of the same file (as a new game after a crash would be) sees both now,
  // while the first store is still open and has not been closed or flushed by anyone else.
  auto reopened = Engine::PreferenceStore::Open(File());
  CoinOutbox again(*reopened);
  ASSERT_EQ(again.Size(), 2u);
  EXPECT_EQ(again.Entries()[0].idempotencyKey, first);
  EXPECT_EQ(again.Entries()[0].currency, "CO");
  EXPECT_EQ(again.Entries()[0].amount, 50);
  EXPECT_EQ(again.Entries()[0].source, "level");
  EXPECT_EQ(again.Entries()[1].idempotencyKey, second);
  EXPECT_EQ(again.Entries()[1].source, "");
}

TEST_F(CoinOutboxTest, RetriesAreScheduledAndCountedAndSurviveARestartAsDueAtOnce) {
  auto store = Engine::PreferenceStore::Open(File());
  CoinOutbox outbox(*store);
  std::string key = outbox.Add("CO", 20, "wheel").idempotencyKey;
  EXPECT_EQ(outbox.Due(0.0).size(), 1u);
  // Find gives access to the live entry, so the test can mark it as sent the way a sender would.
  outbox.Find(key)->inFlight = true;
  EXPECT_TRUE(outbox.Due(0.0).empty()) << "an entry in flight is not sent twice";
  // Each call adds one attempt and sets the next try to the given time plus the backoff. The first
  // gives 10 + 1 = 11, the second 11 + 2 = 13, hence nothing at 12.9 and one entry at 13.0. It
  // also ends the in-flight state, or the entry would not be due at 13.0 either.
  outbox.ScheduleRetry(key, 10.0);
  outbox.ScheduleRetry(key, 11.0);
  EXPECT_EQ(outbox.Find(key)->attempts, 2);
  EXPECT_TRUE(outbox.Due(12.9).empty());
  EXPECT_EQ(outbox.Due(13.0).size(), 1u);

  // The attempt count is stored but the retry time is not: the reopened entry is due at 0.0
  // although this run had put it off until 13.0.
  store.reset();
  auto reopened = Engine::PreferenceStore::Open(File());
  CoinOutbox again(*reopened);
  ASSERT_EQ(again.Size(), 1u);
  EXPECT_EQ(again.Entries()[0].attempts, 2);
  EXPECT_EQ(again.Due(0.0).size(), 1u) << "after a restart every waiting credit goes out at once";
}

TEST_F(CoinOutboxTest, RemovedCreditsAreGoneFromDisk) {
  auto store = Engine::PreferenceStore::Open(File());
  CoinOutbox outbox(*store);
  std::string keep = outbox.Add("CO", 1, "level").idempotencyKey;
  std::string done = outbox.Add("CO", 2, "level").idempotencyKey;
  outbox.Remove(done);
  // An unknown key is ignored and must leave the other entries alone.
  outbox.Remove("no such key");
  auto reopened = Engine::PreferenceStore::Open(File());
  CoinOutbox again(*reopened);
  ASSERT_EQ(again.Size(), 1u);
  EXPECT_EQ(again.Entries()[0].idempotencyKey, keep);
  // Removing the last credit deletes the preference key itself rather than leaving an empty list
  // behind.
  outbox.Remove(keep);
  auto empty = Engine::PreferenceStore::Open(File());
  EXPECT_FALSE(empty->HasKey(CoinOutbox::OUTBOX_KEY));
}

TEST_F(CoinOutboxTest, AnUnreadableOutboxIsKeptAsideNotThrownAway) {
  // Four ways to fail: no JSON at all, JSON that is not a list, an entry without an amount, and
  // entries that are not objects. With no readable entry the text is kept exactly as stored; the
  // third one would come back with its names in another order if it were parsed and written again.
  const char* texts[] = {"not json", "{\"an\":\"object\"}", "[{\"key\":\"k\",\"currency\":\"CO\"}]", "[1,2]"};
  for (const char* text : texts) {
    auto store = Engine::PreferenceStore::OpenInMemory();
    store->SetString(CoinOutbox::OUTBOX_KEY, text);
    Engine::LogCapture capture;
    // The constructor reads the stored text and logs the failure, so the capture has to exist
    // before it.
    CoinOutbox outbox(*store);
    EXPECT_TRUE(outbox.Empty()) << text;
    EXPECT_EQ(store->GetString(std::string(CoinOutbox::OUTBOX_KEY) + ".unreadable"), text);
    EXPECT_TRUE(capture.Contains("[CoinOutbox] The stored outbox could not be read")) << text;
    // Adding writes the outbox anew under its normal key, which must not touch the copy set aside.
    outbox.Add("CO", 5, "level");
    EXPECT_EQ(store->GetString(std::string(CoinOutbox::OUTBOX_KEY) + ".unreadable"), text) << "still kept";
  }
}

}  // namespace

namespace {

// The name of the first copy; when it is taken, the next copy goes under the same name with "-2"
// added.
const std::string ASIDE = std::string(CoinOutbox::OUTBOX_KEY) + CoinOutbox::UNREADABLE_SUFFIX;

TEST_F(CoinOutboxTest, OnlyTheUnreadableEntriesAreSetAsideAndAKeptCopyIsNeverOverwritten) {
  // Only the second entry has a heldUntil, so both together show that the field may be absent.
  const std::string good1 = R"({"key":"k1","currency":"CO","amount":40,"source":"level","attempts":0})";
  const std::string good2 = R"({"key":"k2","currency":"RS","amount":100,"source":"","attempts":3,"heldUntil":99})";
  struct Case {
    std::string stored;
    std::vector<std::string> kept;  // idempotency keys still in the outbox
    std::string aside;              // what is set aside (empty: nothing)
  };
  // Rejected entries are written out again as a JSON list with their names sorted, so the expected
  // text is alphabetical whatever the input order; text that is no JSON stays as it was. The
  // amount 4294967336 is 2^32 + 40, which would pass for an ordinary credit of 40 if it were cut
  // to 32 bits.
  const Case cases[] = {
      {"[" + good1 + ",1," + good2 + "]", {"k1", "k2"}, "[1]"},
      {"[" + good1 + R"(,{"key":"k3","currency":"CO"}])", {"k1"}, R"([{"currency":"CO","key":"k3"}])"},
      {"[" + good1 + R"(,{"key":"k4","currency":"CO","amount":5,"source":"x","attempts":0,"heldUntil":"soon"}])",
       {"k1"}, R"([{"amount":5,"attempts":0,"currency":"CO","heldUntil":"soon","key":"k4","source":"x"}])"},
      {"not json", {}, "not json"},
      {"[" + good1 + "," + good2 + "]", {"k1", "k2"}, ""},
      // An amount the game never writes is kept aside as written, never cut down to fit.
      {"[" + good1 + R"(,{"key":"k5","currency":"CO","amount":4294967336,"source":"level","attempts":0}])", {"k1"},
       R"([{"amount":4294967336,"attempts":0,"currency":"CO","key":"k5","source":"level"}])"},
      {"[" + good1 + R"(,{"key":"k6","currency":"CO","amount":-40,"source":"level","attempts":0}])", {"k1"},
       R"([{"amount":-40,"attempts":0,"currency":"CO","key":"k6","source":"level"}])"},
      {"[" + good1 + R"(,{"key":"k7","currency":"CO","amount":40,"source":"level","attempts":-1}])", {"k1"},
       R"([{"amount":40,"attempts":-1,"currency":"CO","key":"k7","source":"level"}])"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.stored);
    auto store = Engine::PreferenceStore::OpenInMemory();
    // Takes the first name in advance, so anything set aside in this run has to go to "-2".
    store->SetString(ASIDE, "an earlier kept copy");
    store->SetString(CoinOutbox::OUTBOX_KEY, test.stored);
    {
      CoinOutbox outbox(*store);
      std::vector<std::string> kept;
      for (const CoinCredit& credit : outbox.Entries()) kept.push_back(credit.idempotencyKey);
      EXPECT_EQ(kept, test.kept);
    }
    EXPECT_EQ(store->GetString(ASIDE), "an earlier kept copy") << "never overwritten";
    // A missing key reads as an empty string, which is what the case with two good entries
    // expects.
    EXPECT_EQ(store->GetString(ASIDE + "-2"), test.aside);
    EXPECT_FALSE(store->HasKey(ASIDE + "-3"));
    // What was kept is what the next start reads, with nothing set aside again.
    CoinOutbox again(*store);
    // Had a rejected entry stayed in the stored outbox, this second load would set it aside again
    // under "-3".
    EXPECT_EQ(again.Size(), test.kept.size());
    EXPECT_FALSE(store->HasKey(ASIDE + "-3"));
  }
}

TEST_F(CoinOutboxTest, CreditsGoOutInTheOrderEarnedAPauseHoldsThemAllAndAHoldSkipsOne) {
  auto store = Engine::PreferenceStore::Open(File());
  CoinOutbox outbox(*store);
  std::string a = outbox.Add("CO", 1, "level").idempotencyKey;
  std::string b = outbox.Add("CO", 2, "level").idempotencyKey;
  // Next takes two clocks: game seconds for retries and pauses, UTC seconds for holds. The default
  // of 1000 lies before the hold used below ends, so a held credit stays held unless a call passes
  // a later time.
  auto next = [&](double now, std::int64_t utc = 1000) {
    CoinCredit* credit = outbox.Next(now, utc);
    return credit ? credit->idempotencyKey : std::string("none");
  };
  EXPECT_EQ(next(0.0), a);
  outbox.Find(a)->inFlight = true;
  EXPECT_EQ(next(0.0), "none") << "a later credit does not overtake one in flight";
  // First failure, so the retry is due at 10 + 1 = 11. Until then the whole queue waits behind
  // this credit, which keeps the order earned.
  outbox.ScheduleRetry(a, 10.0);
  EXPECT_EQ(next(10.5), "none") << "nor one waiting for its retry";
  EXPECT_EQ(next(11.0), a);
  // The pause ends exactly at the given time: 29.9 still yields nothing, 30.0 does.
  outbox.PauseUntil(30.0);
  EXPECT_EQ(next(29.9), "none");
  EXPECT_EQ(next(30.0), a);
  // Unlike a retry wait, a hold lets later credits pass. It ends at the given UTC second, so b
  // goes at 86,399 and a is first again at 86,400.
  outbox.Hold(a, 86'400);
  EXPECT_EQ(next(30.0, 86'399), b) << "a credit held for the day lets the others go";
  EXPECT_EQ(next(30.0, 86'400), a) << "and goes first again the next day";

  store.reset();
  auto reopened = Engine::PreferenceStore::Open(File());
  CoinOutbox again(*reopened);
  ASSERT_EQ(again.Size(), 2u);
  EXPECT_EQ(again.Entries()[0].heldUntilUtc, 86'400) << "a hold survives a restart";
  EXPECT_TRUE(again.Entries()[0].MayBeReplayed()) << "an earlier run may have sent it";
  // At UTC 1000 the restored hold is still in force, so the second credit is the one offered.
  EXPECT_EQ(again.Next(0.0, 1000)->idempotencyKey, b);
}

TEST_F(CoinOutboxTest, AWriteThatFailsOnAFullDiskKeepsTheCreditInMemoryUntilSpaceIsFreed) {
  // Declared before the store so that it is destroyed after it.
  FullDisk disk(dir.Path());
  auto store = Engine::PreferenceStore::Open(File());
  CoinOutbox outbox(*store);
  // Written while there is still room, so the file holds one known credit to compare with later.
  outbox.Add("CO", 10, "level");
  disk.SetFull(true);
  Engine::LogCapture capture;
  std::string key = outbox.Add("CO", 25, "wheel").idempotencyKey;
  EXPECT_FALSE(outbox.SavedToDisk());
  EXPECT_EQ(outbox.Size(), 2u) << "kept in memory";
  EXPECT_TRUE(capture.Contains("could not be written to disk yet"));
  EXPECT_FALSE(outbox.RetrySave()) << "still full";
  {
    // The outbox counts both credits from memory, so the file is judged through a separate store.
    auto reader = Engine::PreferenceStore::Open(File());
    EXPECT_EQ(CoinOutbox(*reader).Size(), 1u) << "only the first credit reached the disk";
  }
  disk.SetFull(false);
  // One successful save writes the whole outbox, so the credit that failed earlier needs no second
  // Add and keeps its key.
  EXPECT_TRUE(outbox.RetrySave());
  auto reader = Engine::PreferenceStore::Open(File());
  CoinOutbox again(*reader);
  ASSERT_EQ(again.Size(), 2u);
  EXPECT_EQ(again.Entries()[1].idempotencyKey, key);
}

}  // namespace
