// Rewarded videos proven by the ad network's signed callback, on a real backend over loopback
// HTTP: the stand-in network's server side signs and delivers the callback to the backend's
// receiver, and the shop's video grant that names the video pays once. Forged, stale, reused
// or foreign callbacks, and grants without a verified video, pay nothing and say why.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <sstream>

#include <fmt/format.h>

#include "platform/runtime/Log.h"
#include "server/LocalBackend.h"
#include "server/adproof/AdRewardCallbacks.h"
#include "server/adproof/AdSignature.h"
#include "server/adproof/StandInAdServer.h"
#include "tests/server/BackendTestSupport.h"

namespace {

using ServerTest::Answer;

constexpr std::int64_t START_MS = 1'800'000'000'000;

struct Reply {
  int status = 0;
  std::string body;
};

nlohmann::json AdTitle() {
  nlohmann::json title = ServerTest::RelaxedTitle();
  title["adRewards"] = {{"callbackWindowSeconds", 600}};
  return title;
}

class AdRewards : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine::Log::SetEchoToStderr(false);
    Server::BackendOptions options;
    Server::StoreLocation store = ServerTest::TestStore(dir.Path() / "data");
    options.dataDir = store.dataDir;
    options.databaseUrl = store.postgresUrl;
    options.databaseConnections = store.postgresConnections;
    options.titleConfigPath = ServerTest::WriteTitle(dir.Path(), AdTitle());
    options.standInAdNetwork = true;
    options.standInAdKeyFile = keyFile = dir.Path() / "keys" / Server::StandInAdServer::KEY_FILE_NAME;
    options.clock = [this] { return now.load(); };
    backend = std::make_unique<Server::LocalBackend>(options);
    ASSERT_TRUE(backend->Start());
    player = std::make_unique<ServerTest::Player>(backend->Port(), backend->TitleId(), "ad-device");
    ASSERT_EQ(player->Login().status, 200);
    other = std::make_unique<ServerTest::Player>(backend->Port(), backend->TitleId(), "ad-other-device");
    ASSERT_EQ(other->Login().status, 200);
    // The network's private key is its owner's alone.
    using std::filesystem::perms;
    EXPECT_EQ(std::filesystem::status(keyFile).permissions() & (perms::group_all | perms::others_all), perms::none);
    // The test signs callbacks of its own with the network's key, as the network would.
    std::ifstream file(options.standInAdKeyFile);
    std::stringstream pem;
    pem << file.rdbuf();
    std::string error;
    auto key = Server::EcKey::FromPrivatePem(pem.str(), error);
    ASSERT_TRUE(key) << error;
    networkKey = *key;
  }

  Reply Get(const std::string& target) {
    httplib::Client client("127.0.0.1", backend->Port());
    auto result = client.Get(target);
    if (!result) return {};
    return {result->status, result->body};
  }

  // The app's SDK telling the stand-in network that `playFabId` watched video `rewardId`.
  Reply Watched(const std::string& playFabId, const std::string& rewardId) {
    return Get(fmt::format("{}?user_id={}&custom_data={}&ad_unit=Default", Server::StandInAdServer::PATH, playFabId,
                           rewardId));
  }

  // A callback as the network signs it, with `edit` applied to the signed text (a forger's
  // change) and `key` signing.
  std::string Callback(const std::string& playFabId, const std::string& rewardId, const std::string& transaction,
                       std::int64_t signedMs, const Server::EcKey& key, const std::string& keyId) {
    std::string content = fmt::format(
        "ad_network=standin&ad_unit=Default&custom_data={}&reward_amount=1&reward_item=Reward&timestamp={}"
        "&transaction_id={}&user_id={}",
        rewardId, signedMs, transaction, playFabId);
    return content + "&signature=" + Server::Base64UrlEncode(key.Sign(content)) + "&key_id=" + keyId;
  }
  Reply Deliver(const std::string& query) { return Get(std::string(Server::AdRewardCallbacks::PATH) + "?" + query); }

  Answer ShopVideo(ServerTest::Player& who, int amount, const std::string& rewardId) {
    nlohmann::json tags = {{"GrantSource", "shopvideo"}, {"IdempotencyKey", fmt::format("shop-{}", ++keys)}};
    if (!rewardId.empty()) tags["AdReward"] = rewardId;
    return who.Call("AddUserVirtualCurrency", {{"VirtualCurrency", "CO"}, {"Amount", amount}, {"CustomTags", tags}});
  }

  std::int64_t AdRewardRows() {
    auto db = ServerTest::OpenTestStore(dir.Path() / "data");
    return db->QueryInt("SELECT COUNT(*) FROM ad_rewards", -1);
  }

  ServerTest::TempDir dir;
  std::filesystem::path keyFile;
  std::atomic<std::int64_t> now{START_MS};
  std::unique_ptr<Server::LocalBackend> backend;
  std::unique_ptr<ServerTest::Player> player, other;
  Server::EcKey networkKey;
  int keys = 0;
};

