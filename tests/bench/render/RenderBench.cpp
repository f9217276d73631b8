// The demo scene on this machine, offscreen on Mesa:
//   BM_DemoSimulation      one runtime frame (spin, bounce, particles, trail, UI animation), no drawing
//   BM_DemoDrawSubmission  building and submitting one frame's draws (world + interface), no simulation
//   BM_DemoOffscreenFrame  a whole frame, simulated, drawn and finished by the GPU: items/s = frames/s
//   BM_GlyphUpload         one new glyph drawn: rasterized, copied into the atlas texture and uploaded
//   BM_SilentMusicLoad     loading one music file in a silent run (no audio device)
//   BM_ColdStart           the game's time to its first drawn start-scene frame beside the floor
//                          program's (ringfall_cold_start_floor: SDL2 + GL ES 3, the same offscreen
//                          540 x 960 window, one cleared frame); warm, and with a new data folder
//   BM_HeadlessPeakMemory  peak memory (RSS high-water mark) and frame time of a 20,000-frame
//                          headless autoplay run of the game
// Run: SDL_VIDEODRIVER=offscreen build/default/tests/bench/render/ringfall_render_bench
// The process benchmarks run the game built beside this benchmark; RINGFALL_BENCH_GAME and
// RINGFALL_BENCH_FLOOR point them at other executables (to measure an older build).

#include <benchmark/benchmark.h>

#include <GLES3/gl3.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/scenes/DemoScene.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Renderer.h"
#include "platform/render/Window.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/Content.h"
#include "platform/audio/AudioClip.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Font.h"
#include "platform/ui/GlyphAtlas.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiFactory.h"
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
  void Draw() { Engine::RenderSystem::DrawFrame(runtime, SharedWindow().DrawableWidth(), SharedWindow().DrawableHeight()); }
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
  state.counters["draw_calls"] = Engine::Renderer::Of(fixture.runtime).Stats().drawCalls;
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

// ---- glyph atlas ------------------------------------------------------------------------------

// A label that shows a glyph the atlas has not seen yet on every frame (each printable
// character at each size from 12 to 30 pixels: 1,786 glyphs, about what the atlas holds), as a
// counting label does when its digits come at a new size.
void BM_GlyphUpload(benchmark::State& state) {
  if (!SharedWindow().IsOpen()) return state.SkipWithError("no offscreen GL context");
  Engine::Runtime runtime;
  runtime.SetScreenSize(SharedWindow().DrawableWidth(), SharedWindow().DrawableHeight());
  Engine::UI::Canvas* canvas = Engine::UI::CreateCanvas("Canvas");
  Engine::UI::Text* label = Engine::UI::CreateText(&canvas->transform(), "Label", "0", 40, glm::vec4(1.0f));
  Engine::UI::GlyphAtlas::Shared().Clear();
  runtime.Advance(2);
  int size = 12;
  char character = '!';
  for (auto _ : state) {
    if (++character > '~') {
      character = '!';
      ++size;
    }
    label->fontSize = static_cast<float>(size);
    label->SetText(std::string(1, character));
    runtime.Tick(1.0 / 60.0);
    Engine::RenderSystem::DrawFrame(runtime, SharedWindow().DrawableWidth(), SharedWindow().DrawableHeight());
    glFinish();
  }
  state.counters["atlas_glyphs"] = static_cast<double>(Engine::UI::GlyphAtlas::Shared().GlyphCount());
  runtime.Shutdown();
}
BENCHMARK(BM_GlyphUpload)->Iterations(1700)->Unit(benchmark::kMicrosecond);

// ---- audio ------------------------------------------------------------------------------------

void BM_SilentMusicLoad(benchmark::State& state) {
  const std::string file = Engine::Content::Path("sounds/music_breeze.ogg").string();
  for (auto _ : state) benchmark::DoNotOptimize(Engine::Audio::AudioClip::Load(file));
}
BENCHMARK(BM_SilentMusicLoad)->Unit(benchmark::kMillisecond);

// ---- whole-game processes ---------------------------------------------------------------------

std::string Executable(const char* variable, const char* builtBeside) {
  const char* chosen = std::getenv(variable);
  return chosen && *chosen ? chosen : builtBeside;
}

struct ChildRun {
  double markerMs = -1;     // from the fork to the marker line (-1: never seen)
  double totalMs = 0;       // from the fork to the exit
  long peakRssKiB = 0;      // the child's RSS high-water mark
  int exitCode = -1;
  bool killedForMemory = false;
};

