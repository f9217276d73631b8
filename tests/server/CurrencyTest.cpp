// Balance changes: concurrent spending never overdraws and matches the ledger, idempotency
// keys apply a change once, and catalogue purchases check item, currency, price and funds.

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/server/BackendTestSupport.h"

using namespace ServerTest;

// 900 / 15 = 60, so of the 120 tries exactly 60 must succeed and 60 be refused, in whatever order
// the threads run. If two spends could both act on the same old balance, more than 60 would pass
// or the ledger would disagree with the balance.
TEST(Currency, OverlappingSubtractionsNeverOverdrawAndMatchTheLedger) {
  RunningBackend server;
  Player owner = server.NewPlayer("spender");
  ASSERT_EQ(owner.Grant(900, "wheel").status, 200);

  constexpr int THREADS = 4;
  constexpr int TRIES = 30;
  constexpr int PRICE = 15;  // 4 * 30 * 15 = 1800 asked for, 900 there
  std::atomic<int> accepted{0}, refused{0}, negative{0}, other{0};
  std::vector<std::thread> spenders;
  spenders.reserve(THREADS);
  for (int t = 0; t < THREADS; ++t)
    spenders.emplace_back([&] {
      // A connection per thread lets the requests overlap, and the shared ticket makes them all
      // spend from one account.
      Player same(server.Port(), server.TitleId(), owner.deviceId);
      same.ticket = owner.ticket;
      for (int i = 0; i < TRIES; ++i) {
        Answer answer = same.Spend(PRICE);
        if (answer.status == 200) {
          ++accepted;
          if (answer.Data().at("Balance").get<int64_t>() < 0) ++negative;
        } else if (answer.Error() == "InsufficientFunds") {
          ++refused;
        } else {
          // Lost connections and errors of any other name land here; the count must stay 0, or the
          // sums below would prove little.
          ++other;
        }
      }
    });
  for (auto& spender : spenders) spender.join();

  EXPECT_EQ(other.load(), 0);
  EXPECT_EQ(negative.load(), 0);
  EXPECT_EQ(accepted.load(), 900 / PRICE);
  EXPECT_EQ(accepted + refused, THREADS * TRIES);
  int64_t balance = owner.Balance();
  EXPECT_EQ(balance, 900 - accepted * PRICE);
  // The ledger holds the grant of +900 as well as the spends, so its sum is the balance itself:
  // 900 - 60 * 15 = 0.
  EXPECT_EQ(LedgerSum(server.DataDir(), owner.playFabId, "CO"), balance);
}

TEST(Currency, ARepeatedIdempotencyKeyAppliesOnceAndAnswersTheSame) {
  RunningBackend server;
  Player player = server.NewPlayer("idempotent");

  Answer first = player.Grant(200, "survey", "grant-1");
  ASSERT_EQ(first.status, 200) << first.raw;
  Answer repeat = player.Grant(200, "survey", "grant-1");
  ASSERT_EQ(repeat.status, 200) << repeat.raw;
  EXPECT_EQ(repeat.Data(), first.Data());
  EXPECT_EQ(player.Balance(), 200);

  Answer spent = player.Spend(30, "spend-1");
  ASSERT_EQ(spent.status, 200);
  ASSERT_EQ(player.Grant(10, "level").status, 200);  // the stored answer is not recomputed
  // The balance went 200, 170, 180. The repeat must give the answer stored at 170, although the
  // account holds 180 by now.
  EXPECT_EQ(player.Spend(30, "spend-1").Data(), spent.Data());
  EXPECT_EQ(player.Balance(), 180);

  // The same key sent at once from several connections is still applied once.
  std::vector<std::thread> racers;
  // The vector has its full size before the threads start, so each writes its own element without
  // a lock and nothing is reallocated under them.
  std::vector<Answer> answers(6);
  for (size_t i = 0; i < answers.size(); ++i)
    racers.emplace_back([&, i] {
      Player same(server.Port(), server.TitleId(), player.deviceId);
      same.ticket = player.ticket;
      answers[i] = same.Grant(5, "level", "race-key");
    });
  for (auto& racer : racers) racer.join();
  for (const auto& answer : answers) {
    ASSERT_EQ(answer.status, 200) << answer.raw;
    EXPECT_EQ(answer.Data(), answers[0].Data());
  }
  // Applied once, the six grants of 5 turn 180 into 185; applied each time they would make 210.
  EXPECT_EQ(player.Balance(), 185);

  // A key belongs to one call; reusing it for another is refused and changes nothing.
  Answer reused = player.Spend(1, "grant-1");
  EXPECT_EQ(reused.status, 400);
  EXPECT_EQ(reused.Error(), "InvalidParams");
  EXPECT_EQ(player.Balance(), 185);
  // The four rows are +200, -30, +10 and +5, which add up to 185; neither the repeats nor the
  // refused reuse left one.
  EXPECT_EQ(LedgerRows(server.DataDir(), player.playFabId), 4);
  EXPECT_EQ(LedgerSum(server.DataDir(), player.playFabId, "CO"), 185);

  // Keys are per player: another player's identical key is a new change.
  Player other = server.NewPlayer("other-player");
  EXPECT_EQ(other.Grant(200, "survey", "grant-1").Data().at("Balance"), 200);
}