TEST_F(AdRewards, AWatchedVideoPaysTheShopRewardOnce) {
  Reply watched = Watched(player->playFabId, "reward-0001");
  ASSERT_EQ(watched.status, 200) << watched.body;  // delivered and recorded before the answer
  {
    // The network's transaction id is what the stand-in answered.
    auto db = ServerTest::OpenTestStore(dir.Path() / "data");
    EXPECT_EQ(db->QueryText("SELECT transaction_id FROM ad_rewards WHERE reward_id = ?1", std::string("reward-0001"))
                  .value_or(""),
              watched.body);
  }

  Answer paid = ShopVideo(*player, 30, "reward-0001");
  EXPECT_EQ(paid.status, 200) << paid.raw;
  EXPECT_EQ(player->Balance(), 30);
  {
    // The coins count as proven, by the network's transaction.
    auto db = ServerTest::OpenTestStore(dir.Path() / "data");
    EXPECT_EQ(db->QueryText("SELECT proof FROM ledger WHERE playfab_id = ?1", player->playFabId).value_or(""),
              "ad:" + watched.body);
  }
  // One video, one reward: naming it again pays nothing, and says why.
  Answer again = ShopVideo(*player, 30, "reward-0001");
  EXPECT_EQ(again.status, 400);
  EXPECT_NE(again.raw.find("already paid"), std::string::npos) << again.raw;
  EXPECT_EQ(player->Balance(), 30);

  // The network retrying the same callback is answered as before and records nothing new.
  auto db = ServerTest::OpenTestStore(dir.Path() / "data");
  const std::string signedText =
      db->QueryText("SELECT signed_text FROM ad_rewards WHERE reward_id = ?1", std::string("reward-0001")).value_or("");
  const std::string signature =
      db->QueryText("SELECT signature FROM ad_rewards WHERE reward_id = ?1", std::string("reward-0001")).value_or("");
  Reply retry = Deliver(signedText + "&signature=" + signature + "&key_id=" + networkKey.KeyId());
  EXPECT_EQ(retry.status, 200) << retry.body;
  EXPECT_EQ(AdRewardRows(), 1);
}

TEST_F(AdRewards, ForgedStaleAndReusedCallbacksAreRefusedAndStoreNothing) {
  auto forger = Server::EcKey::Generate();
  ASSERT_TRUE(forger);
  const std::string id = player->playFabId;
  const std::string keyId = networkKey.KeyId();
  ASSERT_EQ(Deliver(Callback(id, "reward-used", "tx-used", START_MS, networkKey, keyId)).status, 200);
  std::string tampered = Callback(id, "reward-tamp", "tx-tamp", START_MS, networkKey, keyId);
  tampered.replace(tampered.find("reward_amount=1"), 15, "reward_amount=9");

  struct Case {
    const char* name;
    std::string query;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"signed by another key", Callback(id, "reward-0002", "tx-2", START_MS, *forger, keyId), 403, "does not verify"},
      {"a signed field changed", tampered, 403, "does not verify"},
      {"unknown key id", Callback(id, "reward-0003", "tx-3", START_MS, *forger, "12345"), 400, "names no key"},
      {"stale", Callback(id, "reward-0004", "tx-4", START_MS - 601'000, networkKey, keyId), 400, "older than 600 s"},
      {"from the future", Callback(id, "reward-0005", "tx-5", START_MS + 3'600'000, networkKey, keyId), 400,
       "in the future"},
      {"transaction reused", Callback(id, "reward-0006", "tx-used", START_MS, networkKey, keyId), 409,
       "already names another reward"},
      {"reward id reused", Callback(id, "reward-used", "tx-7", START_MS, networkKey, keyId), 409,
       "already names another reward of this player"},
      {"unknown player", Callback("NOBODY1234", "reward-0008", "tx-8", START_MS, networkKey, keyId), 400,
       "names no player"},
      {"no signature", "ad_network=standin&user_id=" + id, 400, "missing"},
  };
  for (const Case& c : cases) {
    Reply reply = Deliver(c.query);
    EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body;
    EXPECT_NE(reply.body.find(c.says), std::string::npos) << c.name << ": " << reply.body;
  }
  EXPECT_EQ(AdRewardRows(), 1);  // the one good callback
  // None of the refused videos pays a grant that names it.
  for (const char* reward : {"reward-0002", "reward-tamp", "reward-0003", "reward-0004", "reward-0005", "reward-0006"})
    EXPECT_EQ(ShopVideo(*player, 30, reward).status, 400) << reward;
  EXPECT_EQ(player->Balance(), 0);
}

TEST_F(AdRewards, GrantsWithoutTheirOwnVerifiedVideoPayNothing) {
  ASSERT_EQ(Watched(other->playFabId, "reward-other").status, 200);
  struct Case {
    const char* name;
    std::string reward;
    const char* says;
    bool pending;
  };
  const Case cases[] = {
      {"no video named", "", "must name its watched video in CustomTags.AdReward", false},
      {"another player's video", "reward-other", "watched by another player", false},
      {"not confirmed yet", "reward-late1", "has not confirmed the video", true},
  };
  for (const Case& c : cases) {
    Answer answer = ShopVideo(*player, 30, c.reward);
    EXPECT_EQ(answer.status, 400) << c.name;
    EXPECT_EQ(answer.Error(), "InvalidParams") << c.name;
    EXPECT_NE(answer.raw.find(c.says), std::string::npos) << c.name << ": " << answer.raw;
    EXPECT_EQ(answer.body["errorDetails"].contains("AdRewardPending"), c.pending) << c.name << ": " << answer.raw;
  }
  EXPECT_EQ(player->Balance(), 0);
  // A callback that comes after the grant: the same grant sent again then pays.
  ASSERT_EQ(Watched(player->playFabId, "reward-late1").status, 200);
  EXPECT_EQ(ShopVideo(*player, 30, "reward-late1").status, 200);
  EXPECT_EQ(player->Balance(), 30);
  EXPECT_EQ(other->Balance(), 0);
}

}  // namespace