// Runs `args` with stdout and stderr in a pipe, notes when a line holding `marker` arrives, and
// kills the child once its peak memory passes `memoryLimitKiB` (0: no limit).
ChildRun RunChild(const std::vector<std::string>& args, const std::string& marker, long memoryLimitKiB = 0) {
  ChildRun run;
  int channel[2];
  if (pipe(channel) != 0) return run;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(channel[1], STDOUT_FILENO);
    dup2(channel[1], STDERR_FILENO);
    close(channel[0]);
    close(channel[1]);
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(channel[1]);
  const auto since = [&] { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(); };
  std::string tail;
  char buffer[4096];
  while (true) {
    pollfd waiting{channel[0], POLLIN, 0};
    if (poll(&waiting, 1, 100) > 0) {
      const ssize_t got = read(channel[0], buffer, sizeof buffer);
      if (got <= 0) break;
      if (run.markerMs < 0) {
        tail.append(buffer, static_cast<size_t>(got));
        if (tail.find(marker) != std::string::npos) run.markerMs = since();
        if (tail.size() > marker.size()) tail.erase(0, tail.size() - marker.size());
      }
    }
    if (memoryLimitKiB > 0 && !run.killedForMemory) {
      std::ifstream status("/proc/" + std::to_string(pid) + "/status");
      for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0 && std::atol(line.c_str() + 6) > memoryLimitKiB) {
          run.killedForMemory = true;
          kill(pid, SIGKILL);
        }
      }
    }
  }
  close(channel[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.totalMs = since();
  run.peakRssKiB = usage.ru_maxrss;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::filesystem::path NewFolder(const char* stem) {
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
  return mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::path();
}

constexpr const char* GAME_MARKER = "[App] first frame of StartScene drawn";
constexpr const char* FLOOR_MARKER = "[Floor] first frame drawn";

// Arg 0: warm (a data folder the game made before); 1: a new data folder every run. The floor
// and the game run in turns so that a busy machine slows both alike; the figures are medians.
void BM_ColdStart(benchmark::State& state) {
  const bool newData = state.range(0) == 1;
  const std::string game = Executable("RINGFALL_BENCH_GAME", RINGFALL_GAME_EXE);
  const std::string floor = Executable("RINGFALL_BENCH_FLOOR", RINGFALL_FLOOR_EXE);
  const std::filesystem::path warmData = NewFolder("ringfall-coldstart");
  auto gameArgs = [&](const std::filesystem::path& data) {
    return std::vector<std::string>{game, "--headless", "--frames", "3", "--seed", "7", "--data-dir", data.string()};
  };
  // Fills the file cache and, for the warm case, the data folder.
  RunChild({floor}, FLOOR_MARKER);
  RunChild(gameArgs(warmData), GAME_MARKER);
  std::vector<double> floorMs, gameMs;
  for (auto _ : state) {
    const ChildRun f = RunChild({floor}, FLOOR_MARKER);
    const std::filesystem::path data = newData ? NewFolder("ringfall-coldstart") : warmData;
    const ChildRun g = RunChild(gameArgs(data), GAME_MARKER);
    if (newData) std::filesystem::remove_all(data);
    if (f.markerMs < 0 || g.markerMs < 0) {
      state.SkipWithError("a run never drew its first frame (is SDL_VIDEODRIVER=offscreen set?)");
      break;
    }
    floorMs.push_back(f.markerMs);
    gameMs.push_back(g.markerMs);
    state.SetIterationTime(g.markerMs / 1000.0);
  }
  std::filesystem::remove_all(warmData);
  const double floorMedian = Median(floorMs), gameMedian = Median(gameMs);
  state.counters["floor_ms"] = floorMedian;
  state.counters["game_ms"] = gameMedian;
  state.counters["ratio"] = floorMedian > 0 ? gameMedian / floorMedian : 0;
  state.counters["goal"] = newData ? 2.0 : 1.5;
}
BENCHMARK(BM_ColdStart)->ArgName("new_data")->Arg(0)->Arg(1)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_HeadlessPeakMemory(benchmark::State& state) {
  constexpr int FRAMES = 20000;
  constexpr long LIMIT_KIB = 4L * 1024 * 1024;  // a run past 4 GiB is stopped: the goal is long missed
  const std::string game = Executable("RINGFALL_BENCH_GAME", RINGFALL_GAME_EXE);
  for (auto _ : state) {
    const std::filesystem::path data = NewFolder("ringfall-soak");
    const ChildRun run = RunChild({game, "--headless", "--autoplay", "--frames", std::to_string(FRAMES), "--seed", "7",
                                   "--data-dir", data.string()},
                                  "[Autoplay] run:", LIMIT_KIB);
    std::filesystem::remove_all(data);
    state.SetIterationTime(run.totalMs / 1000.0);
    state.counters["peak_rss_MiB"] = static_cast<double>(run.peakRssKiB) / 1024.0;
    state.counters["goal_MiB"] = 200;
    if (run.killedForMemory) {
      state.counters["stopped_after_s"] = run.totalMs / 1000.0;
      state.SkipWithError("stopped: the run's memory passed 4 GiB");
    } else if (run.exitCode != 0) {
      state.SkipWithError("the game run failed");
    } else {
      state.counters["frame_ms"] = run.totalMs / FRAMES;
    }
  }
}
BENCHMARK(BM_HeadlessPeakMemory)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
