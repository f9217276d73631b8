// Stateless nodes: two ringfall-backend processes over one PostgreSQL database answer one
// player's requests as one backend would. Double spends split across the nodes succeed once,
// repeats of one idempotency key apply once, the per-minute limit holds over both, and a node
// killed with SIGKILL under load loses no acknowledged change, and the title data set once is
// what both serve.

#include <atomic>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/server/BackendTestSupport.h"
#include "tests/server/ProcessSupport.h"

using namespace ServerTest;

namespace {

// Two nodes over one database (a schema of its own in the test cluster).
struct TwoNodes {
  explicit TwoNodes(const nlohmann::json& title = RelaxedTitle()) : titleId(title.at("titleId")) {
    auto titleFile = WriteTitle(dir.Path(), title);
    args = StoreArgs(DataDir());
    args.insert(args.end(), {"--title", titleFile.string()});
    for (auto& node : nodes) node = std::make_unique<ServeProcess>(args);
  }
  std::filesystem::path DataDir() const { return dir.Path() / "data"; }
  int Port(size_t node) const { return nodes[node]->Port(); }
  // A client of `node` for the player `of`.
  Player On(size_t node, const Player& of) const {
    Player player(Port(node), titleId, of.deviceId);
    player.ticket = of.ticket;
    player.playFabId = of.playFabId;
    return player;
  }

  TempDir dir;
  std::string titleId;
  std::vector<std::string> args;
  std::unique_ptr<ServeProcess> nodes[2];
};

// Runs `body(i)` on `count` threads that start together. `prepare(i)` runs on each thread
// first (connecting, a first request), so that the bodies' requests reach the nodes together.
template <typename Prepare, typename Body>
void AllAtOnce(int count, Prepare prepare, Body body) {
  std::latch start(count);
  std::vector<std::thread> threads;
  threads.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    threads.emplace_back([&, i] {
      auto prepared = prepare(i);
      start.arrive_and_wait();
      body(i, prepared);
    });
  for (auto& thread : threads) thread.join();
}

// A warm client of the player on node i % 2: connected, and its ticket already checked once.
auto WarmClient(const TwoNodes& cluster, const Player& of) {
  return [&](int i) {
    Player player = cluster.On(static_cast<size_t>(i % 2), of);
    player.Balance();
    return player;
  };
}

}  // namespace

TEST(TwoNodes, ParallelDoubleSpendsSplitAcrossNodesSucceedOnce) {
  TwoNodes cluster;
  ASSERT_FALSE(cluster.nodes[0]->Url().empty());
  ASSERT_FALSE(cluster.nodes[1]->Url().empty());
  Player owner(cluster.Port(0), cluster.titleId, "double-spender");
  ASSERT_EQ(owner.Login().status, 200);
  ASSERT_EQ(owner.Grant(100, "wheel").status, 200);

  // Each spend alone is covered; any two together are not. Half carry an idempotency key.
  std::atomic<int> accepted{0}, refused{0}, other{0};
  AllAtOnce(50, WarmClient(cluster, owner), [&](int i, Player& player) {
    Answer answer = i % 4 < 2 ? player.Spend(100, "spend-" + std::to_string(i)) : player.Spend(100);
    if (answer.status == 200)
      ++accepted;
    else if (answer.Error() == "InsufficientFunds")
      ++refused;
    else
      ++other;
  });
  EXPECT_EQ(accepted.load(), 1);
  EXPECT_EQ(refused.load(), 49);
  EXPECT_EQ(other.load(), 0);
  EXPECT_EQ(cluster.On(1, owner).Balance(), 0);
  EXPECT_EQ(LedgerSum(cluster.DataDir(), owner.playFabId, "CO"), 0);
}

TEST(TwoNodes, RepeatsOfOneIdempotencyKeySplitAcrossNodesApplyOnce) {
  TwoNodes cluster;
  Player owner(cluster.Port(1), cluster.titleId, "repeater");
  ASSERT_EQ(owner.Login().status, 200);
  int64_t rowsBefore = LedgerRows(cluster.DataDir(), owner.playFabId);

  std::mutex answersMutex;
  std::vector<Answer> answers;
  AllAtOnce(50, WarmClient(cluster, owner), [&](int, Player& player) {
    Answer answer = player.Grant(30, "survey", "survey-once");
    std::lock_guard lock(answersMutex);
    answers.push_back(std::move(answer));
  });
  ASSERT_EQ(answers.size(), 50u);
  for (const auto& answer : answers) {
    ASSERT_EQ(answer.status, 200) << answer.raw;
    EXPECT_EQ(answer.Data(), answers.front().Data());
  }
  EXPECT_EQ(answers.front().Data().at("Balance"), 30);
  EXPECT_EQ(cluster.On(0, owner).Balance(), 30);
  EXPECT_EQ(LedgerRows(cluster.DataDir(), owner.playFabId), rowsBefore + 1);
}

