// Proven coins on the store itself: a grant counts as proven only with a proof, and the ledger
// names it; spending takes unproven coins first, a cash-out item proven ones; a payout beyond
// the proven coins of its item is held with the reason, and rejecting it returns the coins as
// they were (the proven ones proven again), once.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "platform/runtime/Log.h"
#include "server/BackendStore.h"
#include "server/PayoutStore.h"
#include "tests/server/BackendTestSupport.h"

namespace {

using Server::CallResult;

// Drives the currency and payout stores directly, without HTTP, and reads the results back from
// the database. SetUp builds one title, a BackendStore on a temporary directory and a PayoutStore
// on top of that store, and both stores read the manual clock `now`. The helpers chain: NewPlayer
// gives the id that Grant, Spend and Buy work on, CashOutItem buys an item and returns its
// instance id, and PayOut needs that id. CoinsOf and Status then query the tables, so the tests
// compare what was stored as well as what a call returned.
class ProvenCoins : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine::Log::SetEchoToStderr(false);
    std::string error;
    nlohmann::json json = ServerTest::RelaxedTitle();
    // A cash-out here costs 15000 coins, and the tests grant as much as 15000 at once, so the cap
    // on a single survey grant has to be far above that.
    json["economyPolicy"]["grantSources"]["survey"]["maxPerGrant"] = 100'000;  // a cash-out in a grant or two
    auto parsed = Server::TitleConfig::Parse(json, error);
    ASSERT_TRUE(parsed) << error;
    title = std::move(*parsed);
    store = std::make_unique<Server::BackendStore>(ServerTest::TestStore(dir.Path()), title, [this] { return now; });
    ASSERT_TRUE(store->Open(error)) << error;
    // Built last because it works on the opened store.
    payouts = std::make_unique<Server::PayoutStore>(*store, title, [this] { return now; });
  }
  void TearDown() override { Engine::Log::SetEchoToStderr(true); }

  std::string NewPlayer(const std::string& device) {
    CallResult login = store->Login(Server::IdentityKind::CustomId, device, true);
    EXPECT_TRUE(login.Ok());
    return login.data.value("PlayFabId", std::string());
  }

  // A grant, proven by the server itself under `proof` when one is given.
  CallResult Grant(const std::string& player, int amount, const std::string& source,
                   const std::optional<std::string>& proof = std::nullopt) {
    // Five seconds a grant comes to at most 12 grants in a minute of the manual clock. Time stands
    // still otherwise, so without this step all grants of a test would fall on the same instant.
    now += 5'000;  // inside the policy's rate
    Server::CurrencyChange change;
    change.playFabId = player;
    change.currency = "CO";
    change.amount = amount;
    change.grantSource = source;
    change.serverProof = proof;
    return store->ChangeCurrency(change);
  }

  // The amount is passed positive and `subtract` gives the direction: Spend(player, 400) shows up
  // in the ledger as -400.
  CallResult Spend(const std::string& player, int amount) {
    Server::CurrencyChange change;
    change.playFabId = player;
    change.currency = "CO";
    change.amount = amount;
    change.subtract = true;
    return store->ChangeCurrency(change);
  }

  // Without a catalog version the item is looked up in the title itself and `purchase.catalog`
  // keeps its default. The price comes from the item found, so the purchase always offers the
  // configured price. EXPECT_NE does not stop the function, hence the null check before the price
  // is read.
  CallResult Buy(const std::string& player, const std::string& itemId, const std::string& catalogVersion = "") {
    Server::Purchase purchase;
    purchase.playFabId = player;
    if (!catalogVersion.empty()) purchase.catalog = title.FindCatalog(catalogVersion);
    const Server::Catalog* catalog = purchase.catalog;
    purchase.item = catalog ? catalog->FindItem(itemId) : title.FindItem(itemId);
    EXPECT_NE(purchase.item, nullptr) << itemId;
    purchase.price = purchase.item ? purchase.item->price : 0;
    return store->PurchaseItem(purchase);
  }

  // The error message is streamed only when the expectation fails, so a successful purchase never
  // dereferences `error`. On failure the result is an empty id.
  std::string CashOutItem(const std::string& player, const std::string& itemId) {
    CallResult bought = Buy(player, itemId);
    EXPECT_TRUE(bought.Ok()) << bought.error->message;
    return bought.Ok() ? bought.data["Items"][0]["ItemInstanceId"].get<std::string>() : "";
  }

  // Apart from player, instance and dollars the fields are constants, so calling it twice with the
  // same arguments posts an identical request. The repeat check in the held payout test relies on
  // that.
  Server::PayoutOutcome PayOut(const std::string& player, const std::string& instance, int dollars) {
    Server::PayoutRequest request;
    request.playFabId = player;
    request.fullName = "Asha Rao";
    request.account = "asha.rao@example.com";
    request.amount = dollars;
    request.itemInstanceId = instance;
    request.country = "India";
    request.requestedAt = "12/20/2026 03:31:30";
    request.gameName = "Ringfall";
    return payouts->Accept(request);
  }

  // The -1 defaults keep "no balance row" apart from a real balance of zero. Equality and the
  // stream operator let EXPECT_EQ compare both numbers at once and print them readably.
  struct Coins {
    int64_t balance = -1;
    int64_t proven = -1;
    bool operator==(const Coins&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Coins& c) {
      return out << c.balance << " of which " << c.proven << " proven";
    }
  };
  Coins CoinsOf(const std::string& player) {
    Coins coins;
    store->Db().Read([&](Server::SqlConnection& db) {
      coins.balance = db.QueryInt("SELECT balance FROM balances WHERE playfab_id = ?1 AND currency = 'CO'", -1, player);
      coins.proven = Server::BackendStore::ProvenCoins(db, player, "CO");
    });
    return coins;
  }

  // An unknown payout id gives an empty status and leaves `*reason` as it was.
  std::string Status(int64_t payoutId, std::string* reason = nullptr) {
    std::string status;
    store->Db().Read([&](Server::SqlConnection& db) {
      auto row = db.Query("SELECT status, reason FROM payouts WHERE id = ?1", payoutId);
      if (!row.Step()) return;
      status = row.Text(0);
      if (reason) *reason = row.Text(1);
    });
    return status;
  }

  // Members are destroyed in reverse order, so `payouts` goes before the store it uses, and the
  // store before the title, the clock value and the directory.
  ServerTest::TempDir dir;
  int64_t now = 1'800'000'000'000;
  Server::TitleConfig title;
  std::unique_ptr<Server::BackendStore> store;
  std::unique_ptr<Server::PayoutStore> payouts;
};

