// Verified level wins against a real backend on loopback with the real replay worker: a
// recorded win pays once; every altered or premature proof, and every reward beyond what a
// verified win allows, is refused with its reason and changes no balance.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>

#include <fmt/format.h>

#include "platform/runtime/Log.h"
#include "server/LocalBackend.h"
#include "tests/server/BackendTestSupport.h"
#include "tools/levelcheck/LevelRun.h"

namespace {

using ServerTest::Answer;

constexpr std::uint64_t RECORD_SEED = 4242;

// One autoplay win per level, recorded once for the whole file (the 30 levels take well under
// a second to simulate).
struct RecordedWin {
  InputTimeline timeline;
  std::uint64_t seed = 0;
  std::int64_t steps = 0;
  int score = 0;
};

const RecordedWin& WinOf(int levelIndex) {
  static std::map<int, RecordedWin> wins;
  auto it = wins.find(levelIndex);
  if (it != wins.end()) return it->second;
  Engine::Log::SetEchoToStderr(false);
  for (std::uint64_t attempt = 0;; ++attempt) {
    LevelRun::Options options;
    options.levelIndex = levelIndex;
    options.seed = RECORD_SEED + attempt;
    options.record = std::make_shared<InputTimeline>();
    LevelRun::Result run = LevelRun::Run(options);
    if (run.report.won && options.record->plays.size() == 1) {
      RecordedWin win{*options.record, *options.record->plays[0].seed, run.report.steps, run.report.score};
      return wins.emplace(levelIndex, std::move(win)).first->second;
    }
    if (attempt > 5) ADD_FAILURE() << "the autoplay wins no play of level " << levelIndex + 1;
    if (attempt > 5) return wins[levelIndex];
  }
}

nlohmann::json ProofTitle() {
  nlohmann::json title = ServerTest::RelaxedTitle();
  title["winProofs"] = nlohmann::json::object();
  return title;
}

class WinProofs : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine::Log::SetEchoToStderr(false);
    Server::BackendOptions options;
    options.dataDir = dir.Path() / "data";
    options.titleConfigPath = ServerTest::WriteTitle(dir.Path(), Title());
    options.replayWorker = RINGFALL_REPLAY_WORKER_EXE;
    options.clock = [this] { return now.load(); };
    options.standInAdNetwork = true;  // serves only with adRewards in the title
    backend = std::make_unique<Server::LocalBackend>(options);
    ASSERT_TRUE(backend->Start());
    player = std::make_unique<ServerTest::Player>(backend->Port(), backend->TitleId(), "proof-device");
    ASSERT_EQ(player->Login().status, 200);
    // The account has existed for a while: its plays fit in the time since it was made.
    Advance(3'600'000);
  }

  virtual nlohmann::json Title() { return ProofTitle(); }
  void Advance(std::int64_t ms) { now += ms; }

  Answer Script(const std::string& function, const nlohmann::json& parameter) {
    return player->Call("ExecuteCloudScript", {{"FunctionName", function}, {"FunctionParameter", parameter}});
  }

  static nlohmann::json PlayOf(const std::string& id, int levelIndex, std::uint64_t seed) {
    return {{"PlayId", id}, {"LevelIndex", levelIndex}, {"Seed", std::to_string(seed)}};
  }

  // Issues the play, lets its simulated time pass and sends the timeline: the FunctionResult.
  nlohmann::json StartAndVerify(const std::string& id, int levelIndex, const InputTimeline& timeline,
                                std::uint64_t seed, std::int64_t waitMs = -1) {
    const RecordedWin& win = WinOf(levelIndex);
    Answer issued = Script("startPlay", PlayOf(id, levelIndex, seed));
    EXPECT_EQ(issued.status, 200) << issued.raw;
    EXPECT_FALSE(issued.Data().contains("Error")) << issued.raw;
    Advance(waitMs >= 0 ? waitMs : win.steps * 20 + 1000);
    return Verify(id, levelIndex, timeline, seed);
  }

  nlohmann::json Verify(const std::string& id, int levelIndex, const InputTimeline& timeline, std::uint64_t seed) {
    nlohmann::json parameter = PlayOf(id, levelIndex, seed);
    parameter["Timeline"] = timeline.ToText();
    Answer verified = Script("verifyWin", parameter);
    EXPECT_EQ(verified.status, 200) << verified.raw;
    return verified.Data().value("FunctionResult", nlohmann::json::object());
  }

  Answer Grant(int amount, const std::string& source, const std::string& play, const std::string& video = {}) {
    static int keys = 0;
    nlohmann::json tags = {{"GrantSource", source}, {"Play", play}, {"IdempotencyKey", fmt::format("k{}", ++keys)}};
    if (!video.empty()) tags["AdReward"] = video;
    return player->Call("AddUserVirtualCurrency", {{"VirtualCurrency", "CO"}, {"Amount", amount}, {"CustomTags", tags}});
  }

  ServerTest::TempDir dir;
  std::atomic<std::int64_t> now{1'800'000'000'000};
  std::unique_ptr<Server::LocalBackend> backend;
  std::unique_ptr<ServerTest::Player> player;
};

