// Load benchmark of the local backend: many players at once granting and spending coins over
// the PlayFab wire format on loopback, each on its own keep-alive connection, against a
// backend in this process with its SQLite file in a temporary folder.
//
//   build-x/tests/bench/backendload/ringfall_backend_load [--seconds 20] [--players 32]
//       [--server-threads N] [--keep-data]
//
// Reports answered requests per second, durable changes per second (grants and spends the
// backend committed before answering), median and 99th-percentile latency, and checks for
// every player that the balance the client expects (the sum of its acknowledged changes)
// equals the backend's balance and the sum of the player's ledger rows. Exit status 1 when a
// check fails. The title's economy policy is relaxed here (caps and rate), so that the load
// measures the store, not the policy's refusals.

#include <httplib.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/runtime/Log.h"
#include "server/LocalBackend.h"

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

struct Options {
  double seconds = 20.0;
  int players = 32;
  int serverThreads = 0;  // 0: players + 4 (a keep-alive connection holds a server thread)
  bool keepData = false;
};

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto number = [&](double& out) {
      if (i + 1 >= argc) return false;
      char* end = nullptr;
      out = std::strtod(argv[++i], &end);
      return end && *end == '\0' && out > 0;
    };
    double value = 0;
    if (arg == "--seconds" && number(value)) options.seconds = value;
    else if (arg == "--players" && number(value)) options.players = static_cast<int>(value);
    else if (arg == "--server-threads" && number(value)) options.serverThreads = static_cast<int>(value);
    else if (arg == "--keep-data") options.keepData = true;
    else {
      std::fprintf(stderr,
                   "usage: ringfall_backend_load [--seconds S] [--players N] [--server-threads N] [--keep-data]\n");
      return false;
    }
  }
  if (options.serverThreads == 0) options.serverThreads = options.players + 4;
  return true;
}

struct PlayerResult {
  std::string playFabId;
  std::vector<double> latenciesMs;
  int64_t answered = 0;
  int64_t changes = 0;       // 200 answers to grants and spends
  int64_t refusals = 0;      // InsufficientFunds and other wire errors
  int64_t failures = 0;      // no HTTP answer, or an answer that is not the wire format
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

void RunPlayer(int index, int port, const std::string& titleId, Clock::time_point end, PlayerResult& out) {
  httplib::Client client("127.0.0.1", port);
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  client.set_connection_timeout(10, 0);
  client.set_read_timeout(30, 0);
  std::mt19937 random(1234u + static_cast<unsigned>(index));
  int status = 0;
  json login = Post(client, "LoginWithAndroidDeviceID",
                    {{"TitleId", titleId}, {"AndroidDeviceId", "loadplayer" + std::to_string(index)}, {"CreateAccount", true}},
                    "", status);
  if (status != 200 || !login.is_object()) {
    ++out.failures;
    return;
  }
  std::string ticket = login["data"]["SessionTicket"];
  out.playFabId = login["data"]["PlayFabId"];
  out.latenciesMs.reserve(100000);
  int64_t serial = 0;
  while (Clock::now() < end) {
    // Two grants for each spend, so that most spends can be covered.
    bool grant = serial % 3 != 2;
    int amount = grant ? std::uniform_int_distribution<int>(1, 200)(random)
                       : std::uniform_int_distribution<int>(1, 250)(random);
    json body = {{"VirtualCurrency", "CO"}, {"Amount", amount}};
    body["CustomTags"]["IdempotencyKey"] = "p" + std::to_string(index) + "-" + std::to_string(serial++);
    if (grant) body["CustomTags"]["GrantSource"] = "level";
    auto started = Clock::now();
    json answer = Post(client, grant ? "AddUserVirtualCurrency" : "SubtractUserVirtualCurrency", body, ticket, status);
    out.latenciesMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    if (status == 0 || !answer.is_object()) {
      ++out.failures;
      continue;
    }
    ++out.answered;
    if (status == 200) {
      ++out.changes;
      out.expectedBalance += grant ? amount : -amount;
    } else {
      ++out.refusals;
    }
  }
  json inventory = Post(client, "GetUserInventory", json::object(), ticket, status);
  if (status == 200 && inventory.is_object()) out.backendBalance = inventory["data"]["VirtualCurrency"].value("CO", -1);
}

int64_t LedgerSum(sqlite3* db, const std::string& playFabId) {
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, "SELECT COALESCE(SUM(delta), 0) FROM ledger WHERE playfab_id = ?1 AND currency = 'CO'", -1,
                     &statement, nullptr);
  sqlite3_bind_text(statement, 1, playFabId.c_str(), -1, SQLITE_TRANSIENT);
  int64_t sum = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
  sqlite3_finalize(statement);
  return sum;
}

