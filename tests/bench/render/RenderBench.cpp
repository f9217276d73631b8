// The demo scene on this machine, offscreen on Mesa:
//   BM_DemoSimulation      one runtime frame (spin, bounce, particles, trail, UI animation), no drawing
//   BM_DemoDrawSubmission  building and submitting one frame's draws (world + interface), no simulation
//   BM_DemoOffscreenFrame  a whole frame, simulated, drawn and finished by the GPU: items/s = frames/s
// Run: SDL_VIDEODRIVER=offscreen build/default/tests/bench/render/ringfall_render_bench

#include <benchmark/benchmark.h>

#include <GLES3/gl3.h>

#include <cstdlib>

#include "app/scenes/DemoScene.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Renderer.h"
#include "platform/render/Window.h"
#include "platform/runtime/Runtime.h"
#include "tests/support/OffscreenWindow.h"

namespace {

Engine::Window& SharedWindow() { return TestSupport::OffscreenWindow(540, 960); }

struct DemoFixture {
  Engine::Runtime runtime;
  App::DemoScene::Objects demo;
  DemoFixture() {
    runtime.SetScreenSize(SharedWindow().DrawableWidth(), SharedWindow().DrawableHeight());
    demo = App::DemoScene::Build();
    runtime.Advance(30);
  }
  ~DemoFixture() { runtime.Shutdown(); }
  void Draw() { Engine::RenderSystem::DrawFrame(SharedWindow().DrawableWidth(), SharedWindow().DrawableHeight()); }
};

void BM_DemoSimulation(benchmark::State& state) {
  if (!SharedWindow().IsOpen()) return state.SkipWithError("no offscreen GL context");
  DemoFixture fixture;
  for (auto _ : state) fixture.runtime.Tick(1.0 / 60.0);
}
BENCHMARK(BM_DemoSimulation)->Unit(benchmark::kMicrosecond);

void BM_DemoDrawSubmission(benchmark::State& state) {
  if (!SharedWindow().IsOpen()) return state.SkipWithError("no offscreen GL context");
  DemoFixture fixture;
  for (auto _ : state) {
    fixture.Draw();
    // Let the rasterizer drain outside the timing, so the next submission is not held up by it.
    state.PauseTiming();
    glFinish();
    state.ResumeTiming();
  }
  state.counters["draw_calls"] = Engine::Renderer::Stats().drawCalls;
}
BENCHMARK(BM_DemoDrawSubmission)->Unit(benchmark::kMicrosecond);

void BM_DemoOffscreenFrame(benchmark::State& state) {
  if (!SharedWindow().IsOpen()) return state.SkipWithError("no offscreen GL context");
  DemoFixture fixture;
  for (auto _ : state) {
    fixture.runtime.Tick(1.0 / 60.0);
    fixture.Draw();
    glFinish();
    SharedWindow().Present();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DemoOffscreenFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
