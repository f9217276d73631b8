// The payout requests' stored form: what an earlier version stored is ready to go, a cash-out
// waiting for its purchase is never posted before the purchase is bought, and what cannot be
// read is kept aside while the rest stays.
#include "monetization/PayoutOutbox.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/Log.h"
#include "platform/storage/PreferenceStore.h"

namespace {

const std::string READY = R"({"key":"r1","path":"PaypalPayout.php","fields":[["DollarAmountValue","1"]],"attempts":2})";
const std::string WAITING =
    R"({"key":"w1","path":"PaytmPayout.php","fields":[["RupeesAmountValue","50"]],"attempts":0,)"
    R"("awaits":{"item":"50 RS","price":15000,"currency":"CO","catalog":""}})";

TEST(PayoutOutboxStore, EarlierFormsAreReadyWaitingOnesWaitAndUnreadableOnesAreKeptAside) {
  const std::string aside = std::string(PayoutOutbox::OUTBOX_KEY) + PayoutOutbox::UNREADABLE_SUFFIX;
  struct Case {
    std::string stored;
    std::vector<std::string> kept;  // keys still queued, in order
    std::string next;               // the one offered to be posted (empty: none)
    bool setAside;
  };
  const Case cases[] = {
      {"[" + READY + "]", {"r1"}, "r1", false},
      {"[" + WAITING + "," + READY + "]", {"w1", "r1"}, "r1", false},  // a waiting one holds back nothing
      {"[" + WAITING + "]", {"w1"}, "", false},
      {"[" + READY + R"(,{"key":"w2","path":"p","fields":[],"attempts":0,"awaits":{"item":"1 USD","price":0,)"
                     R"("currency":"CO","catalog":""}}])",
       {"r1"}, "r1", true},  // no price: never sent as a purchase of nothing
      {"[" + READY + R"(,{"key":"w3","path":"p","fields":[["a"]],"attempts":0}])", {"r1"}, "r1", true},
      {"not json", {}, "", true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.stored);
    auto store = Engine::PreferenceStore::OpenInMemory();
    store->SetString(PayoutOutbox::OUTBOX_KEY, test.stored);
    Engine::LogCapture quiet;
    PayoutOutbox outbox(*store);
    std::vector<std::string> kept;
    for (const PayoutPost& post : outbox.Entries()) kept.push_back(post.idempotencyKey);
    EXPECT_EQ(kept, test.kept);
    PayoutPost* next = outbox.Next(0.0);
    EXPECT_EQ(next ? next->idempotencyKey : std::string(), test.next);
    EXPECT_EQ(store->HasKey(aside), test.setAside);
    // What is kept reads the same at the next start.
    PayoutOutbox again(*store);
    EXPECT_EQ(again.Entries().size(), test.kept.size());
  }
}

TEST(PayoutOutboxStore, ACashOutIsPostedOnlyWithTheItemItsPurchaseBought) {
  auto store = Engine::PreferenceStore::OpenInMemory();
  PayoutOutbox outbox(*store);
  PayoutPurchase purchase{"5 USD", 80000, "CO", ""};
  const std::string key = outbox.AddAwaitingPurchase("PaypalPayout.php", {{"DollarAmountValue", "5"}}, purchase).idempotencyKey;
  EXPECT_EQ(key.size(), 32u);
  EXPECT_EQ(outbox.Next(0.0), nullptr) << "nothing is posted before the purchase is bought";
  {
    PayoutOutbox restarted(*store);
    ASSERT_EQ(restarted.Entries().size(), 1u);
    EXPECT_TRUE(restarted.Entries()[0].awaitsPurchase);
    EXPECT_EQ(restarted.Entries()[0].purchase.itemId, "5 USD");
    EXPECT_EQ(restarted.Entries()[0].purchase.price, 80000);
  }
  outbox.Complete(key, "instance-7");
  outbox.Complete(key, "instance-8");  // a replayed answer changes nothing
  PayoutOutbox restarted(*store);
  PayoutPost* next = restarted.Next(0.0);
  ASSERT_NE(next, nullptr);
  const Engine::HttpFormFields posted{{"DollarAmountValue", "5"}, {PayoutOutbox::ITEM_INSTANCE_FIELD, "instance-7"}};
  EXPECT_EQ(next->fields, posted);
}

}  // namespace
