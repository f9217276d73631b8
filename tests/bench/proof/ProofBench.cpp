// What verifying a won level costs the backend (logic only: no renderer, no window, no audio):
//   BM_VerifyLevel/L            CPU time of replaying the recorded autoplay win of level L+1 with
//                               the replay worker's own code, in this process (the work a worker
//                               does per verifyWin); counter sim_s: the play's simulated seconds.
//                               Goal: level 30 under 50 ms CPU.
//   BM_VerifyLevelInWorker/L    the same through a ReplayPool of one ringfall-replay process:
//                               wall time per verdict, the pipe round trip and the JSON included.
//   BM_VerifiedWinsPerSecond/W  a pool of W workers kept busy by W callers replaying the wins of
//                               all 30 levels in turn (one challenge's mix); counters wins_per_s
//                               and wins_per_s_per_core (the workers are the cores it uses).
// Run: build/default/tests/bench/proof/ringfall_proof_bench

#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/runtime/Log.h"
#include "server/proof/ReplayPool.h"
#include "server/replay/ReplayRun.h"
#include "tests/server/proof/RecordedWins.h"

namespace {

constexpr int LEVELS = 30;

Replay::Job JobOf(int levelIndex) {
  const auto& win = ProofTest::RecordWin(levelIndex);
  if (!win) return {};
  return {levelIndex, win->seed, win->timeline.ToText()};
}

nlohmann::json WireJobOf(int levelIndex) {
  const Replay::Job job = JobOf(levelIndex);
  return {{"level", job.levelIndex}, {"seed", std::to_string(job.seed)}, {"timeline", job.timeline}};
}

Server::ReplayPoolOptions PoolOf(int workers) {
  Server::ReplayPoolOptions options;
  options.workerExecutable = RINGFALL_REPLAY_WORKER_EXE;
  options.workers = workers;
  options.jobSeconds = 60.0;  // a loaded machine is slow, not wrong
  options.maxWaiting = 2 * workers;
  return options;
}

void BM_VerifyLevel(benchmark::State& state) {
  Engine::Log::SetEchoToStderr(false);
  const Replay::Job job = JobOf(static_cast<int>(state.range(0)));
  if (job.timeline.empty()) return state.SkipWithError("the autoplay won no play of this level");
  Replay::Verdict verdict;
  for (auto _ : state) {
    verdict = Replay::ReplayPlay(job);
    benchmark::DoNotOptimize(verdict);
  }
  if (!verdict.won) return state.SkipWithError(("the recorded win does not replay: " + verdict.reason).c_str());
  state.counters["sim_s"] = static_cast<double>(verdict.simulatedMs) / 1000.0;
}
BENCHMARK(BM_VerifyLevel)->DenseRange(0, LEVELS - 1)->Unit(benchmark::kMillisecond);

void BM_VerifyLevelInWorker(benchmark::State& state) {
  Engine::Log::SetEchoToStderr(false);
  const nlohmann::json job = WireJobOf(static_cast<int>(state.range(0)));
  Server::ReplayPool pool(PoolOf(1));
  pool.Run(job);  // the worker's start-up is not a verification's cost
  for (auto _ : state) {
    Server::ReplayPool::Outcome outcome = pool.Run(job);
    if (!outcome.answer || !outcome.answer->value("won", false))
      return state.SkipWithError(("no verified win: " + outcome.failure).c_str());
  }
}
BENCHMARK(BM_VerifyLevelInWorker)->Arg(0)->Arg(14)->Arg(29)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VerifiedWinsPerSecond(benchmark::State& state) {
  Engine::Log::SetEchoToStderr(false);
  const int workers = static_cast<int>(state.range(0));
  std::vector<nlohmann::json> jobs;
  for (int level = 0; level < LEVELS; ++level) jobs.push_back(WireJobOf(level));
  Server::ReplayPool pool(PoolOf(workers));
  std::atomic<long long> wins{0}, failures{0};
  for (auto _ : state) {
    // One round: every caller replays the whole challenge.
    std::vector<std::thread> callers;
    for (int caller = 0; caller < workers; ++caller)
      callers.emplace_back([&, caller] {
        for (int i = 0; i < LEVELS; ++i) {
          Server::ReplayPool::Outcome outcome = pool.Run(jobs[(i + caller * 7) % LEVELS]);
          (outcome.answer && outcome.answer->value("won", false) ? wins : failures).fetch_add(1);
        }
      });
    for (auto& caller : callers) caller.join();
  }
  if (failures > 0) return state.SkipWithError("a recorded win was not verified");
  state.counters["wins_per_s"] = benchmark::Counter(static_cast<double>(wins), benchmark::Counter::kIsRate);
  state.counters["wins_per_s_per_core"] =
      benchmark::Counter(static_cast<double>(wins) / workers, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VerifiedWinsPerSecond)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
