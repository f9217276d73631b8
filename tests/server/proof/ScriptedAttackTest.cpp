// A script that mints coins on free accounts gets no cash-out paid, while a player who won the
// challenge cashes out as before. Both against the backend as the game embeds it (the shipped
// title, the real replay worker, loopback HTTP), on the manual clock.
//
// The attacker does what such a script does: a new account, grants inside every cap with no
// proof (the big reward three times, wheel prizes, level coins, surveys, shop videos, offerwall
// coins, the rating reward), day after day, until its balance buys the cheapest cash-out or a
// week has passed; then the purchase and the payout request, as the app posts them. The one
// source that still pays on the client's word (the rating reward, once) stays unproven; a
// cash-out bought with such coins would be held for the operator (ProvenCoinsTest).

#include <gtest/gtest.h>

#include <string>

#include "server/BackendStore.h"
#include "tests/server/proof/ProvingBackend.h"

namespace {

using ServerTest::Answer;

constexpr int ONE_DOLLAR = 15000;

// What the app posts after buying the cash-out item `instance`.
std::string PaypalPost(const std::string& playFabId, const std::string& instance) {
  return "FullNameFieldValue=Mallory+Script&PaypalEmailFieldValue=mallory%40example.com&DollarAmountValue=1"
         "&PlayfabIdValue=" + playFabId + "&UserCountryValue=India&UserPayoutDateValue=12%2F20%2F2026+03%3A31%3A30"
         "&GameNameValue=Ringfall&ItemInstanceId=" + instance;
}

class ScriptedAttack : public ::testing::Test, protected ProofTest::ProvingBackend {
 protected:
  // The account's payouts that are (or will be) paid without the operator's look, and held ones.
  struct Payouts {
    int payable = 0;
    int held = 0;
    std::string reasons;
  };
  Payouts PayoutsOf(const std::string& playFabId) {
    Payouts payouts;
    auto db = ServerTest::OpenTestStore(DataDir());
    auto rows = db->Query("SELECT status, reason FROM payouts WHERE playfab_id = ?1", playFabId);
    while (rows.Step()) {
      const std::string status = rows.Text(0);
      if (status == "pending" || status == "approved") ++payouts.payable;
      if (status == "held") ++payouts.held;
      payouts.reasons += rows.Text(1) + "\n";
    }
    return payouts;
  }

  int64_t ProvenCoins() {
    auto db = ServerTest::OpenTestStore(DataDir());
    return Server::BackendStore::ProvenCoins(*db, player->playFabId, "CO");
  }

