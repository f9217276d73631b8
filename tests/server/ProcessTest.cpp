// The ringfall-backend executable: acknowledged changes survive SIGKILL, SIGINT and SIGTERM
// stop it cleanly (also when a shell started it in the background with SIGINT ignored), and the operator commands report accounts and ledgers or refuse bad flags.

#include <signal.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/server/BackendTestSupport.h"
#include "tests/server/ProcessSupport.h"

using namespace ServerTest;

namespace {
// A grant the backend answered with 200: its key, and the answer's data to compare with the replay
// after the restart.
struct Acknowledged {
  std::string key;
  nlohmann::json data;
};
}  // namespace

// The writers note a grant only once its 200 has arrived, so the list holds what the backend has
// promised. The process is killed while they write, a second one opens the same store, and its
// balance, ledger and replayed answers are held against the list.
TEST(BackendProcess, EveryAcknowledgedChangeSurvivesSigkill) {
  TempDir dir;
  auto titleFile = WriteTitle(dir.Path(), RelaxedTitle());
  auto dataDir = dir.Path() / "data";
  auto args = StoreArgs(dataDir);
  // Port 0 lets the system pick a free port; the test learns it from the URL the process prints.
  args.insert(args.end(), {"--port", "0", "--title", titleFile.string()});

  std::string titleId = RelaxedTitle().at("titleId");
  std::string ticket, playFabId;
  std::mutex ackMutex;
  std::vector<Acknowledged> acknowledged;
  {
    ServeProcess server(args);
    ASSERT_FALSE(server.Url().empty()) << "the backend printed no URL";
    Player player(server.Port(), titleId, "crash-device");
    ASSERT_EQ(player.Login().status, 200);
    ticket = player.ticket;
    playFabId = player.playFabId;

    // Writers keep granting until the process dies under them.
    std::atomic<bool> dead{false};
    std::vector<std::thread> writers;
    writers.reserve(4);
    for (int t = 0; t < 4; ++t)
      writers.emplace_back([&, t] {
        // Each thread has a Player and HTTP client of its own and shares only the ticket, so one
        // login serves them all.
        Player same(server.Port(), titleId, "crash-device");
        same.ticket = ticket;
        // Bounds the wait for an answer that the killed process will not send, so that the joins
        // below come to an end.
        same.client.set_read_timeout(5, 0);
        for (int i = 0; i < 5000 && !dead; ++i) {
          std::string key = "k" + std::to_string(t) + "-" + std::to_string(i);
          // The amounts run from 1 to 7 and start over: i = 6 grants 7, i = 7 grants 1. The thread
          // number in the key keeps the writers' keys apart.
          Answer answer = same.Grant(1 + (i % 7), "level", key);
          // Anything but 200 is no promise: the grant may or may not be in the store, so it is not
          // noted.
          if (answer.status != 200) break;
          std::lock_guard lock(ackMutex);
          acknowledged.push_back({key, answer.Data()});
        }
      });
    // The sleep comes before the lock, and the lock ends with each round, so the writers can add
    // to the list between two looks at it.
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      std::lock_guard lock(ackMutex);
      if (acknowledged.size() >= 200) break;
    }
    // The kill comes before `dead` is set. The other way round the writers could stop first, and
    // no grant would be under way when the process dies.
    server.Kill();
    dead = true;
    // The threads use this scope's locals by reference, so they must end before it does. After the
    // joins the list is read without the mutex.
    for (auto& writer : writers) writer.join();
  }
  ASSERT_GE(acknowledged.size(), 200u);

  ServeProcess restarted(args);
  ASSERT_FALSE(restarted.Url().empty());
  Player player(restarted.Port(), titleId, "crash-device");
  player.ticket = ticket;
  int64_t balance = player.Balance();
  // Holds for grants cut off by the kill too: a balance changed without its ledger row, or a row
  // without its balance, would show here.
  EXPECT_EQ(balance, LedgerSum(dataDir, playFabId, "CO"));
  int64_t acknowledgedTotal = 0;
  for (const auto& ack : acknowledged) acknowledgedTotal += ack.data.at("BalanceChange").get<int64_t>();
  // At least, not equal: a grant may have been stored while its answer was lost in the kill. The
  // row count below allows for the same.
  EXPECT_GE(balance, acknowledgedTotal);
  EXPECT_GE(LedgerRows(dataDir, playFabId), static_cast<int64_t>(acknowledged.size()));
  // Each acknowledged key is known after the restart: replaying it answers the stored result.
  for (size_t i = 0; i < acknowledged.size(); i += 7) {
    // Every seventh entry is replayed, so 200 entries give 29 replays (0, 7, ... 196). The amount
    // comes from the stored answer, so that the request repeats the first one.
    const auto& ack = acknowledged[i];
    int amount = static_cast<int>(ack.data.at("BalanceChange").get<int64_t>());
    Answer replay = player.Grant(amount, "level", ack.key);
    ASSERT_EQ(replay.status, 200) << replay.raw;
    EXPECT_EQ(replay.Data(), ack.data) << ack.key;
  }
  // The replays paid nothing on top.
  EXPECT_EQ(player.Balance(), balance);
  EXPECT_EQ(restarted.Terminate(), 0);
}