// The steps run in order on one player, each starting from the coins the previous one left.
// Spending 400 of 800 takes 400 of the 500 unproven coins, the skin takes the last 100, and only
// then does the subtraction of 50 cut the proven 300 to 250.
TEST_F(ProvenCoins, OnlyProvenGrantsCountAndSpendingTakesUnprovenCoinsFirst) {
  const std::string player = NewPlayer("spender");
  struct Step {
    const char* what;
    std::function<CallResult()> run;
    Coins after;
  } steps[] = {
      {"a survey grant without proof", [&] { return Grant(player, 500, "survey"); }, {500, 0}},
      {"an operator's credit", [&] { return Grant(player, 300, "survey", "operator"); }, {800, 300}},
      {"a subtraction", [&] { return Spend(player, 400); }, {400, 300}},
      {"a skin from the shop", [&] { return Buy(player, "ball_mint", "shop"); }, {300, 300}},
      {"a subtraction past the unproven coins", [&] { return Spend(player, 50); }, {250, 250}},
      {"a refused subtraction", [&] { return Spend(player, 251); }, {250, 250}},
  };
  for (const Step& step : steps) {
    // The result is dropped on purpose of the table: the refused subtraction of 251 from 250 shows
    // itself by leaving both numbers unchanged.
    step.run();
    EXPECT_EQ(CoinsOf(player), step.after) << step.what;
  }

  // The ledger names the proof of each grant, and nothing for the others.
  std::vector<std::pair<int64_t, std::optional<std::string>>> rows;
  store->Db().Read([&](Server::SqlConnection& db) {
    auto select = db.Query("SELECT delta, proof FROM ledger WHERE playfab_id = ?1 ORDER BY id", player);
    while (select.Step())
      rows.emplace_back(select.Int(0), select.IsNull(1) ? std::nullopt : std::optional(select.Text(1)));
  });
  using Row = std::pair<int64_t, std::optional<std::string>>;
  // Six steps leave five rows, because the refused subtraction writes none.
  EXPECT_EQ(rows, (std::vector<Row>{{500, std::nullopt}, {300, "operator"}, {-400, std::nullopt},
                                    {-100, std::nullopt}, {-50, std::nullopt}}));
}

