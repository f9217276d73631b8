// Load benchmark of the local backend, reported side by side in one run:
//   - the naive floor: one SQLite transaction per change (WAL, synchronous FULL) on the same
//     disk, one writer, no server;
//   - the backend in this process at 32 and at 256 players, each player granting and spending
//     coins over the PlayFab wire format on its own keep-alive connection;
//   - a hostile run against the ringfall-backend executable: idle connections, clients that
//     send a byte a second, oversized chunked bodies, while a player's requests are timed;
//     the server's peak memory (VmHWM) is read at the end.
//
//   build-x/tests/bench/backendload/ringfall_backend_load [--seconds 10] [--players N]
//       [--server-threads N] [--keep-data] [--no-hostile] [--slow-sync-ms MS]
//
// --slow-sync-ms makes every SQLite sync of this process (the floor's and the server's, not
// the hostile run's) wait that much longer, as on a disk whose flush is slower than this
// machine's: what group commit gains depends mostly on what a sync costs.
//
// Goals: no failed request at 256 players; write p99 at most 20 ms at 32 players and 100 ms at
// 256; durable changes per second at least 5 times the floor; peak server memory in the
// hostile run at most 100 MiB. Every player's balance must equal the sum of its acknowledged
// changes and of its ledger rows. Exit status 1 when a check fails. The title's economy
// policy is relaxed (caps and rate), so that the load measures the store, not the refusals.

#include <httplib.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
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

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/runtime/Log.h"
#include "server/BackendHttpServer.h"
#include "server/BackendStore.h"
#include "server/CommitQueue.h"
#include "server/LocalBackend.h"
#include "tests/bench/backendload/BenchPlayers.h"
#include "tests/bench/backendload/SlowSyncVfs.h"
#include "tests/server/RawSocket.h"

namespace {

using BenchPlayers::Clock;
using BenchPlayers::Post;
using nlohmann::json;

struct Options {
  double seconds = 10.0;
  std::vector<int> players = {32, 256};
  // Workers wait on the group commit; enough of them keep each commit's batch full.
  int serverThreads = 64;
  bool keepData = false;
  bool hostile = true;
  double slowSyncMs = 0;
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
    else if (arg == "--players" && number(value)) options.players = {static_cast<int>(value)};
    else if (arg == "--server-threads" && number(value)) options.serverThreads = static_cast<int>(value);
    else if (arg == "--keep-data") options.keepData = true;
    else if (arg == "--no-hostile") options.hostile = false;
    else if (arg == "--slow-sync-ms" && number(value)) options.slowSyncMs = value;
    else {
      std::fprintf(stderr,
                   "usage: ringfall_backend_load [--seconds S] [--players N] [--server-threads N] [--keep-data] "
                   "[--no-hostile] [--slow-sync-ms MS]\n");
      return false;
    }
  }
  return true;
}

// On-CPU nanoseconds of this process's thread of that name (summed if several), from the
// kernel's scheduler figures: what the store's writer spends per change, whatever the load.
int64_t ThreadCpuNs(const std::string& name) {
  int64_t total = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string comm;
    std::getline(std::ifstream(task.path() / "comm"), comm);
    if (comm != name) continue;
    int64_t ns = 0;
    if (std::ifstream(task.path() / "schedstat") >> ns) total += ns;
  }
  return total;
}

struct Figures {
  int players = 0;
  double elapsed = 0;
  int64_t answered = 0, changes = 0, refusals = 0, failures = 0;
  double p50 = 0, p99 = 0, max = 0;
  int mismatches = 0;
  // On-CPU microseconds per change of each kind of thread: the store's writer and its
  // answering thread, the HTTP network thread, its workers, and the simulated players.
  std::vector<std::pair<std::string, double>> cpuPerChange;
  // The guard covers a run that ended before elapsed was set, as when the backend did not start.
  double ChangesPerSecond() const { return elapsed > 0 ? static_cast<double>(changes) / elapsed : 0; }
};