TEST(Currency, PurchasesCheckItemCurrencyPriceAndFunds) {
  RunningBackend server;
  Player player = server.NewPlayer("cash-out");
  // 5 * 2499 + 5 = 12500, which is 2500 short of the price, so the last refusal below can only be
  // about funds.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(player.Grant(2499, "bigreward").status, 200);
  ASSERT_EQ(player.Grant(5, "level").status, 200);  // 12500

  struct Case {
    nlohmann::json request;
    const char* error;
  };
  // Apart from the last, each request is wrong in one respect and must get the error named for it.
  // The price of 1 would be affordable, so it shows that the server compares the price sent with
  // the catalogue's.
  const Case refusals[] = {
      {{{"ItemId", "2 USD"}, {"VirtualCurrency", "CO"}, {"Price", 15000}}, "ItemNotFound"},
      {{{"ItemId", "1 USD"}, {"VirtualCurrency", "CO"}, {"Price", 15000}, {"CatalogVersion", "old"}}, "ItemNotFound"},
      {{{"ItemId", "1 USD"}, {"VirtualCurrency", "GV"}, {"Price", 15000}}, "InvalidVirtualCurrency"},
      {{{"ItemId", "1 USD"}, {"VirtualCurrency", "RS"}, {"Price", 15000}}, "WrongVirtualCurrency"},
      {{{"ItemId", "1 USD"}, {"VirtualCurrency", "CO"}, {"Price", 1}}, "WrongPrice"},
      {{{"ItemId", "50 RS"}, {"VirtualCurrency", "CO"}, {"Price", 15000}}, "InsufficientFunds"},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.request.dump());
    Answer answer = player.Call("PurchaseItem", c.request);
    EXPECT_EQ(answer.status, 400) << answer.raw;
    EXPECT_EQ(answer.Error(), c.error) << answer.raw;
  }
  EXPECT_EQ(player.Balance(), 12500);

  // 12500 + 2499 + 1 = 15000; a balance equal to the price must be enough.
  ASSERT_EQ(player.Grant(2499, "bigreward").status, 200);
  ASSERT_EQ(player.Grant(1, "level").status, 200);  // 15000: exactly the price
  nlohmann::json buy = {{"ItemId", "50 RS"}, {"VirtualCurrency", "CO"}, {"Price", 15000},
                        {"CustomTags", {{"IdempotencyKey", "cashout-1"}}}};
  Answer bought = player.Call("PurchaseItem", buy);
  ASSERT_EQ(bought.status, 200) << bought.raw;
  // Nothing is left after the first purchase, so this can only succeed by replaying the stored
  // answer.
  Answer again = player.Call("PurchaseItem", buy);
  EXPECT_EQ(again.Data(), bought.Data());
  EXPECT_EQ(player.Balance(), 0);
  Answer inventory = player.Call("GetUserInventory", nlohmann::json::object());
  // One instance, with the id from the first answer, shows that the repeat did not deliver a
  // second item.
  ASSERT_EQ(inventory.Data().at("Inventory").size(), 1u);
  EXPECT_EQ(inventory.Data().at("Inventory")[0].at("ItemInstanceId"), bought.Data().at("Items")[0].at("ItemInstanceId"));
  EXPECT_EQ(LedgerSum(server.DataDir(), player.playFabId, "CO"), 0);

  // Without a key this is a new purchase and not a repeat, so it is checked against the empty
  // balance.
  Answer broke = player.Call("PurchaseItem", {{"ItemId", "50 RS"}, {"VirtualCurrency", "CO"}, {"Price", 15000}});
  EXPECT_EQ(broke.Error(), "InsufficientFunds");
  EXPECT_EQ(player.Balance(), 0);
}
