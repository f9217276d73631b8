// The providers' server-to-server postbacks on the local backend over real HTTP, and the survey
// and offerwall grants they pay for. A postback is taken only when its HMAC-SHA256 signature
// matches the shared secret and its time is recent, once per transaction id (a retry answers
// as the first did, another reward under the same id is refused); anything else is refused
// with a line naming why while nothing is stored. A grant is paid once, only against a taken
// postback of the same player, kind and amount.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <atomic>
#include <string>

#include <fmt/format.h>

#include "tests/server/BackendTestSupport.h"

namespace {

using ServerTest::Answer;
using ServerTest::Player;
using ServerTest::RunningBackend;

const std::string SECRET = "a shared secret of the providers and this backend";
constexpr int64_t NOW_S = 1'766'590'000;

// What a provider's server signs: HMAC-SHA256 of the query before "&sig=", lower-case hex.
std::string Sign(const std::string& secret, const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()), reinterpret_cast<const unsigned char*>(text.data()),
       text.size(), digest, &length);
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
  return hex;
}

std::string Unsigned(const std::string& tx, const std::string& user, const std::string& reward,
                     const std::string& provider = "pollfish", int64_t ts = NOW_S) {
  return "tx_id=" + tx + "&user_id=" + user + "&reward=" + reward + "&provider=" + provider + "&ts=" + std::to_string(ts);
}

std::string Signed(const std::string& tx, const std::string& user, const std::string& reward,
                   const std::string& provider = "pollfish", int64_t ts = NOW_S, const std::string& secret = SECRET) {
  const std::string query = Unsigned(tx, user, reward, provider, ts);
  return query + "&sig=" + Sign(secret, query);
}

struct Reply {
  int status = 0;
  std::string body;
};

// A request that got no HTTP answer gives status 0 and an empty body, so the caller's status check
// fails instead of a null result being read.
Reply Get(RunningBackend& backend, const std::string& target) {
  httplib::Client client("127.0.0.1", backend.Port());
  auto result = client.Get(target);
  if (!result) return {};
  return {result->status, result->body};
}

// Rows of the postbacks table as "tx kind provider player reward signed-text", from the store
// the backend runs on (SQLite or PostgreSQL).
std::vector<std::string> Rows(RunningBackend& backend) {
  std::vector<std::string> rows;
  auto db = ServerTest::OpenTestStore(backend.DataDir());
  // Reads through a second handle while the backend is still running. The ORDER BY gives the rows
  // a fixed order, which the comparison of whole vectors relies on.
  auto query = db->Query(
      "SELECT transaction_id, kind, provider, playfab_id, reward, signed_text FROM postbacks ORDER BY transaction_id");
  while (query.Step())
    rows.push_back(query.Text(0) + " " + query.Text(1) + " " + query.Text(2) + " " + query.Text(3) + " " +
                   std::to_string(query.Int(4)) + " " + query.Text(5));
  return rows;
}

// The shipped title with its postback rules, on a manual clock at NOW_S, with the secret set
// (or none).
struct PostbackBackend {
  explicit PostbackBackend(const std::string& secret = SECRET)
      : backend(Title(), [&](Server::BackendOptions& options) {
          options.postbackSecret = secret;
          options.clock = [this] { return nowMs.load(); };
        }) {}
  static nlohmann::json Title() {
    auto title = ServerTest::RelaxedTitle();
    title["postbacks"] = ServerTest::ShippedTitle().at("postbacks");
    return title;
  }
  std::atomic<int64_t> nowMs{NOW_S * 1000};
  RunningBackend backend;
};

// Runs `sql` (test-made text, no outside input) on the store the backend runs on.
void WriteToStore(RunningBackend& backend, const std::string& sql) {
  const Server::StoreLocation store = ServerTest::TestStore(backend.DataDir());
  if (!store.postgresUrl.empty()) {
    Server::OpenPostgresConnection(store.postgresUrl)->Exec(sql);
    return;
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((backend.DataDir() / Server::BackendStore::DATABASE_FILE).c_str(), &db), SQLITE_OK);
  sqlite3_busy_timeout(db, 10000);
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

Answer GrantFor(Player& player, int amount, const std::string& source, const std::optional<std::string>& postback,
                const std::string& key) {
  nlohmann::json tags = {{"GrantSource", source}, {"IdempotencyKey", key}};
  if (postback) tags["Postback"] = *postback;
  return player.Call("AddUserVirtualCurrency", {{"VirtualCurrency", "CO"}, {"Amount", amount}, {"CustomTags", tags}});
}

TEST(Postback, ASignedPostbackIsRecordedOncePerTransaction) {
  PostbackBackend fixture;
  RunningBackend& backend = fixture.backend;
  Player player = backend.NewPlayer("postback-device");
  const std::string id = player.playFabId;

  Reply first = Get(backend, "/postback/survey?" + Signed("tx-1", id, "120"));
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.body, "1");
  // The provider retries (its answer got lost): the same answer, nothing new; even a day later.
  fixture.nowMs += 2 * 86'400'000;
  Reply retry = Get(backend, "/postback/survey?" + Signed("tx-1", id, "120"));
  EXPECT_EQ(retry.status, 200);
  EXPECT_EQ(retry.body, "1");
  fixture.nowMs = NOW_S * 1000;
  Reply other = Get(backend, "/postback/survey?" + Signed("tx-1", id, "500"));
  EXPECT_EQ(other.status, 409);
  EXPECT_NE(other.body.find("tx-1 already names another reward"), std::string::npos) << other.body;
  Reply wall = Get(backend, "/postback/offerwall?" + Signed("tx-2", id, "90", "adjoe"));
  EXPECT_EQ(wall.status, 200);

  EXPECT_EQ(Rows(backend), (std::vector<std::string>{
                               "tx-1 survey pollfish " + id + " 120 " + Unsigned("tx-1", id, "120"),
                               "tx-2 offerwall adjoe " + id + " 90 " + Unsigned("tx-2", id, "90", "adjoe"),
                           }));
  // Nothing of this reaches the player's coins: postbacks are records, not credits.
  EXPECT_EQ(player.Balance(), 0);
}