// The floor: what one writer gets from SQLite when every change is its own durable commit.
Figures NaiveFloor(const std::filesystem::path& dir, double seconds) {
  Figures figures;
  std::filesystem::create_directories(dir);
  sqlite3* db = nullptr;
  sqlite3_open((dir / "floor.sqlite").string().c_str(), &db);
  sqlite3_exec(db,
               "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
               "CREATE TABLE IF NOT EXISTS balances(id TEXT PRIMARY KEY, balance INTEGER NOT NULL);"
               "CREATE TABLE IF NOT EXISTS ledger(id INTEGER PRIMARY KEY, player TEXT, delta INTEGER, after INTEGER);"
               "INSERT OR IGNORE INTO balances VALUES('p', 0);",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* update = nullptr;
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "UPDATE balances SET balance = balance + ?1 WHERE id = 'p'", -1, &update, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO ledger(player, delta, after) VALUES('p', ?1, 0)", -1, &insert, nullptr);
  std::vector<double> latencies;
  auto started = Clock::now();
  auto end = started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  while (Clock::now() < end) {
    auto at = Clock::now();
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_bind_int(update, 1, 5);
    sqlite3_step(update);
    sqlite3_reset(update);
    sqlite3_bind_int(insert, 1, 5);
    sqlite3_step(insert);
    sqlite3_reset(insert);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) ++figures.changes;
    latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - at).count());
  }
  figures.elapsed = std::chrono::duration<double>(Clock::now() - started).count();
  sqlite3_finalize(update);
  sqlite3_finalize(insert);
  sqlite3_close(db);
  std::sort(latencies.begin(), latencies.end());
  figures.answered = figures.changes;
  figures.p50 = BenchPlayers::Percentile(latencies, 0.5);
  figures.p99 = BenchPlayers::Percentile(latencies, 0.99);
  figures.max = latencies.empty() ? 0 : latencies.back();
  return figures;
}

Figures RunPlayers(const std::filesystem::path& dir, const Options& options, int playerCount) {
  Figures figures;
  figures.players = playerCount;
  Server::BackendOptions backendOptions;
  backendOptions.dataDir = dir / "data";
  backendOptions.titleConfigPath = BenchPlayers::WriteRelaxedTitle(dir);
  backendOptions.threads = options.serverThreads;
  Server::LocalBackend backend(backendOptions);
  if (!backend.Start()) {
    figures.failures = 1;
    return figures;
  }
  const std::vector<std::pair<std::string, std::string>> threadKinds = {
      {"writer", Server::CommitQueue::WRITER_THREAD},
      {"answering", Server::CommitQueue::ANSWER_THREAD},
      {"network", Server::BackendHttpServer::NETWORK_THREAD},
      {"workers", Server::BackendHttpServer::WORKER_THREAD}};
  std::vector<int64_t> atStart;
  for (const auto& kind : threadKinds) atStart.push_back(ThreadCpuNs(kind.second));
  auto results = BenchPlayers::RunPlayers({backend.Port()}, backend.TitleId(), "load", 1234u, playerCount,
                                          options.seconds, figures.elapsed);
  std::vector<int64_t> used;
  for (size_t i = 0; i < threadKinds.size(); ++i) used.push_back(ThreadCpuNs(threadKinds[i].second) - atStart[i]);
  backend.Stop();

  BenchPlayers::Totals totals = BenchPlayers::Sum(results);
  figures.answered = totals.answered;
  figures.changes = totals.changes;
  figures.refusals = totals.insufficientFunds + totals.refusals;
  figures.failures = totals.failures;
  figures.p50 = totals.p50;
  figures.p99 = totals.p99;
  figures.max = totals.max;
  if (figures.changes > 0) {
    // The players' threads end with the run: each measures its own time.
    used.push_back(totals.cpuNs);
    auto perChange = [&](int64_t ns) { return static_cast<double>(ns) / 1000.0 / static_cast<double>(figures.changes); };
    for (size_t i = 0; i < threadKinds.size(); ++i) figures.cpuPerChange.emplace_back(threadKinds[i].first, perChange(used[i]));
    figures.cpuPerChange.emplace_back("players", perChange(used.back()));
  }

  try {
    auto db = Server::OpenSqliteReadOnly(backendOptions.dataDir / Server::BackendStore::DATABASE_FILE);
    figures.mismatches = playerCount - BenchPlayers::CountBalanced(results, *db);
  } catch (const Server::DbError& failure) {
    std::printf("  cannot read the store: %s\n", failure.what());
    figures.mismatches = playerCount;
  }
  return figures;
}

