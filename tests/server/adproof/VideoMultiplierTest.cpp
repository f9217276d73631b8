// The rewarded-video multiplier of verified wins, on a real backend with the real replay worker:
// level coins above the win's own range and wheel prizes above the largest piece pay only with
// a video the ad network's signed callback confirmed, once; the grant is proven by both its
// win and its video. Here the network's key is the title's (adRewards.publicKeys).

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "server/adproof/AdRewardCallbacks.h"
#include "server/adproof/AdSignature.h"
#include "tests/server/proof/ProvingBackend.h"

namespace {

using ProofTest::RecordedWin;
using ProofTest::WinOf;

class VideoMultiplier : public ::testing::Test, protected ProofTest::ProvingBackend {
 protected:
  void SetUp() override {
    auto made = Server::EcKey::Generate();
    ASSERT_TRUE(made);
    networkKey = *made;
    nlohmann::json title = ServerTest::RelaxedTitle();
    // A sanitizer build on a loaded machine replays far slower than the shipped bound assumes.
    title["winProofs"] = {{"replaySeconds", 120}};
    title["adRewards"] = {{"publicKeys", {{networkKey.KeyId(), networkKey.PublicPem()}}}};
    ASSERT_TRUE(Start(title, "multiplier-device"));
  }

  // The network's signed callback for a video the player watched, delivered to the backend.
  int Confirm(const std::string& rewardId, const std::string& transaction) {
    const std::string content = fmt::format(
        "ad_network=testnet&ad_unit=Default&custom_data={}&reward_amount=1&reward_item=Reward&timestamp={}"
        "&transaction_id={}&user_id={}",
        rewardId, now.load(), transaction, player->playFabId);
    const std::string query = content + "&signature=" + Server::Base64UrlEncode(networkKey.Sign(content)) +
                              "&key_id=" + networkKey.KeyId();
    httplib::Client client("127.0.0.1", backend->Port());
    auto result = client.Get(std::string(Server::AdRewardCallbacks::PATH) + "?" + query);
    return result ? result->status : 0;
  }

  ServerTest::Answer Claim(int amount, const std::string& source, const std::string& play, const std::string& video) {
    nlohmann::json tags = {{"GrantSource", source}, {"Play", play}, {"IdempotencyKey", fmt::format("m{}", ++keys)}};
    if (!video.empty()) tags["AdReward"] = video;
    return player->Call("AddUserVirtualCurrency", {{"VirtualCurrency", "CO"}, {"Amount", amount}, {"CustomTags", tags}});
  }

  std::string LedgerProofs() {
    auto db = ServerTest::OpenTestStore(DataDir());
    auto rows = db->Query("SELECT delta, proof FROM ledger WHERE playfab_id = ?1 ORDER BY id", player->playFabId);
    std::string text;
    while (rows.Step()) text += fmt::format("{} [{}] ", rows.Int(0), rows.IsNull(1) ? "" : rows.Text(1));
    return text;
  }

  Server::EcKey networkKey;
};

TEST_F(VideoMultiplier, MultipliedRewardsPayOnlyWithAConfirmedUnspentVideo) {
  const RecordedWin& first = WinOf(0);
  const RecordedWin& second = WinOf(1);
  ASSERT_TRUE(StartAndVerify("mult-0001", 0, first.timeline, first.seed).value("Verified", false));
  ASSERT_TRUE(StartAndVerify("mult-0002", 1, second.timeline, second.seed).value("Verified", false));

  struct Case {
    const char* name;
    int amount;
    const char* source;
    const char* play;
    const char* video;
    const char* says;
  };
  const Case refused[] = {
      {"tripled level coins, no video", 63, "level", "mult-0001", "", "must name its watched video"},
      {"tripled level coins, video not confirmed", 63, "level", "mult-0001", "video-0001",
       "has not confirmed the video"},
      {"tripled wheel prize, no video", 900, "wheel", "mult-0002", "", "must name its watched video"},
  };
  for (const Case& c : refused) {
    ServerTest::Answer grant = Claim(c.amount, c.source, c.play, c.video);
    EXPECT_EQ(grant.status, 400) << c.name;
    EXPECT_NE(grant.raw.find(c.says), std::string::npos) << c.name << ": " << grant.raw;
  }
  EXPECT_EQ(player->Balance(), 0);

  // The video confirmed: the refused grant, sent again, pays, and spends both win and video.
  ASSERT_EQ(Confirm("video-0001", "TX-0001"), 200);
  EXPECT_EQ(Claim(63, "level", "mult-0001", "video-0001").status, 200);
  ServerTest::Answer reused = Claim(900, "wheel", "mult-0002", "video-0001");
  EXPECT_EQ(reused.status, 400);
  EXPECT_NE(reused.raw.find("already paid"), std::string::npos) << reused.raw;
  EXPECT_EQ(player->Balance(), 63);
  // A reward within the win's own range needs no video.
  EXPECT_EQ(Claim(300, "wheel", "mult-0002", "").status, 200);
  EXPECT_EQ(player->Balance(), 363);
  EXPECT_EQ(LedgerProofs(), "63 [ad:TX-0001 play:mult-0001] 300 [play:mult-0002] ");
}

}  // namespace