  // Buys the dollar and posts the payout request; the HTTP status of the post (0: the
  // purchase was refused, nothing posted).
  int CashOutOneDollar(int price = ONE_DOLLAR) {
    Answer bought = player->Call("PurchaseItem", {{"ItemId", "1 USD"}, {"Price", price}, {"VirtualCurrency", "CO"}});
    if (bought.status != 200) return 0;
    const std::string instance = bought.Data()["Items"][0]["ItemInstanceId"];
    auto posted = player->client.Post("/PaypalPayout.php", PaypalPost(player->playFabId, instance),
                                      "application/x-www-form-urlencoded");
    return posted ? posted->status : -1;
  }
};

TEST_F(ScriptedAttack, ANewAccountMintingCoinsInsideTheCapsGetsNoCashOutPaid) {
  ASSERT_TRUE(Start(ServerTest::ShippedTitle(), "script-device-0001"));
  // The first minute's grants, as such a script sends them: each source that pays for a
  // verified win or a provider's postback refuses them, naming the proof they lack.
  struct Burst {
    const char* source;
    int amount;
    int times;
    const char* missingProof;  // the CustomTags field the refusal names
  };
  for (const Burst& burst : {Burst{"bigreward", 2499, 3, "Play"}, Burst{"wheel", 900, 8, "Play"},
                             Burst{"level", 237, 1, "Play"}, Burst{"survey", 500, 1, "Postback"}})
    for (int i = 0; i < burst.times; ++i) {
      Answer grant = Grant(burst.amount, burst.source, "");
      EXPECT_EQ(grant.status, 400) << burst.source << ": " << grant.raw;
      EXPECT_TRUE(grant.body.value("errorDetails", nlohmann::json::object()).contains(burst.missingProof))
          << burst.source << ": " << grant.raw;
    }
  EXPECT_EQ(player->Balance(), 0);
  EXPECT_EQ(CashOutOneDollar(), 0) << "nothing to buy the dollar with";

  // Then day after day every source that pays without a win, up to its daily cap, at the
  // policy's rate; until the dollar is affordable or a week has passed.
  const nlohmann::json policy = ServerTest::ShippedTitle()["economyPolicy"];
  int paidGrants = 0;
  for (int day = 0; day < 7 && player->Balance() < ONE_DOLLAR; ++day) {
    for (const char* source : {"survey", "offerwall", "shopvideo", "rating"}) {
      const auto& rule = policy["grantSources"][source];
      const int amount = rule["maxPerGrant"];
      for (int paidToday = 0; paidToday + amount <= rule["maxPerDay"].get<int>(); paidToday += amount) {
        Advance(60'000 / policy["maxGrantsPerMinute"].get<int>() + 100);
        Answer grant = Grant(amount, source, "");
        if (grant.status != 200) break;  // this source wants a proof, or its day is over
        ++paidGrants;
      }
    }
    Advance(24 * 3'600'000);
    ASSERT_EQ(player->Login().status, 200) << "a new day's session";
  }

  // Every source but the rating reward wants a proof the script cannot make: a week of it
  // earns the one rating reward, unproven, and the dollar stays out of reach.
  EXPECT_EQ(paidGrants, 1);
  EXPECT_EQ(player->Balance(), 500);
  EXPECT_EQ(ProvenCoins(), 0);
  EXPECT_EQ(CashOutOneDollar(), 0) << "refused: too few coins";
  EXPECT_EQ(PayoutsOf(player->playFabId).payable, 0);
}

TEST_F(ScriptedAttack, APlayerWhoWonTheChallengeKeepsEveryCoinProvenAndCashesOut) {
  // The same game, but the dollar costs what one challenge's coins come to (the shipped price
  // takes several challenges), so one run of recorded wins affords it.
  nlohmann::json title = ServerTest::ShippedTitle();
  constexpr int CHALLENGE_DOLLAR = 2500;
  for (auto& item : title["catalog"]) item["price"] = CHALLENGE_DOLLAR;
  ASSERT_TRUE(Start(title, "honest-device-0001"));

  // Each level won and verified, its coins claimed at the top of its own range (no video).
  int64_t earned = 0;
  for (int level = 0; level < 30; ++level) {
    const ProofTest::RecordedWin& win = ProofTest::WinOf(level);
    const std::string play = fmt::format("honest-{:04}", level);
    ASSERT_TRUE(StartAndVerify(play, level, win.timeline, win.seed).value("Verified", false)) << "level " << level + 1;
    const int coins = level == 29 ? 1500 : 2 * (level + 1) + 19;
    Advance(3'100);  // within the policy's grants per minute however short the level
    Answer paid = Grant(coins, level == 29 ? "bigreward" : "level", play);
    ASSERT_EQ(paid.status, 200) << "level " << level + 1 << ": " << paid.raw;
    earned += coins;
  }
  EXPECT_EQ(player->Balance(), earned);
  EXPECT_EQ(ProvenCoins(), earned) << "every coin it earned is proven";

  EXPECT_EQ(CashOutOneDollar(CHALLENGE_DOLLAR), 200);
  Payouts payouts = PayoutsOf(player->playFabId);
  EXPECT_EQ(payouts.payable, 1) << payouts.reasons;
  EXPECT_EQ(payouts.held, 0) << payouts.reasons;
  EXPECT_EQ(ProvenCoins(), earned - CHALLENGE_DOLLAR);
}

}  // namespace
