// Multi-node benchmark of the backend, reported side by side in one run: 1, 2 and 4
// ringfall-backend processes over one PostgreSQL database (a throw-away cluster with fsync on,
// started by scripts/pg-test-cluster.sh), against one process over SQLite, at 32 and at 256
// players. Each player grants and spends coins over the PlayFab wire format on its own
// keep-alive connection to node (player mod nodes), every change with an idempotency key.
//
//   build/default/tests/bench/backendload/ringfall_backend_nodes [--seconds 10] [--players N]
//       [--nodes N]
//
// Reported per run: durable changes per second (acknowledged grants and spends), p50 and p99
// of the change calls, failed requests, and players whose balance equals both the sum of their
// acknowledged changes and the sum of their ledger rows. Goals: 0 failed requests; 4 nodes over
// PostgreSQL at least 2x the changes per second of 1 node over PostgreSQL. Exit status 1 when a
// check fails.

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/BackendStore.h"
#include "server/SqlDatabase.h"
#include "tests/server/ProcessSupport.h"

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

struct Options {
  double seconds = 10.0;
  std::vector<int> players = {32, 256};
  std::vector<int> nodes = {1, 2, 4};
};

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    double value = 0;
    bool has = i + 1 < argc && (value = std::strtod(argv[i + 1], nullptr)) > 0;
    if (arg == "--seconds" && has) options.seconds = value;
    else if (arg == "--players" && has) options.players = {static_cast<int>(value)};
    else if (arg == "--nodes" && has) options.nodes = {static_cast<int>(value)};
    else {
      std::fprintf(stderr, "usage: ringfall_backend_nodes [--seconds S] [--players N] [--nodes N]\n");
      return false;
    }
    ++i;
  }
  return true;
}

struct PlayerResult {
  std::string playFabId;
  std::vector<double> latenciesMs;
  int64_t changes = 0;
  int64_t failures = 0;
  int64_t expectedBalance = 0;
  int64_t backendBalance = -1;
};

json Post(httplib::Client& client, const std::string& call, const json& body, const std::string& ticket, int& status) {
  httplib::Headers headers;
  if (!ticket.empty()) headers.emplace("X-Authorization", ticket);
  auto result = client.Post("/Client/" + call, headers, body.dump(), "application/json");
  status = result ? result->status : 0;
  if (!result) return json();
  return json::parse(result->body, nullptr, false);
}

void RunPlayer(int index, int port, const std::string& titleId, Clock::time_point start, Clock::time_point end,
               PlayerResult& out) {
  httplib::Client client("127.0.0.1", port);
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  client.set_connection_timeout(10, 0);
  client.set_read_timeout(30, 0);
  std::mt19937 random(4321u + static_cast<unsigned>(index));
  int status = 0;
  json login = Post(client, "LoginWithAndroidDeviceID",
                    {{"TitleId", titleId}, {"AndroidDeviceId", "node-player" + std::to_string(index)},
                     {"CreateAccount", true}},
                    "", status);
  if (status != 200 || !login.is_object()) {
    ++out.failures;
    return;
  }
  std::string ticket = login["data"]["SessionTicket"];
  out.playFabId = login["data"]["PlayFabId"];
  out.latenciesMs.reserve(100000);
  std::this_thread::sleep_until(start);  // every player logged in: the timed part starts together
  int64_t serial = 0;
  while (Clock::now() < end) {
    bool grant = serial % 3 != 2;  // two grants for each spend, so most spends are covered
    int amount = std::uniform_int_distribution<int>(1, grant ? 200 : 250)(random);
    json body = {{"VirtualCurrency", "CO"}, {"Amount", amount}};
    body["CustomTags"]["IdempotencyKey"] = "n" + std::to_string(index) + "-" + std::to_string(serial++);
    if (grant) body["CustomTags"]["GrantSource"] = "level";
    auto sent = Clock::now();
    json answer = Post(client, grant ? "AddUserVirtualCurrency" : "SubtractUserVirtualCurrency", body, ticket, status);
    out.latenciesMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    if (status == 0 || !answer.is_object() || (status != 200 && answer.value("error", "") != "InsufficientFunds")) {
      ++out.failures;
      continue;
    }
    if (status == 200) {
      ++out.changes;
      out.expectedBalance += grant ? amount : -amount;
    }
  }
  json inventory = Post(client, "GetUserInventory", json::object(), ticket, status);
  if (status == 200 && inventory.is_object()) out.backendBalance = inventory["data"]["VirtualCurrency"].value("CO", -1);
}

