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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/BackendStore.h"
#include "server/SqlDatabase.h"
#include "tests/bench/backendload/BenchPlayers.h"
#include "tests/server/ProcessSupport.h"

namespace {

using nlohmann::json;

// Defaults for a full comparison: every player count is run with every node count. Giving
// --players or --nodes replaces the whole list with that single value.
struct Options {
  double seconds = 10.0;
  std::vector<int> players = {32, 256};
  std::vector<int> nodes = {1, 2, 4};
};

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    double value = 0;
    // strtod returns 0 for text that does not start with a number, so a missing, non-numeric or
    // non-positive value leaves `has` false and the argument ends at the usage message.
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

// One run: `nodes` processes over the store of `storeArgs`, `players` players.
Figures Run(const std::filesystem::path& dir, const std::vector<std::string>& storeArgs,
            const std::string& readUrl, bool postgres, int nodes, int players, double seconds) {
  Figures figures;
  figures.players = players;
  figures.nodes = nodes;
  figures.postgres = postgres;
  figures.name = std::string(postgres ? "postgresql" : "sqlite") + ", " + std::to_string(nodes) +
                 (nodes == 1 ? " node" : " nodes");
  auto titleFile = BenchPlayers::WriteRelaxedTitle(dir);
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
  std::vector<int> ports;
  for (auto& server : servers) ports.push_back(server->Port());
  auto results = BenchPlayers::RunPlayers(ports, titleId, "node", 4321u, players, seconds, figures.elapsed);
  for (auto& server : servers) server->Terminate();

  BenchPlayers::Totals totals = BenchPlayers::Sum(results);
  figures.changes = totals.changes;
  // Any answer but a change or a spend the balance could not cover is a failed request.
  figures.failures = totals.failures + totals.refusals;
  figures.p50 = totals.p50;
  figures.p99 = totals.p99;

  std::unique_ptr<Server::SqlConnection> db;
  try {
    db = postgres ? Server::OpenPostgresConnection(readUrl)
                  : Server::OpenSqliteReadOnly(std::filesystem::path(readUrl) / Server::BackendStore::DATABASE_FILE);
  } catch (const Server::DbError& failure) {
    std::printf("  cannot read the store: %s\n", failure.what());
    return figures;
  }
  figures.balanced = BenchPlayers::CountBalanced(results, *db);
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
      // Each PostgreSQL run gets an empty schema in the shared cluster. The number runs on across
      // player counts: with the defaults, bench1 to bench3 serve 32 players and bench4 to bench6
      // serve 256.
      std::string schema = "bench" + std::to_string(++runNumber);
      Server::OpenPostgresConnection(base)->Exec("CREATE SCHEMA " + schema);
      std::string url = base;
      // %3D is the URL-encoded equals sign, so each connection starts with search_path set to this
      // schema. The nodes and the ledger query then find its tables without a schema prefix.
      url += "?options=-csearch_path%3D" + schema;
      all.push_back(Run(root / schema, {"--database", url}, url, true, nodes, players, options.seconds));
    }
    // Prints just the rows of this player count: one SQLite run plus one per node count, so the
    // last 4 entries with the defaults.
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
    // These point into `all`, which holds still because no run is added after this point.
    const Figures* one = nullptr;
    const Figures* four = nullptr;
    for (const auto& f : all)
      if (f.postgres && f.players == players) {
        if (f.nodes == 1) one = &f;
        if (f.nodes == 4) four = &f;
      }
    // The ratio needs both a 1-node and a 4-node run, so with --nodes the goal is not checked.
    if (one && four && one->ChangesPerSecond() > 0) {
      double ratio = four->ChangesPerSecond() / one->ChangesPerSecond();
      std::printf("%d players: 4 nodes over PostgreSQL = %.2f x 1 node (goal at least 2 x)%s\n", players, ratio,
                  ratio >= 2.0 ? "" : "   <-- misses the goal");
      if (ratio < 2.0) ok = false;
    }
  }
  // The cluster keeps its state under `root`, so it is stopped before that folder is removed.
  Shell(script + " stop " + state.string());
  std::error_code ec;
  // The error_code form does not throw, so a leftover file does not change the exit status.
  std::filesystem::remove_all(root, ec);
  std::printf("%s\n", ok ? "all checks pass" : "a check failed");
  return ok ? 0 : 1;
}
