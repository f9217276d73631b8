// What the runtime itself costs: one frame of a scene with 1,000 active components doing
// trivial work, and tween steps. Run: build/default/tests/bench/runtime/ringfall_runtime_bench

#include <benchmark/benchmark.h>

#include "platform/runtime/GameObject.h"
#include "platform/runtime/Runtime.h"
#include "platform/tween/Tween.h"

using namespace Engine;

namespace {

// Trivial work in both per-frame and per-step callbacks, so both lists are walked.
class Spinner : public Component {
 public:
  void Update() override { angle += 1.0f; }
  void FixedUpdate() override { steps += 1; }
  float angle = 0;
  int steps = 0;
};

void BM_FrameWithThousandComponents(benchmark::State& state) {
  Runtime runtime;
  for (int i = 0; i < 1000; ++i) GameObject::Create("spinner")->AddComponent<Spinner>();
  runtime.Advance(10, 0.02);  // wake, enable and first frame out of the way
  for (auto _ : state) {
    // 0.02 s per frame: exactly one physics step per frame, as on a 50 Hz display.
    runtime.Tick(0.02);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_FrameWithThousandComponents)->Unit(benchmark::kMicrosecond);

// 10,000 tweens advanced one physics step each per iteration: the cost of 10,000 tween steps.
void BM_TenThousandTweenSteps(benchmark::State& state) {
  Runtime runtime;
  std::vector<Transform*> targets;
  targets.reserve(100);
  for (int i = 0; i < 100; ++i) targets.push_back(&GameObject::Create("target")->transform());
  auto restart = [&] {
    Tweens::KillAll();
    for (int i = 0; i < 10000; ++i)
      Tweens::MoveY(*targets[static_cast<size_t>(i) % targets.size()], 5.0f, 1000.0f)
          .SetUpdate(TweenUpdate::PhysicsStep)
          .SetEase(Ease::InOutSine);
  };
  restart();
  runtime.Tick(0.02);
  for (auto _ : state) runtime.Tick(0.02);
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_TenThousandTweenSteps)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