double Percentile(const std::vector<double>& sorted, double fraction) {
  if (sorted.empty()) return 0.0;
  auto index = static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[std::min(index, sorted.size() - 1)];
}

struct Figures {
  std::string name;
  int players = 0;
  int nodes = 0;
  bool postgres = false;
  double elapsed = 0;
  int64_t changes = 0, failures = 0;
  double p50 = 0, p99 = 0;
  int balanced = 0;
  bool started = true;
  double ChangesPerSecond() const { return elapsed > 0 ? static_cast<double>(changes) / elapsed : 0; }
};

std::filesystem::path WriteRelaxedTitle(const std::filesystem::path& dir) {
  json title = json::parse(std::ifstream(std::filesystem::path(RINGFALL_SOURCE_DIR) / "content/backend/title.json"));
  title["economyPolicy"]["maxGrantsPerMinute"] = 100000000;
  for (auto& [name, rule] : title["economyPolicy"]["grantSources"].items()) rule["maxPerDay"] = 1000000000000LL;
  // Every simulated player is a new account from loopback, and none takes a survey.
  title["accountLimits"] = {{"perAddress", {{"accounts", 1000000000}, {"windowSeconds", 60}}},
                            {"perDevice", {{"accounts", 1000000000}, {"windowSeconds", 60}}}};
  title.erase("postbacks");
  title.erase("winProofs");  // the load measures the store, not the replay of wins
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "title.json") << title.dump(2);
  return dir / "title.json";
}

// One run: `nodes` processes over the store of `storeArgs`, `players` players.
Figures Run(const std::filesystem::path& dir, const std::vector<std::string>& storeArgs,
            const std::string& readUrl, bool postgres, int nodes, int players, double seconds) {
  Figures figures;
  figures.players = players;
  figures.nodes = nodes;
  figures.postgres = postgres;
  figures.name = std::string(postgres ? "postgresql" : "sqlite") + ", " + std::to_string(nodes) +
                 (nodes == 1 ? " node" : " nodes");
  auto titleFile = WriteRelaxedTitle(dir);
  std::string titleId = json::parse(std::ifstream(titleFile)).at("titleId");
  std::vector<std::unique_ptr<ServerTest::ServeProcess>> servers;
  for (int n = 0; n < nodes; ++n) {
    auto args = storeArgs;
    args.insert(args.end(), {"--title", titleFile.string()});
    servers.push_back(std::make_unique<ServerTest::ServeProcess>(args));
    if (servers.back()->Url().empty()) {
      figures.started = false;
      return figures;
    }
  }
  std::vector<PlayerResult> results(static_cast<std::size_t>(players));
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(players));
  // Logins first (a second is plenty at 256 players), then the timed part.
  auto start = Clock::now() + std::chrono::seconds(players > 64 ? 3 : 1);
  auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  for (int i = 0; i < players; ++i)
    threads.emplace_back(RunPlayer, i, servers[static_cast<std::size_t>(i % nodes)]->Port(), titleId, start, end,
                         std::ref(results[static_cast<std::size_t>(i)]));
  for (auto& thread : threads) thread.join();
  figures.elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  for (auto& server : servers) server->Terminate();

  std::vector<double> latencies;
  for (auto& result : results) {
    latencies.insert(latencies.end(), result.latenciesMs.begin(), result.latenciesMs.end());
    figures.changes += result.changes;
    figures.failures += result.failures;
  }
  std::sort(latencies.begin(), latencies.end());
  figures.p50 = Percentile(latencies, 0.5);
  figures.p99 = Percentile(latencies, 0.99);

  std::unique_ptr<Server::SqlConnection> db;
  try {
    db = postgres ? Server::OpenPostgresConnection(readUrl)
                  : Server::OpenSqliteReadOnly(std::filesystem::path(readUrl) / Server::BackendStore::DATABASE_FILE);
  } catch (const Server::DbError& failure) {
    std::printf("  cannot read the store: %s\n", failure.what());
    return figures;
  }
  for (const auto& result : results) {
    if (result.playFabId.empty()) continue;
    int64_t ledger = db->QueryInt(
        "SELECT COALESCE(SUM(delta), 0) FROM ledger WHERE playfab_id = ?1 AND currency = 'CO'", -1, result.playFabId);
    if (ledger == result.expectedBalance && result.backendBalance == result.expectedBalance)
      ++figures.balanced;
    else
      std::printf("  MISMATCH %s: client %lld, backend %lld, ledger %lld\n", result.playFabId.c_str(),
                  static_cast<long long>(result.expectedBalance), static_cast<long long>(result.backendBalance),
                  static_cast<long long>(ledger));
  }
  return figures;
}