// Stop returns 0 only for a process that exits by itself; one that died of the signal would give
// 130 for SIGINT or 143 for SIGTERM. A server that left an inherited SIG_IGN in place would not
// end, and Stop would go on waiting for it.
TEST(BackendProcess, SigintAndSigtermStopItCleanlyAlsoWhenStartedWithSigintIgnored) {
  TempDir dir;
  auto titleFile = WriteTitle(dir.Path(), ShippedTitle());
  struct Case {
    int signal;
    std::vector<int> ignored;  // what the starting shell left ignored
  };
  const Case cases[] = {
      {SIGINT, {}},
      {SIGTERM, {}},
      {SIGINT, {SIGINT, SIGQUIT}},  // `serve &` from a script: bash ignores both for the job
      {SIGTERM, {SIGINT, SIGQUIT, SIGTERM}},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "signal " << c.signal << ", " << c.ignored.size() << " ignored");
    // A data directory for each case, data0 to data3, so no round starts on what an earlier one
    // left.
    auto args = StoreArgs(dir.Path() / ("data" + std::to_string(round++)));
    args.insert(args.end(), {"--title", titleFile.string()});
    ServeProcess server(args, c.ignored);
    ASSERT_FALSE(server.Url().empty());
    Player player(server.Port(), ShippedTitle().at("titleId"), "signalled");
    ASSERT_EQ(player.Login().status, 200);
    EXPECT_EQ(server.Stop(c.signal), 0);
  }
}

TEST(BackendProcess, OperatorCommandsListPlayersAndLedgers) {
  TempDir dir;
  // A survey grant without its provider's postback: the title without proofs.
  auto titleFile = WriteTitle(dir.Path(), TitleWithoutWinProofs());
  auto dataDir = dir.Path() / "data";
  // The store flags go behind the given arguments, so the command's name stays first.
  auto withStore = [&](std::vector<std::string> args) {
    auto store = StoreArgs(dataDir);
    args.insert(args.end(), store.begin(), store.end());
    return args;
  };
  std::string playFabId;
  {
    ServeProcess server(withStore({"--title", titleFile.string()}));
    ASSERT_FALSE(server.Url().empty());
    // rfind from position 0 can match only at the start, so this checks the prefix.
    EXPECT_EQ(server.Url().rfind("http://127.0.0.1:", 0), 0u) << server.Url();
    Player player(server.Port(), ShippedTitle().at("titleId"), "cli-device");
    ASSERT_EQ(player.Login().status, 200);
    playFabId = player.playFabId;
    ASSERT_EQ(player.Grant(120, "survey", "survey-7").status, 200);
    // 120 less 20 leaves 100 CO, the figure looked for in the players list below.
    ASSERT_EQ(player.Spend(20).status, 200);
    ASSERT_EQ(player.Grant(100, "", std::nullopt, "RS").status, 200);
    EXPECT_EQ(server.Terminate(), 0);
  }

  auto players = RunBackendCommand(withStore({"players"}));
  EXPECT_EQ(players.exitCode, 0) << players.err;
  EXPECT_NE(players.out.find(playFabId), std::string::npos) << players.out;
  // The spaces keep the figure from matching inside a longer one, such as 1100 or 1000.
  EXPECT_NE(players.out.find(" 100  "), std::string::npos) << players.out;  // CO 100, RS 100

  auto ledger = RunBackendCommand(withStore({"ledger", playFabId}));
  EXPECT_EQ(ledger.exitCode, 0) << ledger.err;
  EXPECT_NE(ledger.out.find("survey-7"), std::string::npos) << ledger.out;
  EXPECT_NE(ledger.out.find("-20"), std::string::npos) << ledger.out;
  EXPECT_NE(ledger.out.find("survey"), std::string::npos) << ledger.out;

  // A well-formed line about an account that does not exist exits with 1; the lines below, wrong
  // in themselves, exit with 2.
  auto unknown = RunBackendCommand(withStore({"ledger", "0000000000000000"}));
  EXPECT_EQ(unknown.exitCode, 1);

  // Run as they stand, without withStore, since some of them test the store flags themselves.
  // 70000 is above the highest port, 65535, and "12a" starts with a valid number but does not end
  // there.
  const std::vector<std::vector<std::string>> badLines = {
      {},
      {"serve", "--bogus"},
      {"serve", "--port"},
      {"serve", "--port", "70000"},
      {"serve", "--port", "12a"},
      {"explode"},
      {"ledger"},
      {"players", "extra"},
      {"serve", "--database", "mysql://127.0.0.1/ringfall"},
      {"players", "--data-dir", "here", "--database", "postgresql://127.0.0.1/ringfall"},
      {"copy", "--data-dir", "here"},
      {"grant", "ABC", "10"},
      {"grant", "ABC", "--reason", "support"},
      {"grant", "ABC", "ten", "--reason", "support"},
      {"grant", "ABC", "10", "--reason"},
      {"ledger", "ABC", "--reason", "support"},
  };
  for (const auto& line : badLines) {
    auto result = RunBackendCommand(line);
    EXPECT_EQ(result.exitCode, 2) << testing::PrintToString(line);
    // One newline means the whole refusal is a single line, with no usage text behind it.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_TRUE(result.out.empty());
  }
}

