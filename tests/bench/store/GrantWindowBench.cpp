// What the per-minute grant window costs one grant on the store's writer, besides its point
// read and its upsert: reading the stored text, counting, adding the grant and writing the
// text again. It should not grow with the rate: a full minute of grants is at most 61 seconds.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "server/GrantWindow.h"

namespace {

void BM_GrantWindowPerGrant(benchmark::State& state) {
  const int64_t grantsPerSecond = state.range(0);
  int64_t now = 1'700'000'000'000;
  Server::GrantWindow window;
  // A minute already full at this rate.
  for (int64_t i = 0; i < 60 * grantsPerSecond; ++i) {
    now += 1'000 / grantsPerSecond;
    window.Add(now);
  }
  std::string stored = window.Text();
  int64_t step = 0;
  for (auto _ : state) {
    now += (1'000 + step++ % grantsPerSecond) / grantsPerSecond;
    auto read = Server::GrantWindow::Parse(stored);
    benchmark::DoNotOptimize(read->GrantsSince(now - Server::GRANT_WINDOW_MS));
    read->Add(now);
    stored = read->Text();
  }
  state.counters["text bytes"] = static_cast<double>(stored.size());
}
BENCHMARK(BM_GrantWindowPerGrant)->Arg(1)->Arg(10)->Arg(150)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