int Shell(const std::string& command) { return std::system(command.c_str()); }

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) return 2;
  auto root = std::filesystem::temp_directory_path() / ("ringfall-nodes-" + std::to_string(getpid()));
  std::filesystem::create_directories(root);
  std::string script = std::string(RINGFALL_SOURCE_DIR) + "/scripts/pg-test-cluster.sh";
  auto state = root / "pg";
  if (Shell(script + " start " + state.string() + " --durable >/dev/null") != 0) {
    std::fprintf(stderr, "ringfall_backend_nodes: the PostgreSQL cluster did not start (see above)\n");
    return 1;
  }
  std::string base;
  std::ifstream(state / "url") >> base;
  std::printf("backend nodes: %.0f s per run, PostgreSQL with fsync on, SQLite with synchronous=FULL\n\n",
              options.seconds);
  std::printf("%-22s %8s %11s %9s %9s %8s %10s\n", "run", "players", "changes/s", "p50 ms", "p99 ms", "failed",
              "balances");

  std::vector<Figures> all;
  int runNumber = 0;
  for (int players : options.players) {
    auto sqliteDir = root / ("sqlite-" + std::to_string(players));
    all.push_back(Run(sqliteDir, {"--data-dir", (sqliteDir / "data").string()}, (sqliteDir / "data").string(), false,
                      1, players, options.seconds));
    for (int nodes : options.nodes) {
      std::string schema = "bench" + std::to_string(++runNumber);
      Server::OpenPostgresConnection(base)->Exec("CREATE SCHEMA " + schema);
      std::string url = base;
      url += "?options=-csearch_path%3D" + schema;
      all.push_back(Run(root / schema, {"--database", url}, url, true, nodes, players, options.seconds));
    }
    for (auto it = all.end() - static_cast<std::ptrdiff_t>(options.nodes.size() + 1); it != all.end(); ++it) {
      const Figures& f = *it;
      if (!f.started) {
        std::printf("%-22s %8d   did not start\n", f.name.c_str(), f.players);
        continue;
      }
      std::printf("%-22s %8d %11.0f %9.2f %9.2f %8lld %6d/%d\n", f.name.c_str(), f.players, f.ChangesPerSecond(),
                  f.p50, f.p99, static_cast<long long>(f.failures), f.balanced, f.players);
    }
  }

  bool ok = true;
  std::printf("\n");
  for (const auto& f : all)
    if (!f.started || f.failures > 0 || f.balanced != f.players) ok = false;
  for (int players : options.players) {
    const Figures* one = nullptr;
    const Figures* four = nullptr;
    for (const auto& f : all)
      if (f.postgres && f.players == players) {
        if (f.nodes == 1) one = &f;
        if (f.nodes == 4) four = &f;
      }
    if (one && four && one->ChangesPerSecond() > 0) {
      double ratio = four->ChangesPerSecond() / one->ChangesPerSecond();
      std::printf("%d players: 4 nodes over PostgreSQL = %.2f x 1 node (goal at least 2 x)%s\n", players, ratio,
                  ratio >= 2.0 ? "" : "   <-- misses the goal");
      if (ratio < 2.0) ok = false;
    }
  }
  Shell(script + " stop " + state.string());
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  std::printf("%s\n", ok ? "all checks pass" : "a check failed");
  return ok ? 0 : 1;
}
