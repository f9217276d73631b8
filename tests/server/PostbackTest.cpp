// The providers' server-to-server postbacks on the local backend over real HTTP: a postback is
// recorded once per transaction id (a retry answers as the first did, another reward under the
// same id is refused), and malformed or unknown ones are refused with a line naming the field
// while nothing is stored.

#include <gtest/gtest.h>

#include <string>

#include "tests/server/BackendTestSupport.h"

namespace {

using ServerTest::RunningBackend;

// Sixty-four characters, a form the sig field accepts; a case further down sends abc to show one
// it refuses.
const std::string SIG(64, 'a');

// Values are joined in unescaped, so a case can put odd characters into a field. The field order
// matters too: the stored signed text is compared with this exact sequence up to the signature.
std::string Query(const std::string& tx, const std::string& user, const std::string& reward,
                  const std::string& provider = "pollfish") {
  return "tx_id=" + tx + "&user_id=" + user + "&reward=" + reward + "&provider=" + provider + "&ts=1766590000&sig=" + SIG;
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

TEST(Postback, RecordedOncePerTransaction) {
  RunningBackend backend;
  ServerTest::Player player = backend.NewPlayer("postback-device");
  const std::string id = player.playFabId;

  Reply first = Get(backend, "/postback/survey?" + Query("tx-1", id, "120"));
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.body, "1");
  Reply retry = Get(backend, "/postback/survey?" + Query("tx-1", id, "120"));
  EXPECT_EQ(retry.status, 200);
  EXPECT_EQ(retry.body, "1");
  // The same transaction with 500 in place of 120 is a conflict, not a retry. The row check below
  // proves that the first reward stays.
  Reply other = Get(backend, "/postback/survey?" + Query("tx-1", id, "500"));
  EXPECT_EQ(other.status, 409);
  EXPECT_NE(other.body.find("tx-1 already names another reward"), std::string::npos) << other.body;
  Reply wall = Get(backend, "/postback/offerwall?" + Query("tx-2", id, "90", "adjoe"));
  EXPECT_EQ(wall.status, 200);

  // The signed text is the query up to, but without, "&sig=", with the fields in the order they
  // were sent.
  const std::string signedPart = "tx_id=tx-1&user_id=" + id + "&reward=120&provider=pollfish&ts=1766590000";
  EXPECT_EQ(Rows(backend), (std::vector<std::string>{
                               "tx-1 survey pollfish " + id + " 120 " + signedPart,
                               "tx-2 offerwall adjoe " + id + " 90 tx_id=tx-2&user_id=" + id +
                                   "&reward=90&provider=adjoe&ts=1766590000",
                           }));
  // Nothing of this reaches the player's coins: postbacks are records, not credits.
  EXPECT_EQ(player.Balance(), 0);
}

// Most cases reuse the id tx, which works because none of them may be stored. One row check at the
// end therefore covers them all.
TEST(Postback, BadPostbacksAreRefusedAndStoreNothing) {
  RunningBackend backend;
  ServerTest::Player player = backend.NewPlayer("postback-bad");
  const std::string id = player.playFabId;
  // Nearly every case answers 400, so the status alone can't tell a refusal for the right reason
  // from one for another. The text in says must appear in the body and pins down the rule that was
  // broken.
  struct Case {
    std::string target;
    int status;
    std::string says;
  };
  // Each survey case spoils one thing in an otherwise good query. 12coins must not be read as 12,
  // a capital letter spoils the provider, and a second reward is refused rather than one of the
  // two being picked. The last case has a good query on an unknown path, hence 404.
  const std::vector<Case> cases{
      {"/postback/survey?" + Query("tx", id, "0"), 400, "reward must be"},
      {"/postback/survey?" + Query("tx", id, "12coins"), 400, "reward must be"},
      {"/postback/survey?" + Query("tx", id, "2000000"), 400, "reward must be"},
      {"/postback/survey?" + Query("tx", "NOSUCHPLAYER", "10"), 400, "names no player"},
      {"/postback/survey?" + Query("tx;drop", id, "10"), 400, "tx_id must be"},
      {"/postback/survey?" + Query("tx", id, "10", "Pollfish"), 400, "provider must be"},
      {"/postback/survey?tx_id=tx&user_id=" + id + "&reward=10&provider=p&ts=1&sig=abc", 400, "sig must be"},
      {"/postback/survey?user_id=" + id + "&reward=10&provider=p&ts=1&sig=" + SIG, 400, "tx_id is missing"},
      {"/postback/survey?" + Query("tx", id, "10") + "&extra=1", 400, "does not have"},
      {"/postback/survey?" + Query("tx", id, "10") + "&reward=11", 400, "given twice"},
      {"/postback/survey?tx_id=%zz&user_id=" + id + "&reward=10&provider=p&ts=1&sig=" + SIG, 400, "percent escape"},
      {"/postback/survey", 400, "tx_id is missing"},
      {"/postback/other?" + Query("tx", id, "10"), 404, "Nothing is served"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.target);
    Reply reply = Get(backend, test.target);
    EXPECT_EQ(reply.status, test.status);
    EXPECT_NE(reply.body.find(test.says), std::string::npos) << reply.body;
  }
  httplib::Client client("127.0.0.1", backend.Port());
  // The query is one that would be recorded by GET, so the 405 comes from the method alone.
  auto posted = client.Post("/postback/survey?" + Query("tx", id, "10"), "", "text/plain");
  // Without an answer there is nothing to dereference, so the test has to stop here.
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->status, 405);
  EXPECT_TRUE(Rows(backend).empty());
}

}  // namespace