double Percentile(std::vector<double>& sorted, double fraction) {
  if (sorted.empty()) return 0.0;
  auto index = static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[std::min(index, sorted.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) return 2;
  Engine::Log::SetMinimumLevel(Engine::LogLevel::Warning);

  auto dir = std::filesystem::temp_directory_path() / ("ringfall-backendload-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  json title = json::parse(std::ifstream(std::filesystem::path(RINGFALL_SOURCE_DIR) / "content/backend/title.json"));
  title["economyPolicy"]["maxGrantsPerMinute"] = 100000000;
  for (auto& [name, rule] : title["economyPolicy"]["grantSources"].items()) rule["maxPerDay"] = 1000000000000LL;
  std::ofstream(dir / "title.json") << title.dump(2);

  Server::BackendOptions backendOptions;
  backendOptions.dataDir = dir / "data";
  backendOptions.titleConfigPath = dir / "title.json";
  backendOptions.threads = options.serverThreads;
  Server::LocalBackend backend(backendOptions);
  if (!backend.Start()) return 1;

  std::printf("backend load: %d players, %.0f s, %d server threads, data in %s\n", options.players, options.seconds,
              options.serverThreads, dir.string().c_str());
  std::vector<PlayerResult> results(static_cast<std::size_t>(options.players));
  std::vector<std::thread> players;
  auto started = Clock::now();
  auto end = started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.seconds));
  players.reserve(static_cast<std::size_t>(options.players));
  for (int i = 0; i < options.players; ++i)
    players.emplace_back(RunPlayer, i, backend.Port(), backend.TitleId(), end, std::ref(results[static_cast<std::size_t>(i)]));
  for (auto& player : players) player.join();
  double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
  backend.Stop();

  std::vector<double> latencies;
  int64_t answered = 0, changes = 0, refusals = 0, failures = 0;
  for (auto& result : results) {
    latencies.insert(latencies.end(), result.latenciesMs.begin(), result.latenciesMs.end());
    answered += result.answered;
    changes += result.changes;
    refusals += result.refusals;
    failures += result.failures;
  }
  std::sort(latencies.begin(), latencies.end());

  sqlite3* db = nullptr;
  int mismatches = 0;
  if (sqlite3_open_v2((backendOptions.dataDir / "backend.sqlite").string().c_str(), &db, SQLITE_OPEN_READONLY,
                      nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "cannot open the backend database\n");
    return 1;
  }
  for (const auto& result : results) {
    int64_t ledger = result.playFabId.empty() ? -1 : LedgerSum(db, result.playFabId);
    if (result.playFabId.empty() || ledger != result.expectedBalance || result.backendBalance != result.expectedBalance) {
      ++mismatches;
      std::printf("  MISMATCH %s: client %lld, backend %lld, ledger %lld\n", result.playFabId.c_str(),
                  static_cast<long long>(result.expectedBalance), static_cast<long long>(result.backendBalance),
                  static_cast<long long>(ledger));
    }
  }
  sqlite3_close(db);

  std::printf("answered requests: %lld in %.2f s = %.0f per second\n", static_cast<long long>(answered), elapsed,
              static_cast<double>(answered) / elapsed);
  std::printf("durable changes:   %lld = %.0f per second (goal: over 3000)\n", static_cast<long long>(changes),
              static_cast<double>(changes) / elapsed);
  std::printf("refused (InsufficientFunds and the like): %lld; no answer: %lld\n", static_cast<long long>(refusals),
              static_cast<long long>(failures));
  std::printf("latency: median %.2f ms, p99 %.2f ms, max %.2f ms\n", Percentile(latencies, 0.5),
              Percentile(latencies, 0.99), latencies.empty() ? 0.0 : latencies.back());
  std::printf("balances: %d of %d players match the ledger sums and their acknowledged changes%s\n",
              options.players - mismatches, options.players, mismatches ? "  <-- FAILED" : "");
  if (!options.keepData) std::filesystem::remove_all(dir);
  return mismatches == 0 && failures == 0 ? 0 : 1;
}