TEST(Postback, BadPostbacksAreRefusedAndStoreNothing) {
  PostbackBackend fixture;
  RunningBackend& backend = fixture.backend;
  Player player = backend.NewPlayer("postback-bad");
  const std::string id = player.playFabId;
  const std::string good = Unsigned("tx", id, "10");
  struct Case {
    std::string target;
    int status;
    std::string says;
  };
  const std::vector<Case> cases{
      // Malformed: named, 400.
      {"/postback/survey?" + Signed("tx", id, "0"), 400, "reward must be"},
      {"/postback/survey?" + Signed("tx", id, "12coins"), 400, "reward must be"},
      {"/postback/survey?" + Signed("tx", id, "2000000"), 400, "reward must be"},
      {"/postback/survey?" + Signed("tx", "NOSUCHPLAYER", "10"), 400, "names no player"},
      {"/postback/survey?" + Signed("tx;drop", id, "10"), 400, "tx_id must be"},
      {"/postback/survey?" + Signed("tx", id, "10", "Pollfish"), 400, "provider must be"},
      {"/postback/survey?user_id=" + id + "&reward=10&provider=p&ts=1&sig=" + Sign(SECRET, "x"), 400,
       "tx_id is missing"},
      {"/postback/survey?" + good + "&extra=1&sig=" + Sign(SECRET, good + "&extra=1"), 400, "does not have"},
      {"/postback/survey?" + good + "&reward=11&sig=" + Sign(SECRET, good + "&reward=11"), 400, "given twice"},
      {"/postback/survey?tx_id=%zz&user_id=" + id + "&reward=10&provider=p&ts=1&sig=" + Sign(SECRET, "x"), 400,
       "percent escape"},
      {"/postback/survey", 400, "tx_id is missing"},
      {"/postback/other?" + Signed("tx", id, "10"), 404, "Nothing is served"},
      // Not the provider's: 403, whatever else they say.
      {"/postback/survey?" + good, 403, "not signed"},
      {"/postback/survey?" + good + "&sig=abc", 403, "sig must be"},
      {"/postback/survey?" + Signed("tx", id, "10", "pollfish", NOW_S, "another secret"), 403, "does not match"},
      {"/postback/survey?" + Unsigned("tx", id, "500") + "&sig=" + Sign(SECRET, good), 403, "does not match"},
      {"/postback/survey?" + Unsigned("tx", "NOSUCHPLAYER", "10") + "&sig=" + Sign("guess", "x"), 403,
       "does not match"},
      // Signed, but not of now: 400.
      {"/postback/survey?" + Signed("tx", id, "10", "pollfish", NOW_S - 86'401), 400, "outside"},
      {"/postback/survey?" + Signed("tx", id, "10", "pollfish", NOW_S + 301), 400, "outside"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.target);
    Reply reply = Get(backend, test.target);
    EXPECT_EQ(reply.status, test.status);
    EXPECT_NE(reply.body.find(test.says), std::string::npos) << reply.body;
  }
  httplib::Client client("127.0.0.1", backend.Port());
  auto posted = client.Post("/postback/survey?" + Signed("tx", id, "10"), "", "text/plain");
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->status, 405);
  EXPECT_TRUE(Rows(backend).empty());
}

TEST(Postback, WithoutASecretEveryPostbackIsRefused) {
  PostbackBackend fixture("");
  RunningBackend& backend = fixture.backend;
  Player player = backend.NewPlayer("postback-nosecret");
  for (const std::string& query : {Signed("tx", player.playFabId, "10"), Signed("tx", player.playFabId, "10", "pollfish",
                                                                                 NOW_S, "")}) {
    Reply reply = Get(backend, "/postback/survey?" + query);
    EXPECT_EQ(reply.status, 503);
    EXPECT_NE(reply.body.find("no postback secret"), std::string::npos) << reply.body;
  }
  EXPECT_TRUE(Rows(backend).empty());
}

TEST(Postback, ASurveyOrOfferwallGrantIsPaidOnceAgainstItsOwnPostback) {
  PostbackBackend fixture;
  RunningBackend& backend = fixture.backend;
  Player player = backend.NewPlayer("postback-payee");
  Player other = backend.NewPlayer("postback-other");
  const std::string id = player.playFabId;
  ASSERT_EQ(Get(backend, "/postback/survey?" + Signed("survey-1", id, "120")).status, 200);
  ASSERT_EQ(Get(backend, "/postback/offerwall?" + Signed("wall-1", id, "190", "adjoe")).status, 200);
  ASSERT_EQ(Get(backend, "/postback/survey?" + Signed("theirs", other.playFabId, "120")).status, 200);
  // A refused postback (a forged signature) leaves nothing a grant could name.
  ASSERT_EQ(Get(backend, "/postback/survey?" + Signed("forged", id, "500", "pollfish", NOW_S, "guess")).status, 403);
  // A row kept before signatures were checked proves nothing.
  WriteToStore(backend, fmt::format("INSERT INTO postbacks(transaction_id, kind, provider, playfab_id, reward, sent_s, "
                                     "signature, signed_text, received_ms) VALUES ('unchecked', 'survey', 'pollfish', "
                                     "'{}', 120, {}, 'aa', 'x', {})",
                                     id, NOW_S, NOW_S * 1000));

  struct Case {
    int amount;
    std::string source;
    std::optional<std::string> postback;
    std::string says;
  };
  const std::vector<Case> refused{
      {120, "survey", std::nullopt, "must name the provider's transaction in CustomTags.Postback"},
      {120, "survey", "", "must name the provider's transaction"},
      {120, "survey", "never-sent", "No postback of transaction \"never-sent\""},
      {500, "survey", "forged", "No postback of transaction \"forged\""},
      {120, "survey", "theirs", "No postback of transaction \"theirs\""},
      {121, "survey", "survey-1", "pays 120 coins, not 121"},
      {190, "survey", "wall-1", "came for the offerwall, not the survey"},
      {120, "offerwall", "survey-1", "came for the survey, not the offerwall"},
      {120, "survey", "unchecked", "without a signature check"},
  };
  int n = 0;
  for (const Case& test : refused) {
    SCOPED_TRACE(test.source + " " + test.postback.value_or("(none)"));
    Answer answer = GrantFor(player, test.amount, test.source, test.postback, "refused-" + std::to_string(n++));
    EXPECT_EQ(answer.status, 400) << answer.raw;
    EXPECT_EQ(answer.Error(), "InvalidParams");
    ASSERT_TRUE(answer.body.contains("errorDetails")) << answer.raw;
    EXPECT_NE(answer.body["errorDetails"]["Postback"][0].get<std::string>().find(test.says), std::string::npos)
        << answer.raw;
  }
  EXPECT_EQ(player.Balance(), 0);
  EXPECT_EQ(ServerTest::LedgerRows(backend.DataDir(), id), 0);

  Answer survey = GrantFor(player, 120, "survey", "survey-1", "paid-survey");
  EXPECT_EQ(survey.status, 200) << survey.raw;
  // The client resends it (its answer was lost): the stored answer, nothing paid again.
  Answer resent = GrantFor(player, 120, "survey", "survey-1", "paid-survey");
  EXPECT_EQ(resent.status, 200) << resent.raw;
  // The same postback under a new key pays nothing.
  Answer again = GrantFor(player, 120, "survey", "survey-1", "second-key");
  EXPECT_EQ(again.status, 400) << again.raw;
  EXPECT_NE(again.raw.find("already paid"), std::string::npos) << again.raw;
  EXPECT_EQ(GrantFor(player, 190, "offerwall", "wall-1", "paid-wall").status, 200);
  EXPECT_EQ(player.Balance(), 310);
  EXPECT_EQ(ServerTest::LedgerRows(backend.DataDir(), id), 2);
  // Each names the postback that proved it, and its coins count as proven.
  {
    auto db = ServerTest::OpenTestStore(backend.DataDir());
    std::vector<std::string> proofs;
    auto rows = db->Query("SELECT proof FROM ledger WHERE playfab_id = ?1 ORDER BY id", id);
    while (rows.Step()) proofs.push_back(rows.Text(0));
    EXPECT_EQ(proofs, (std::vector<std::string>{"survey:survey-1", "survey:wall-1"}));
    EXPECT_EQ(db->QueryInt("SELECT proven FROM balances WHERE playfab_id = ?1 AND currency = 'CO'", -1, id), 310);
  }
  // The other player's own postback is theirs to claim.
  EXPECT_EQ(GrantFor(other, 120, "survey", "theirs", "their-key").status, 200);
  EXPECT_EQ(other.Balance(), 120);
}

}  // namespace
