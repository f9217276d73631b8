/*
 * Simulates players that grant and spend coins over HTTP against backends on loopback, then checks
 * their balances against the store. RunPlayers gives each player a thread running RunPlayer, which
 * logs in, waits for a common start, sends requests one at a time until the end and records its
 * own tallies. Sum merges those results into totals and percentiles, and CountBalanced compares
 * them with the ledger rows. WriteRelaxedTitle has to run before a backend starts, since it writes
 * the title configuration that lets this load through.
 */
#include "tests/bench/backendload/BenchPlayers.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <ctime>
#include <thread>

namespace BenchPlayers {

using nlohmann::json;

// Status 0 means that no HTTP response came back. A body that is not valid JSON yields a discarded
// value instead of an exception, so callers test is_object() before reading fields.
json Post(httplib::Client& client, const std::string& call, const json& body, const std::string& ticket, int& status) {
  httplib::Headers headers;
  if (!ticket.empty()) headers.emplace("X-Authorization", ticket);
  auto result = client.Post("/Client/" + call, headers, body.dump(), "application/json");
  status = result ? result->status : 0;
  if (!result) return json();
  return json::parse(result->body, nullptr, false);
}

void RunPlayer(const PlayerPlan& plan, PlayerResult& out) {
  httplib::Client client("127.0.0.1", plan.port);
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  client.set_connection_timeout(10, 0);
  client.set_read_timeout(30, 0);
  // Seeding with the index gives each player its own sequence of amounts, the same again for the
  // same seed.
  std::mt19937 random(plan.seed + static_cast<unsigned>(plan.index));
  int status = 0;
  json login = Post(client, "LoginWithAndroidDeviceID",
                    {{"TitleId", plan.titleId}, {"AndroidDeviceId", plan.name + "-player" + std::to_string(plan.index)},
                     {"CreateAccount", true}},
                    "", status);
  if (status != 200 || !login.is_object()) {
    ++out.failures;
    return;
  }
  std::string ticket = login["data"]["SessionTicket"];
  out.playFabId = login["data"]["PlayFabId"];
  out.latenciesMs.reserve(100000);
  // Logging in before the common start keeps account creation out of the latencies and the CPU
  // time.
  std::this_thread::sleep_until(plan.start);
  auto threadCpuNs = [] {
    // This clock counts only the calling thread, so it has to be read on the player's own thread;
    // time blocked on the socket is not included.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
  };
  int64_t cpuAtStart = threadCpuNs();
  int64_t serial = 0;
  while (Clock::now() < plan.end) {
    // Two grants, then one spend: serials 0 and 1 grant, 2 spends. Grants average about 100 coins
    // and spends about 125, so balances tend to grow, though an early spend can still exceed the
    // balance.
    bool grant = serial % 3 != 2;
    int amount = std::uniform_int_distribution<int>(1, grant ? 200 : 250)(random);
    json body = {{"VirtualCurrency", "CO"}, {"Amount", amount}};
    // The serial advances with each request, failed or not, so no two requests of a player share a
    // key.
    body["CustomTags"]["IdempotencyKey"] = plan.name + std::to_string(plan.index) + "-" + std::to_string(serial++);
    if (grant) body["CustomTags"]["GrantSource"] = "level";
    auto sent = Clock::now();
    json answer = Post(client, grant ? "AddUserVirtualCurrency" : "SubtractUserVirtualCurrency", body, ticket, status);
    out.latenciesMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    // No response or an unreadable one is a failure, though its latency is already recorded. Any
    // other status than 200 with a JSON object counts as answered.
    if (status == 0 || !answer.is_object()) {
      ++out.failures;
      continue;
    }
    ++out.answered;
    if (status == 200) {
      ++out.changes;
      // Only acknowledged changes move the expected balance, which CountBalanced later compares
      // with the store.
      out.expectedBalance += grant ? amount : -amount;
    } else if (answer.value("error", "") == "InsufficientFunds") {
      ++out.insufficientFunds;
    } else {
      ++out.refusals;
    }
  }
  out.cpuNs = threadCpuNs() - cpuAtStart;
  json inventory = Post(client, "GetUserInventory", json::object(), ticket, status);
  if (status == 200 && inventory.is_object()) out.backendBalance = inventory["data"]["VirtualCurrency"].value("CO", -1);
}

std::vector<PlayerResult> RunPlayers(const std::vector<int>& ports, const std::string& titleId,
                                     const std::string& name, unsigned seed, int players, double seconds,
                                     double& elapsedSeconds) {
  // Sized before any thread starts and never resized, so each thread can hold a reference to its
  // own element and write it without a lock.
  std::vector<PlayerResult> results(static_cast<std::size_t>(players));
  std::vector<std::thread> threads;
  threads.reserve(results.size());
  // A second is plenty for the logins of 32 players, three for 256.
  auto start = Clock::now() + std::chrono::seconds(players > 64 ? 3 : 1);
  auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  for (int i = 0; i < players; ++i) {
    // Players are dealt to the ports in turn: with two ports, player 5 gets the second. The list
    // must not be empty.
    PlayerPlan plan{i, ports[static_cast<std::size_t>(i) % ports.size()], titleId, name, seed, start, end};
    threads.emplace_back([plan, &out = results[static_cast<std::size_t>(i)]] {
      pthread_setname_np(pthread_self(), PLAYER_THREAD);
      RunPlayer(plan, out);
    });
  }
  for (auto& thread : threads) thread.join();
  // Measured after the joins, so it also covers requests still in flight at the end and the final
  // inventory reads.
  elapsedSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  return results;
}

// Nearest rank on an ascending list: for 200 values and 0.99, 0.99 * 199 + 0.5 = 197.51, so index
// 197.
double Percentile(const std::vector<double>& sorted, double fraction) {
  if (sorted.empty()) return 0.0;
  auto index = static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[std::min(index, sorted.size() - 1)];
}

// Percentiles come from all players' latencies pooled together, not from averaging each player's
// own.
Totals Sum(const std::vector<PlayerResult>& results) {
  Totals totals;
  std::vector<double> latencies;
  for (const auto& result : results) {
    latencies.insert(latencies.end(), result.latenciesMs.begin(), result.latenciesMs.end());
    totals.answered += result.answered;
    totals.changes += result.changes;
    totals.insufficientFunds += result.insufficientFunds;
    totals.refusals += result.refusals;
    totals.failures += result.failures;
    totals.cpuNs += result.cpuNs;
  }
  std::sort(latencies.begin(), latencies.end());
  totals.p50 = Percentile(latencies, 0.5);
  totals.p99 = Percentile(latencies, 0.99);
  totals.max = latencies.empty() ? 0.0 : latencies.back();
  return totals;
}

int CountBalanced(const std::vector<PlayerResult>& results, Server::SqlConnection& db) {
  int balanced = 0;
  for (const auto& result : results) {
    int64_t ledger = result.playFabId.empty()
                         ? -1
                         : db.QueryInt("SELECT COALESCE(SUM(delta), 0) FROM ledger WHERE playfab_id = ?1 AND "
                                       "currency = 'CO'",
                                       -1, result.playFabId);
    // Three figures must agree: the client's sum, the balance the backend reported and the
    // ledger's sum. A player that never logged in counts as a mismatch.
    if (!result.playFabId.empty() && ledger == result.expectedBalance &&
        result.backendBalance == result.expectedBalance) {
      ++balanced;
    } else {
      std::printf("  MISMATCH %s: client %lld, backend %lld, ledger %lld\n", result.playFabId.c_str(),
                  static_cast<long long>(result.expectedBalance), static_cast<long long>(result.backendBalance),
                  static_cast<long long>(ledger));
    }
  }
  return balanced;
}

std::filesystem::path WriteRelaxedTitle(const std::filesystem::path& dir) {
  json title = json::parse(std::ifstream(std::filesystem::path(RINGFALL_SOURCE_DIR) / "content/backend/title.json"));
  title["economyPolicy"]["maxGrantsPerMinute"] = 100000000;
  for (auto& [name, rule] : title["economyPolicy"]["grantSources"].items()) rule["maxPerDay"] = 1000000000000LL;
  // The players grant without playing: verified wins have a benchmark of their own, and with
  // them required every grant here would be refused and nothing stored.
  title.erase("winProofs");
  // Every simulated player is a new account from loopback, and none takes a survey.
  title["accountLimits"] = {{"perAddress", {{"accounts", 1000000000}, {"windowSeconds", 60}}},
                            {"perDevice", {{"accounts", 1000000000}, {"windowSeconds", 60}}}};
  title.erase("postbacks");
  std::filesystem::create_directories(dir);
  // The temporary stream closes at the end of this statement, so the file is written out before
  // its path is returned.
  std::ofstream(dir / "title.json") << title.dump(2);
  return dir / "title.json";
}

}  // namespace BenchPlayers