// Result of the hostile run. ran turns true once the child has announced its port; main prints and
// judges the other fields in that case.
struct HostileFigures {
  bool ran = false;
  long idle = 0;
  int trickling = 0;
  int oversized = 0;
  int answered = 0, failed = 0;
  double p50 = 0, p99 = 0, max = 0;
  long peakKiB = 0;
};

// Reads the high-water mark of a process's resident memory. The number follows the six characters
// of "VmHWM:"; strtol skips the blanks before it and stops at the unit, so "VmHWM:   51200 kB"
// gives 51200. The result is -1 when the line is not found.
long PeakKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

// The standalone server under hostile traffic while one player's requests are timed.
HostileFigures HostileRun(const std::filesystem::path& dir, double seconds) {
  HostileFigures figures;
  long limit = ServerTest::RaiseOpenFileLimit();
  auto titleFile = BenchPlayers::WriteRelaxedTitle(dir);
  int out[2];
  if (pipe(out) != 0) return figures;
  pid_t child = fork();
  if (child == 0) {
    dup2(out[1], 1);
    close(out[0]);
    execl(RINGFALL_BACKEND_EXE, RINGFALL_BACKEND_EXE, "serve", "--data-dir", (dir / "data").c_str(), "--title",
          titleFile.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string url;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') url += c;
  close(out[0]);
  auto colon = url.rfind(':');
  if (child < 0 || colon == std::string::npos) return figures;
  int port = std::atoi(url.c_str() + colon + 1);
  figures.ran = true;

  figures.idle = std::min<long>(10'000, limit - 1000);
  std::vector<ServerTest::RawSocket> idle;
  idle.reserve(static_cast<size_t>(std::max<long>(figures.idle, 0)));
  for (long i = 0; i < figures.idle; ++i) idle.emplace_back(port);
  figures.trickling = 256;
  std::vector<ServerTest::RawSocket> slow;
  slow.reserve(static_cast<size_t>(figures.trickling));
  for (int i = 0; i < figures.trickling; ++i) slow.emplace_back(port);
  std::atomic<bool> done{false};
  std::thread trickler([&] {
    const std::string text = "POST /Client/LoginWithCustomID HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}";
    for (size_t at = 0; !done; at = (at + 1) % text.size()) {
      for (auto& socket : slow) socket.Send(text.substr(at, 1));
      for (int i = 0; i < 10 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  // Clients that each try to send a 100 MiB chunked body, over and over.
  figures.oversized = 8;
  std::vector<std::thread> floods;
  floods.reserve(static_cast<size_t>(figures.oversized));
  for (int i = 0; i < figures.oversized; ++i)
    floods.emplace_back([&] {
      const std::string chunk = "10000\r\n" + std::string(0x10000, 'a') + "\r\n";
      while (!done) {
        ServerTest::RawSocket socket(port, 2000);
        socket.Send("POST /Client/LoginWithCustomID HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n");
        for (int k = 0; k < 1600 && !done && socket.Send(chunk); ++k) {
        }
      }
    });

  std::vector<double> latencies;
  httplib::Client client("127.0.0.1", port);
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  client.set_read_timeout(10, 0);
  int status = 0;
  json login = Post(client, "LoginWithCustomID",
                    {{"TitleId", json::parse(std::ifstream(titleFile)).at("titleId")}, {"CustomId", "hostile-run"},
                     {"CreateAccount", true}},
                    "", status);
  std::string ticket = status == 200 ? login["data"].value("SessionTicket", "") : "";
  auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  for (int i = 0; Clock::now() < end; ++i) {
    auto started = Clock::now();
    json body = {{"VirtualCurrency", "CO"}, {"Amount", 1}, {"CustomTags", {{"GrantSource", "level"}}}};
    Post(client, "AddUserVirtualCurrency", body, ticket, status);
    latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    (status == 200 ? figures.answered : figures.failed)++;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  done = true;
  trickler.join();
  for (auto& flood : floods) flood.join();
  figures.peakKiB = PeakKiB(child);
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  std::sort(latencies.begin(), latencies.end());
  figures.p50 = BenchPlayers::Percentile(latencies, 0.5);
  figures.p99 = BenchPlayers::Percentile(latencies, 0.99);
  figures.max = latencies.empty() ? 0 : latencies.back();
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) return 2;
  Engine::Log::SetMinimumLevel(Engine::LogLevel::Warning);
  auto dir = std::filesystem::temp_directory_path() / ("ringfall-backendload-" + std::to_string(::getpid()));
  std::printf("backend load: %.0f s per run, %d server worker threads, data in %s\n", options.seconds,
              options.serverThreads, dir.string().c_str());
  if (options.slowSyncMs > 0) {
    BenchPlayers::InstallSlowSync(std::chrono::microseconds(static_cast<int64_t>(options.slowSyncMs * 1000)));
    std::printf("every SQLite sync of this process waits %.2f ms longer (a slower disk)\n", options.slowSyncMs);
  }

  Figures floor = NaiveFloor(dir / "floor", options.seconds);
  std::vector<Figures> runs;
  runs.reserve(options.players.size());
  for (int players : options.players) runs.push_back(RunPlayers(dir / ("players" + std::to_string(players)), options, players));
  HostileFigures hostile;
  if (options.hostile) hostile = HostileRun(dir / "hostile", options.seconds);

  bool ok = true;
  std::printf("\n%-22s %10s %12s %9s %9s %9s %8s %10s\n", "run", "answered", "changes/s", "p50 ms", "p99 ms",
              "max ms", "failed", "balances");
  std::printf("%-22s %10lld %12.0f %9.2f %9.2f %9.2f %8s %10s\n", "naive floor (1 writer)",
              static_cast<long long>(floor.answered), floor.ChangesPerSecond(), floor.p50, floor.p99, floor.max, "-",
              "-");
  for (const auto& run : runs) {
    double p99Goal = run.players <= 32 ? 20.0 : 100.0;
    bool good = run.failures == 0 && run.mismatches == 0 && run.p99 <= p99Goal &&
                run.ChangesPerSecond() >= 5 * floor.ChangesPerSecond();
    ok = ok && run.failures == 0 && run.mismatches == 0 && run.changes > 0;
    std::printf("%-22s %10lld %12.0f %9.2f %9.2f %9.2f %8lld %6d/%-3d %s\n",
                ("server, " + std::to_string(run.players) + " players").c_str(), static_cast<long long>(run.answered), run.ChangesPerSecond(),
                run.p50, run.p99, run.max, static_cast<long long>(run.failures), run.players - run.mismatches,
                run.players, good ? "" : " <-- misses a goal");
    std::printf("%-22s changes/s = %.1f x floor; p99 goal %.0f ms\n", "", run.ChangesPerSecond() / std::max(1.0, floor.ChangesPerSecond()), p99Goal);
    std::string cpu;
    for (const auto& [kind, us] : run.cpuPerChange) cpu += fmt::format("{}{} {:.1f}", cpu.empty() ? "" : ", ", kind, us);
    std::printf("%-22s on-CPU us per change: %s\n", "", cpu.c_str());
  }
  if (hostile.ran) {
    std::printf("\nhostile run: %ld idle connections, %d clients at a byte a second, %d clients sending 100 MiB "
                "chunked bodies\n",
                hostile.idle, hostile.trickling, hostile.oversized);
    std::printf("  a player's grants: %d answered, %d failed; p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
                hostile.answered, hostile.failed, hostile.p50, hostile.p99, hostile.max);
    std::printf("  peak server memory: %.1f MiB (goal: at most 100 MiB)%s\n", hostile.peakKiB / 1024.0,
                hostile.peakKiB > 100 * 1024 ? "  <-- misses the goal" : "");
    ok = ok && hostile.failed == 0;
  }
  if (!options.keepData) std::filesystem::remove_all(dir);
  return ok ? 0 : 1;
}