TEST_F(ProvenCoins, ACashOutWithinTheProvenCoinsWaitsAsBeforeAndOneBeyondIsHeldWithTheReason) {
  const std::string honest = NewPlayer("honest");
  ASSERT_TRUE(Grant(honest, 15'000, "survey", "operator").Ok());
  ASSERT_TRUE(Grant(honest, 700, "survey").Ok());
  // The cash-out takes proven coins first: the unproven 700 are left.
  const std::string paid = CashOutItem(honest, "1 USD");
  // 15700 coins less the price of 15000 leave 700, and the price used up all 15000 proven ones.
  EXPECT_EQ(CoinsOf(honest), (Coins{700, 0}));
  Server::PayoutOutcome accepted = PayOut(honest, paid, 1);
  // An assertion that stops the test, since the payout id is used next.
  ASSERT_EQ(accepted.kind, Server::PayoutOutcome::Kind::Accepted) << accepted.reason;
  EXPECT_EQ(Status(accepted.payoutId), "pending");

  const std::string mixed = NewPlayer("mixed");
  ASSERT_TRUE(Grant(mixed, 10'000, "survey", "operator").Ok());
  ASSERT_TRUE(Grant(mixed, 6'000, "survey").Ok());
  const std::string item = CashOutItem(mixed, "1 USD");
  // The price takes all 10000 proven coins and then 5000 of the 6000 unproven ones. Those 5000 are
  // the shortfall the hold reason must name.
  EXPECT_EQ(CoinsOf(mixed), (Coins{1'000, 0}));
  Server::PayoutOutcome held = PayOut(mixed, item, 1);
  // Accepted (the request and its coins are kept), but held for the operator.
  ASSERT_EQ(held.kind, Server::PayoutOutcome::Kind::Accepted) << held.reason;
  std::string reason;
  EXPECT_EQ(Status(held.payoutId, &reason), "held");
  EXPECT_NE(reason.find("5000 of its 15000 coins are not proven"), std::string::npos) << reason;
  // The same post again is the same held request.
  EXPECT_EQ(PayOut(mixed, item, 1).kind, Server::PayoutOutcome::Kind::AlreadyAccepted);
  EXPECT_EQ(Status(held.payoutId), "held");

  std::ostringstream listed;
  std::string error;
  // The listing is given the store's location instead of the open store, so it shows what was
  // really written.
  ASSERT_TRUE(Server::PrintPayouts(ServerTest::TestStore(dir.Path()), listed, error)) << error;
  EXPECT_NE(listed.str().find("held"), std::string::npos) << listed.str();
  EXPECT_NE(listed.str().find("5000 of its 15000 coins are not proven"), std::string::npos) << listed.str();

  // Rejected, its coins come back as they went, once.
  std::string said;
  // The `false` rejects the payout. The item's 15000 coins return to the remaining 1000, with
  // 10000 of them proven again, which restores the 16000 held before the purchase.
  ASSERT_TRUE(Server::SettlePayoutIn(store->Db(), held.payoutId, false, "not proven", said, error)) << error;
  EXPECT_EQ(CoinsOf(mixed), (Coins{16'000, 10'000}));
  // Settling a second time must fail and credit nothing; a second refund would bring the balance
  // to 31000.
  EXPECT_FALSE(Server::SettlePayoutIn(store->Db(), held.payoutId, false, "again", said, error));
  EXPECT_EQ(CoinsOf(mixed), (Coins{16'000, 10'000}));
  EXPECT_EQ(Status(accepted.payoutId), "pending") << "the other player's payout is untouched";
}

}  // namespace
