#pragma once
// The players of the backend benchmarks and the figures made of them. Each player logs in,
// waits for the common start, then grants and spends coins over the PlayFab wire format on its
// own keep-alive connection until the end, every change with an idempotency key (two grants
// for each spend, so most spends are covered), and keeps what it was told: the latency of each
// change, the balance its acknowledged changes add up to, and the balance the backend answers
// at the end. The title's economy policy is relaxed, so that the load measures the store and
// not the refusals.

#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/SqlDatabase.h"

namespace BenchPlayers {

using Clock = std::chrono::steady_clock;
// The name of each simulated player's thread.
inline constexpr const char* PLAYER_THREAD = "bench-player";

struct PlayerResult {
  std::string playFabId;
  std::vector<double> latenciesMs;
  int64_t answered = 0;           // answers in the wire format
  int64_t changes = 0;            // 200 answers to grants and spends
  int64_t cpuNs = 0;              // the player thread's on-CPU time in the timed part
  int64_t insufficientFunds = 0;  // spends the balance could not cover: expected now and then
  int64_t refusals = 0;           // every other wire error
  int64_t failures = 0;           // no HTTP answer, or one that is not the wire format
  int64_t expectedBalance = 0;    // the sum of the acknowledged changes
  int64_t backendBalance = -1;    // what GetUserInventory answered at the end
};

struct PlayerPlan {
  int index = 0;
  int port = 0;
  std::string titleId;
  std::string name;  // device ids and idempotency keys start with it
  unsigned seed = 1;
  Clock::time_point start;  // the timed part, after every player logged in
  Clock::time_point end;
};

nlohmann::json Post(httplib::Client& client, const std::string& call, const nlohmann::json& body,
                    const std::string& ticket, int& status);

void RunPlayer(const PlayerPlan& plan, PlayerResult& out);

// Runs `players` players against `ports` (player i on ports[i % size]) from a common start a
// little after now (time for the logins) for `seconds`, each on a thread named PLAYER_THREAD.
std::vector<PlayerResult> RunPlayers(const std::vector<int>& ports, const std::string& titleId,
                                     const std::string& name, unsigned seed, int players, double seconds,
                                     double& elapsedSeconds);

// The value at `fraction` (0.5: the median) of sorted values; 0 for none.
double Percentile(const std::vector<double>& sorted, double fraction);

struct Totals {
  int64_t answered = 0, changes = 0, insufficientFunds = 0, refusals = 0, failures = 0, cpuNs = 0;
  double p50 = 0, p99 = 0, max = 0;
};
Totals Sum(const std::vector<PlayerResult>& results);

// Players whose backend balance and ledger sum both equal their acknowledged changes; a line
// for each other one.
int CountBalanced(const std::vector<PlayerResult>& results, Server::SqlConnection& db);

// content/backend/title.json with the caps and the rate lifted and no verified wins required
// (those have their own benchmark), written as DIR/title.json.
std::filesystem::path WriteRelaxedTitle(const std::filesystem::path& dir);

}  // namespace BenchPlayers
