// The durable outbox over a real SQLite preference file.
#include "economy/CoinOutbox.h"

#include <gtest/gtest.h>

#include "platform/runtime/Log.h"
#include "platform/storage/PreferenceStore.h"
#include "tests/server/BackendTestSupport.h"

namespace {

TEST(CoinOutboxBackoff, DoublesFromOneSecondUpTo64) {
  const std::pair<int, double> cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {4, 8},  {5, 16},
                                          {6, 32}, {7, 64}, {8, 64}, {30, 64}, {1000000, 64}};
  for (auto [attempts, seconds] : cases) EXPECT_EQ(CoinOutbox::BackoffSeconds(attempts), seconds) << attempts;
}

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
  outbox.Find(key)->inFlight = true;
  EXPECT_TRUE(outbox.Due(0.0).empty()) << "an entry in flight is not sent twice";
  outbox.ScheduleRetry(key, 10.0);
  outbox.ScheduleRetry(key, 11.0);
  EXPECT_EQ(outbox.Find(key)->attempts, 2);
  EXPECT_TRUE(outbox.Due(12.9).empty());
  EXPECT_EQ(outbox.Due(13.0).size(), 1u);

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
  outbox.Remove("no such key");
  auto reopened = Engine::PreferenceStore::Open(File());
  CoinOutbox again(*reopened);
  ASSERT_EQ(again.Size(), 1u);
  EXPECT_EQ(again.Entries()[0].idempotencyKey, keep);
  outbox.Remove(keep);
  auto empty = Engine::PreferenceStore::Open(File());
  EXPECT_FALSE(empty->HasKey(CoinOutbox::OUTBOX_KEY));
}

TEST_F(CoinOutboxTest, AnUnreadableOutboxIsKeptAsideNotThrownAway) {
  const char* texts[] = {"not json", "{\"an\":\"object\"}", "[{\"key\":\"k\",\"currency\":\"CO\"}]", "[1,2]"};
  for (const char* text : texts) {
    auto store = Engine::PreferenceStore::OpenInMemory();
    store->SetString(CoinOutbox::OUTBOX_KEY, text);
    Engine::LogCapture capture;
    CoinOutbox outbox(*store);
    EXPECT_TRUE(outbox.Empty()) << text;
    EXPECT_EQ(store->GetString(std::string(CoinOutbox::OUTBOX_KEY) + ".unreadable"), text);
    EXPECT_TRUE(capture.Contains("[CoinOutbox] The stored outbox could not be read")) << text;
    outbox.Add("CO", 5, "level");
    EXPECT_EQ(store->GetString(std::string(CoinOutbox::OUTBOX_KEY) + ".unreadable"), text) << "still kept";
  }
}

}  // namespace
