// Verified level wins against a real backend on loopback with the real replay worker: a
// recorded win pays once; every altered or premature proof, and every reward beyond what a
// verified win allows, is refused with its reason and changes no balance.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include <fmt/format.h>

#include "platform/runtime/Log.h"
#include "server/LocalBackend.h"
#include "tests/server/BackendTestSupport.h"
#include "tests/server/proof/ProvingBackend.h"

namespace {

using ServerTest::Answer;
using ProofTest::RecordedWin;
using ProofTest::WinOf;

nlohmann::json ProofTitle() {
  nlohmann::json title = ServerTest::RelaxedTitle();
  // A sanitizer build on a loaded machine replays far slower than the shipped bound assumes.
  title["winProofs"] = {{"replaySeconds", 120}};
  return title;
}

class WinProofs : public ::testing::Test, protected ProofTest::ProvingBackend {
 protected:
  void SetUp() override { ASSERT_TRUE(Start(ProofTitle(), "proof-device")); }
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
  // The paid coins are proven by the win, and the ledger says which.
  auto db = ServerTest::OpenTestStore(dir.Path() / "data");
  EXPECT_EQ(db->QueryText("SELECT proof FROM ledger WHERE playfab_id = ?1 AND delta > 0", player->playFabId),
            "play:play-0001");
  EXPECT_EQ(Server::BackendStore::ProvenCoins(*db, player->playFabId, "CO"), 21);
}

TEST_F(WinProofs, AlteredOrPrematureProofsAreRefusedWithTheirReason) {
  const RecordedWin& win = WinOf(2);
  InputTimeline heldOn = win.timeline;  // one release fewer: the ball holds on into an obstacle
  auto& events = heldOn.plays[0].events;
  // Removes the first release and the event after it, so presses and releases still alternate.
  // With down, up, down, up, indexes 1 and 2 go and one long hold remains. At least one event must
  // follow that release.
  for (std::size_t i = 0; i < events.size(); ++i)
    if (!events[i].down) {
      events.erase(events.begin() + static_cast<std::ptrdiff_t>(i), events.begin() + static_cast<std::ptrdiff_t>(i) + 2);
      break;
    }
  InputTimeline otherSeed = win.timeline;
  // Only the timeline changes. The request still claims win.seed, so the two disagree.
  otherSeed.plays[0].seed = win.seed + 1;
  InputTimeline otherLevel = WinOf(1).timeline;

  struct Case {
    const char* name;
    int levelIndex;
    const InputTimeline* timeline;
    // -1 takes the helper's default wait. The last case sends the unaltered win after only 1000
    // ms, so time is its only flaw.
    std::int64_t waitMs;
    // Text that must occur somewhere in the verdict's reason, so that a refusal on other grounds
    // fails the case.
    const char* reason;
  } cases[] = {
      {"edited by one press", 2, &heldOn, -1, "does not win"},
      {"another seed", 2, &otherSeed, -1, "seed"},
      {"another level", 2, &otherLevel, -1, "level"},
      {"faster than its simulated time", 2, &win.timeline, 1000, "issued only"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A play id of its own for each case keeps one refusal from influencing the next.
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
    // The amounts sit right at the edges: 3 * 21 + 1 = 64 and 9 lie just outside 10 to 63, and 901
    // is one above the wheel's 900.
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
  // 63 is the top of the range. Its success also shows that the refused grants above did not use
  // up the win.
  EXPECT_EQ(Grant(3 * 21, "level", "range-0001").status, 200) << "the multiplied amount is in range";
}

TEST_F(WinProofs, TheBigRewardNeedsAVerifiedWinOfEveryLevelOfTheChallenge) {
  // Levels 1 to 28 and 30 won: 29 wins.
  for (int level = 0; level < 30; ++level) {
    // Index 28 is level 29. Ids carry the zero-based index too, so chal-0029 is the win of level
    // 30.
    if (level == 28) continue;
    const RecordedWin& win = WinOf(level);
    ASSERT_TRUE(StartAndVerify(fmt::format("chal-{:04}", level), level, win.timeline, win.seed).value("Verified", false))
        << "level " << level + 1;
  }
  // The named play is a win of level 30, as this reward requires, so only the missing level stands
  // in its way.
  Answer early = Grant(2000, "bigreward", "chal-0029");
  EXPECT_EQ(early.status, 400);
  EXPECT_NE(early.raw.find("29 are verified"), std::string::npos) << early.raw;
  EXPECT_EQ(player->Balance(), 0);

  const RecordedWin& missing = WinOf(28);
  // Level 29 is proved after level 30, yet the reward can still name the earlier play chal-0029.
  ASSERT_TRUE(StartAndVerify("chal-0028", 28, missing.timeline, missing.seed).value("Verified", false));
  Answer paid = Grant(2000, "bigreward", "chal-0029");
  EXPECT_EQ(paid.status, 200) << paid.raw;
  // A new challenge starts: the same wins do not pay a second big reward.
  EXPECT_EQ(Grant(2000, "bigreward", "chal-0029").status, 400);
  EXPECT_EQ(player->Balance(), 2000);
}

// A replay the server could not finish (here a worker that never answers within the bound, as a
// worker of an overloaded machine may not) is no verdict on the play: the call says "try again
// later", the play stays open, and the same proof pays once the server can replay it.
class WinProofsWithoutAVerdict : public ::testing::Test, protected ProofTest::ProvingBackend {};

TEST_F(WinProofsWithoutAVerdict, APlayTheServerCouldNotReplayStaysOpenAndItsWinPaysLater) {
  const std::filesystem::path stalling = dir.Path() / "stalling-replay-worker";
  {
    std::ofstream script(stalling);
    script << "#!/bin/sh\nexec sleep 600\n";
  }
  std::filesystem::permissions(stalling, std::filesystem::perms::owner_all);
  nlohmann::json impatient = ProofTitle();
  impatient["winProofs"]["replaySeconds"] = 0.1;
  ASSERT_TRUE(Start(impatient, "proof-device", stalling));

  const RecordedWin& win = WinOf(0);
  ASSERT_EQ(Script("startPlay", PlayOf("play-late1", 0, win.seed)).status, 200);
  Advance(win.steps * 20 + 1000);
  nlohmann::json proof = PlayOf("play-late1", 0, win.seed);
  proof["Timeline"] = win.timeline.ToText();
  Answer unanswered = Script("verifyWin", proof);
  EXPECT_EQ(unanswered.status, 503) << unanswered.raw;
  EXPECT_NE(unanswered.raw.find("try again later"), std::string::npos) << unanswered.raw;
  EXPECT_EQ(Grant(21, "level", "play-late1").status, 400) << "no verdict yet, so nothing to pay";

  backend.reset();
  ASSERT_TRUE(Start(ProofTitle(), "proof-device"));
  EXPECT_TRUE(Verify("play-late1", 0, win.timeline, win.seed).value("Verified", false));
  EXPECT_EQ(Grant(21, "level", "play-late1").status, 200);
  EXPECT_EQ(player->Balance(), 21);
}

}  // namespace