TEST(TwoNodes, ThePerMinuteLimitHoldsAcrossNodes) {
  auto title = RelaxedTitle();
  title["economyPolicy"]["maxGrantsPerMinute"] = 5;
  TwoNodes cluster(title);
  Player owner(cluster.Port(0), cluster.titleId, "rate-limited");
  ASSERT_EQ(owner.Login().status, 200);

  std::atomic<int> accepted{0}, limited{0}, other{0};
  AllAtOnce(16, WarmClient(cluster, owner), [&](int, Player& player) {
    Answer answer = player.Grant(1, "level");
    if (answer.status == 200)
      ++accepted;
    else if (answer.Error() == "APIClientRequestRateLimitExceeded")
      ++limited;
    else
      ++other;
  });
  EXPECT_EQ(accepted.load(), 5);
  EXPECT_EQ(limited.load(), 11);
  EXPECT_EQ(other.load(), 0);
  EXPECT_EQ(cluster.On(1, owner).Grant(1, "level").Error(), "APIClientRequestRateLimitExceeded");
  EXPECT_EQ(cluster.On(0, owner).Balance(), 5);
}

TEST(TwoNodes, ANodeKilledUnderLoadLosesNoAcknowledgedChange) {
  TwoNodes cluster;
  Player owner(cluster.Port(0), cluster.titleId, "survivor");
  ASSERT_EQ(owner.Login().status, 200);

  struct Acknowledged {
    std::string key;
    nlohmann::json data;
  };
  std::mutex ackMutex;
  std::vector<Acknowledged> acknowledged;
  std::atomic<int> onVictim{0}, victimWritersDone{0};
  // Writers on both nodes; those of node 0 stop when it dies, node 1's go on to the end.
  std::vector<std::thread> writers;
  writers.reserve(6);
  for (int t = 0; t < 6; ++t)
    writers.emplace_back([&, t] {
      size_t node = static_cast<size_t>(t % 2);
      Player player = cluster.On(node, owner);
      player.client.set_read_timeout(5, 0);
      for (int i = 0; i < 400; ++i) {
        std::string key = "w" + std::to_string(t) + "-" + std::to_string(i);
        Answer answer = player.Grant(1 + (i % 5), "level", key);
        if (answer.status != 200) {
          if (node == 0) break;  // the node died under this request
          continue;
        }
        if (node == 0) ++onVictim;
        std::lock_guard lock(ackMutex);
        acknowledged.push_back({key, answer.Data()});
      }
      if (node == 0) ++victimWritersDone;
    });
  while (onVictim.load() < 100 && victimWritersDone.load() < 3) std::this_thread::yield();
  cluster.nodes[0]->Kill();
  EXPECT_GE(onVictim.load(), 100) << "node 0 stopped answering before it was killed";
  for (auto& writer : writers) writer.join();

  Player survivor = cluster.On(1, owner);
  int64_t balance = survivor.Balance();
  EXPECT_EQ(balance, LedgerSum(cluster.DataDir(), owner.playFabId, "CO"));
  int64_t acknowledgedTotal = 0;
  for (const auto& ack : acknowledged) acknowledgedTotal += ack.data.at("BalanceChange").get<int64_t>();
  EXPECT_GE(balance, acknowledgedTotal);
  // Every acknowledged key is known to the surviving node: its repeat answers the stored result.
  for (size_t i = 0; i < acknowledged.size(); i += 5) {
    const auto& ack = acknowledged[i];
    Answer replay = survivor.Grant(static_cast<int>(ack.data.at("BalanceChange").get<int64_t>()), "level", ack.key);
    ASSERT_EQ(replay.status, 200) << replay.raw;
    EXPECT_EQ(replay.Data(), ack.data) << ack.key;
  }
  EXPECT_EQ(survivor.Balance(), balance);
  EXPECT_EQ(cluster.nodes[1]->Terminate(), 0);
}

TEST(TwoNodes, ParallelFirstLoginsOfOneDeviceMakeOneAccount) {
  TwoNodes cluster;
  std::mutex idsMutex;
  std::vector<Answer> answers;
  auto connected = [&](int i) {
    Player player(cluster.Port(static_cast<size_t>(i % 2)), cluster.titleId, "new-phone");
    Post(player.client, "GetTitleNews", "{}");  // any answer: the connection is open
    return player;
  };
  AllAtOnce(20, connected, [&](int, Player& player) {
    Answer answer = player.Login();
    std::lock_guard lock(idsMutex);
    answers.push_back(std::move(answer));
  });
  int created = 0;
  for (const auto& answer : answers) {
    ASSERT_EQ(answer.status, 200) << answer.raw;
    EXPECT_EQ(answer.Data().at("PlayFabId"), answers.front().Data().at("PlayFabId"));
    created += answer.Data().at("NewlyCreated").get<bool>() ? 1 : 0;
  }
  EXPECT_EQ(created, 1);
  EXPECT_EQ(OpenTestStore(cluster.DataDir())->QueryInt("SELECT COUNT(*) FROM accounts", -1), 1);
}

TEST(TwoNodes, TitleDataSetOnceIsServedByBothNodesWithoutARestart) {
  TwoNodes cluster;
  Player reader(cluster.Port(0), cluster.titleId, "settings-reader");
  ASSERT_EQ(reader.Login().status, 200);
  auto command = StoreArgs(cluster.DataDir());
  command.insert(command.begin(), {"title-data", "set", "AppLatestVersion", "2.0.0"});
  auto set = RunBackendCommand(command);
  ASSERT_EQ(set.exitCode, 0) << set.err;
  for (size_t node = 0; node < 2; ++node) {
    Answer answer = cluster.On(node, reader).Call("GetTitleData", nlohmann::json::object());
    ASSERT_EQ(answer.status, 200) << answer.raw;
    EXPECT_EQ(answer.Data().at("Data"), (nlohmann::json{{"AppLatestVersion", "2.0.0"}})) << "node " << node;
  }
}