TEST_F(WinProofs, ARecordedWinIsVerifiedAndPaysOnce) {
  const RecordedWin& win = WinOf(0);
  nlohmann::json verdict = StartAndVerify("play-0001", 0, win.timeline, win.seed);
  ASSERT_TRUE(verdict.value("Verified", false)) << verdict.dump();
  EXPECT_EQ(verdict["LevelIndex"], 0);
  EXPECT_EQ(verdict["Score"], win.score);
  EXPECT_EQ(verdict["DurationMs"], win.steps * 20);

  // The same timeline again answers the same verdict: still one win.
  EXPECT_EQ(Verify("play-0001", 0, win.timeline, win.seed), verdict);

  Answer paid = Grant(21, "level", "play-0001");
  ASSERT_EQ(paid.status, 200) << paid.raw;
  Answer again = Grant(21, "level", "play-0001");
  EXPECT_EQ(again.status, 400);
  EXPECT_NE(again.raw.find("already paid"), std::string::npos) << again.raw;
  Answer wheelToo = Grant(20, "wheel", "play-0001");
  EXPECT_EQ(wheelToo.status, 400) << "a win pays level coins or a wheel prize, not both";
  EXPECT_EQ(player->Balance(), 21);
}

TEST_F(WinProofs, AlteredOrPrematureProofsAreRefusedWithTheirReason) {
  const RecordedWin& win = WinOf(2);
  InputTimeline heldOn = win.timeline;  // one release fewer: the ball holds on into an obstacle
  auto& events = heldOn.plays[0].events;
  for (std::size_t i = 0; i < events.size(); ++i)
    if (!events[i].down) {
      events.erase(events.begin() + static_cast<std::ptrdiff_t>(i), events.begin() + static_cast<std::ptrdiff_t>(i) + 2);
      break;
    }
  InputTimeline otherSeed = win.timeline;
  otherSeed.plays[0].seed = win.seed + 1;
  InputTimeline otherLevel = WinOf(1).timeline;

  struct Case {
    const char* name;
    int levelIndex;
    const InputTimeline* timeline;
    std::int64_t waitMs;
    const char* reason;
  } cases[] = {
      {"edited by one press", 2, &heldOn, -1, "does not win"},
      {"another seed", 2, &otherSeed, -1, "seed"},
      {"another level", 2, &otherLevel, -1, "level"},
      {"faster than its simulated time", 2, &win.timeline, 1000, "issued only"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string id = fmt::format("refused-{:04}", ++n);
    nlohmann::json verdict = StartAndVerify(id, c.levelIndex, *c.timeline, win.seed, c.waitMs);
    EXPECT_FALSE(verdict.value("Verified", true)) << c.name;
    EXPECT_NE(verdict.value("Reason", std::string()).find(c.reason), std::string::npos)
        << c.name << ": " << verdict.dump();
    Answer grant = Grant(15, "level", id);
    EXPECT_EQ(grant.status, 400) << c.name;
    EXPECT_NE(grant.raw.find("not a verified win"), std::string::npos) << grant.raw;
  }
  EXPECT_EQ(player->Balance(), 0);
}

TEST_F(WinProofs, RewardsBeyondWhatAVerifiedWinAllowsAreRefused) {
  const RecordedWin& win = WinOf(0);
  ASSERT_TRUE(StartAndVerify("range-0001", 0, win.timeline, win.seed).value("Verified", false));
  struct Case {
    const char* name;
    int amount;
    const char* source;
    const char* play;
    const char* reason;
  } cases[] = {
      {"level coins above the range", 3 * 21 + 1, "level", "range-0001", "pays 10 to 63"},
      {"level coins below the range", 9, "level", "range-0001", "pays 10 to"},
      {"wheel prize above the largest", 901, "wheel", "range-0001", "at most 900"},
      {"wheel prize without a verified win", 100, "wheel", "never-played", "not a verified win"},
      {"level coins naming no play", 15, "level", "", "must name its verified win"},
      {"big reward after a win of level 1", 2000, "bigreward", "range-0001", "follows a win of level 30"},
  };
  for (const Case& c : cases) {
    Answer grant = Grant(c.amount, c.source, c.play);
    EXPECT_EQ(grant.status, 400) << c.name;
    EXPECT_NE(grant.raw.find(c.reason), std::string::npos) << c.name << ": " << grant.raw;
  }
  EXPECT_EQ(player->Balance(), 0);
  EXPECT_EQ(Grant(3 * 21, "level", "range-0001").status, 200) << "the multiplied amount is in range";
}

TEST_F(WinProofs, TheBigRewardNeedsAVerifiedWinOfEveryLevelOfTheChallenge) {
  // Levels 1 to 28 and 30 won: 29 wins.
  for (int level = 0; level < 30; ++level) {
    if (level == 28) continue;
    const RecordedWin& win = WinOf(level);
    ASSERT_TRUE(StartAndVerify(fmt::format("chal-{:04}", level), level, win.timeline, win.seed).value("Verified", false))
        << "level " << level + 1;
  }
  Answer early = Grant(2000, "bigreward", "chal-0029");
  EXPECT_EQ(early.status, 400);
  EXPECT_NE(early.raw.find("29 are verified"), std::string::npos) << early.raw;
  EXPECT_EQ(player->Balance(), 0);

  const RecordedWin& missing = WinOf(28);
  ASSERT_TRUE(StartAndVerify("chal-0028", 28, missing.timeline, missing.seed).value("Verified", false));
  Answer paid = Grant(2000, "bigreward", "chal-0029");
  EXPECT_EQ(paid.status, 200) << paid.raw;
  // A new challenge starts: the same wins do not pay a second big reward.
  EXPECT_EQ(Grant(2000, "bigreward", "chal-0029").status, 400);
  EXPECT_EQ(player->Balance(), 2000);
}

// With proven videos in the title, the multiplier pays only for a video the ad network's
// signed callback confirmed to the backend (the stand-in network's server delivers it).
class VideoMultiplier : public WinProofs {
 protected:
  nlohmann::json Title() override {
    nlohmann::json title = ProofTitle();
    title["adRewards"] = nlohmann::json::object();
    return title;
  }
  int Watched(const std::string& rewardId) {
    httplib::Client client("127.0.0.1", backend->Port());
    auto result = client.Get(fmt::format("/standin-ads/reward?user_id={}&custom_data={}", player->playFabId, rewardId));
    return result ? result->status : 0;
  }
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
    Answer grant = Grant(c.amount, c.source, c.play, c.video);
    EXPECT_EQ(grant.status, 400) << c.name;
    EXPECT_NE(grant.raw.find(c.says), std::string::npos) << c.name << ": " << grant.raw;
  }
  EXPECT_EQ(player->Balance(), 0);

  // The video confirmed: the refused grant, sent again, pays, and spends both win and video.
  ASSERT_EQ(Watched("video-0001"), 200);
  EXPECT_EQ(Grant(63, "level", "mult-0001", "video-0001").status, 200);
  Answer reused = Grant(900, "wheel", "mult-0002", "video-0001");
  EXPECT_EQ(reused.status, 400);
  EXPECT_NE(reused.raw.find("already paid"), std::string::npos) << reused.raw;
  EXPECT_EQ(player->Balance(), 63);
  // A reward within the win's own range needs no video.
  EXPECT_EQ(Grant(300, "wheel", "mult-0002").status, 200);
  EXPECT_EQ(player->Balance(), 363);
}

}  // namespace