// ringfall-backend grant: an operator's credit, booked as "operator" with its reason and shown
// so by `ledger`; anything it refuses prints why, exits with 1 and changes nothing.
TEST(BackendProcess, TheOperatorGrantCreditsAKnownPlayerWithItsReasonOrChangesNothing) {
  TempDir dir;
  auto titleFile = WriteTitle(dir.Path(), ShippedTitle());
  auto dataDir = dir.Path() / "data";
  auto withStore = [&](std::vector<std::string> args) {
    auto store = StoreArgs(dataDir);
    args.insert(args.end(), store.begin(), store.end());
    // Empty arguments are those of the server, as ServeProcess puts `serve` in front itself. The
    // check for empty must come first, because front() on an empty vector is undefined. `ledger`
    // gets no title.
    if (args.empty() || args.front() != "ledger") args.insert(args.end(), {"--title", titleFile.string()});
    return args;
  };
  std::string playFabId;
  ServeProcess server(withStore({}));
  ASSERT_FALSE(server.Url().empty());
  Player player(server.Port(), ShippedTitle().at("titleId"), "grant-device");
  ASSERT_EQ(player.Login().status, 200);
  playFabId = player.playFabId;

  struct Refusal {
    std::vector<std::string> args;
    std::string says;
  };
  // 0 and 1000001 lie just outside the range, and the long row of nines does not fit in 64 bits.
  // Being numbers, they exit with 1, whereas "ten" in the test above is a bad line and exits with
  // 2.
  const std::vector<Refusal> refusals{
      {{"grant", "0000000000000000", "50", "--reason", "support"}, "no account 0000000000000000"},
      {{"grant", playFabId, "0", "--reason", "support"}, "from 1 to 1000000, not 0"},
      {{"grant", playFabId, "-5", "--reason", "support"}, "not -5"},
      {{"grant", playFabId, "1000001", "--reason", "support"}, "not 1000001"},
      {{"grant", playFabId, "99999999999999999999999", "--reason", "support"}, "from 1 to 1000000"},
      {{"grant", playFabId, "50", "--reason", ""}, "--reason must say why"},
      {{"grant", playFabId, "50", "--reason", std::string(301, 'x')}, "--reason must say why"},
      {{"grant", playFabId, "50", "--reason", "two\nlines"}, "one line"},
  };
  for (const Refusal& refusal : refusals) {
    auto result = RunBackendCommand(withStore(refusal.args));
    EXPECT_EQ(result.exitCode, 1) << testing::PrintToString(refusal.args);
    EXPECT_NE(result.err.find(refusal.says), std::string::npos) << result.err;
  }
  // Checked twice, through the running server and in the stored ledger, after all the refusals.
  EXPECT_EQ(player.Balance(), 0);
  EXPECT_EQ(LedgerRows(dataDir, playFabId), 0);

  // While the backend serves from the same store.
  auto granted = RunBackendCommand(withStore({"grant", playFabId, "250", "--reason", "lost coins, ticket 4711"}));
  EXPECT_EQ(granted.exitCode, 0) << granted.err;
  EXPECT_NE(granted.out.find("granted 250 CO to " + playFabId + " (balance 250)"), std::string::npos) << granted.out;
  // The credit was written by another process, so the server must answer from the store and not
  // from a balance it remembered.
  EXPECT_EQ(player.Balance(), 250);
  auto ledger = RunBackendCommand(withStore({"ledger", playFabId}));
  ASSERT_EQ(ledger.exitCode, 0) << ledger.err;
  EXPECT_NE(ledger.out.find("OperatorGrant"), std::string::npos) << ledger.out;
  EXPECT_NE(ledger.out.find("operator (lost coins, ticket 4711)"), std::string::npos) << ledger.out;
  // Proven: the operator vouches for them.
  EXPECT_EQ(ledger.out.substr(ledger.out.rfind(' ') + 1), "operator\n") << ledger.out;
  EXPECT_EQ(OpenTestStore(dataDir)->QueryInt("SELECT proven FROM balances WHERE playfab_id = ?1 AND currency = 'CO'",
                                             -1, playFabId),
            250);
  EXPECT_EQ(server.Terminate(), 0);
}
