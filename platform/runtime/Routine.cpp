#include "platform/runtime/Routine.h"

#include <cassert>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/RoutineScheduler.h"

namespace Engine {
namespace {
// Clocks add up frame deltas; 90 frames of 1/60 s must count as the 1.5 s they are.
constexpr double TIME_EPSILON = 1e-7;

// Free frames by size class (64-byte steps up to 4 KiB; larger frames use the heap directly).
// Routines run on the main thread: the pool belongs to the first thread that makes a frame,
// and any other thread simply uses the heap. The pool is never destroyed, so frames freed
// during static destruction still find it (and the spare frames stay reachable).
constexpr std::size_t FRAME_GRANULE = 64;
constexpr std::size_t FRAME_CLASSES = 64;
constexpr std::size_t SPARE_FRAMES_PER_CLASS = 256;

struct FramePool {
  std::thread::id owner = std::this_thread::get_id();
  std::vector<void*> spare[FRAME_CLASSES];
};

FramePool* PoolOfThisThread() {
#if defined(__SANITIZE_ADDRESS__)
  return nullptr;  // every frame from the heap, so the sanitizer sees a frame used after its end
#endif
  static FramePool* pool = new FramePool;
  return pool->owner == std::this_thread::get_id() ? pool : nullptr;
}

std::size_t FrameClass(std::size_t size) { return (size + FRAME_GRANULE - 1) / FRAME_GRANULE; }
}  // namespace

void* Routine::promise_type::operator new(std::size_t size) {
  const std::size_t sizeClass = FrameClass(size);
  if (sizeClass >= FRAME_CLASSES) return ::operator new(size);
  // Always the full class size, so any frame of a class can later serve any request of it.
  FramePool* pool = PoolOfThisThread();
  if (!pool || pool->spare[sizeClass].empty()) return ::operator new(sizeClass * FRAME_GRANULE);
  auto& list = pool->spare[sizeClass];
  void* frame = list.back();
  list.pop_back();
  return frame;
}

void Routine::promise_type::operator delete(void* frame, std::size_t size) noexcept {
  const std::size_t sizeClass = FrameClass(size);
  FramePool* pool = PoolOfThisThread();
  if (!pool || sizeClass >= FRAME_CLASSES) return ::operator delete(frame);
  auto& list = pool->spare[sizeClass];
  if (list.size() >= SPARE_FRAMES_PER_CLASS) return ::operator delete(frame);
  try {
    if (list.capacity() == 0) list.reserve(SPARE_FRAMES_PER_CLASS);
    list.push_back(frame);  // never reallocates: capacity is reserved up front
  } catch (...) {
    ::operator delete(frame);
  }
}

std::coroutine_handle<> Routine::promise_type::FinalAwaiter::await_suspend(
    std::coroutine_handle<promise_type> done) noexcept {
  promise_type& promise = done.promise();
  if (promise.exception) {
    try {
      std::rethrow_exception(promise.exception);
    } catch (const std::exception& error) {
      Log::Error(std::string("[Routine] stopped by an exception: ") + error.what());
    } catch (...) {
      Log::Error("[Routine] stopped by an unknown exception");
    }
  }
  if (promise.parent) {
    if (promise.state) promise.state->leaf = promise.parent;
    return promise.parent;  // the awaiting routine continues where it waited
  }
  if (promise.state) promise.state->finished = true;
  return std::noop_coroutine();
}

std::coroutine_handle<> Routine::await_suspend(Handle awaiting) noexcept {
  Handle started = std::exchange(handle, {});
  promise_type& child = started.promise();
  child.parent = awaiting;
  child.state = awaiting.promise().state;
  if (child.state) child.state->leaf = started;
  awaiting.promise().child = started;
  awaitingFrame = awaiting;
  return started;
}

void Routine::await_resume() noexcept {
  // The awaited routine has finished (it sits at its final suspend): release its frame now.
  if (!awaitingFrame) return;
  if (Handle finished = std::exchange(awaitingFrame.promise().child, {})) finished.destroy();
  awaitingFrame = {};
}

namespace detail {
void SetWait(Routine::Handle leaf, WaitKind kind, double seconds, std::function<bool()> condition) {
  RoutineState* state = leaf.promise().state;
  assert(state && "a routine must be started with StartCoroutine before it waits");
  if (!state) return;
  Runtime& runtime = Runtime::Current();
  state->wait = kind;
  state->condition = std::move(condition);
  switch (kind) {
    case WaitKind::GameSeconds: state->target = runtime.GameTime() + seconds; break;
    case WaitKind::RealSeconds: state->target = runtime.RealTime() + seconds; break;
    case WaitKind::NextFrame: state->frame = runtime.FrameCount() + 1; break;
    case WaitKind::PhysicsStep: state->frame = runtime.PhysicsStepCount() + 1; break;
    default: break;
  }
}
}  // namespace detail

RoutineScheduler::~RoutineScheduler() {
  StopAll();
  Compact();
}

RoutineHandle RoutineScheduler::Start(Routine routine, const void* owner) {
  if (!routine.Valid()) return {};
  std::unique_ptr<RoutineState> state;
  if (spareStates.empty()) {
    state = std::make_unique<RoutineState>();
  } else {
    state = std::move(spareStates.back());
    spareStates.pop_back();
    *state = RoutineState{};
  }
  state->id = ++lastId;
  state->top = state->leaf = routine.Release();
  state->owner = owner;
  state->top.promise().state = state.get();
  RoutineState& ref = *state;
  states.push_back(std::move(state));
  Resume(ref);
  if (ref.finished) {
    Compact();
    return {};
  }
  return RoutineHandle(ref.id);
}

void RoutineScheduler::Resume(RoutineState& state) {
  state.wait = WaitKind::None;
  state.condition = nullptr;
  ++running;
  state.leaf.resume();
  --running;
}

void RoutineScheduler::Stop(RoutineHandle handle) {
  for (auto& state : states)
    if (state->id == handle.Id()) state->stopped = true;
  Compact();
}

void RoutineScheduler::StopOwner(const void* owner) {
  for (auto& state : states)
    if (state->owner == owner) state->stopped = true;
  Compact();
}

void RoutineScheduler::StopAll() {
  for (auto& state : states) state->stopped = true;
  Compact();
}

bool RoutineScheduler::IsRunning(RoutineHandle handle) const {
  for (auto& state : states)
    if (state->id == handle.Id()) return !state->finished && !state->stopped;
  return false;
}

std::size_t RoutineScheduler::Count() const {
  std::size_t n = 0;
  for (auto& state : states) n += !state->finished && !state->stopped;
  return n;
}

void RoutineScheduler::ResumeFramePhase(double gameTime, double realTime, std::uint64_t frame) {
  for (std::size_t i = 0; i < states.size(); ++i) {
    RoutineState& state = *states[i];
    if (state.finished || state.stopped) continue;
    bool ready = false;
    switch (state.wait) {
      case WaitKind::None: ready = true; break;
      case WaitKind::GameSeconds: ready = gameTime + TIME_EPSILON >= state.target; break;
      case WaitKind::RealSeconds: ready = realTime + TIME_EPSILON >= state.target; break;
      case WaitKind::NextFrame: ready = frame >= state.frame; break;
      case WaitKind::Condition: ready = state.condition && state.condition(); break;
      default: break;
    }
    if (ready) Resume(state);
  }
  Compact();
}

void RoutineScheduler::ResumePhysicsStep(std::uint64_t step) {
  for (std::size_t i = 0; i < states.size(); ++i) {
    RoutineState& state = *states[i];
    if (!state.finished && !state.stopped && state.wait == WaitKind::PhysicsStep && step >= state.frame)
      Resume(state);
  }
  Compact();
}

void RoutineScheduler::ResumeEndOfFrame() {
  for (std::size_t i = 0; i < states.size(); ++i) {
    RoutineState& state = *states[i];
    if (!state.finished && !state.stopped && state.wait == WaitKind::EndOfFrame) Resume(state);
  }
  Compact();
}

void RoutineScheduler::Compact() {
  if (running > 0) return;  // a routine is on the stack; its frame must stay until it suspends
  // Destroying a frame runs destructors of its locals, which may stop other routines (and
  // so re-enter Compact): take the dead ones out first, then destroy them.
  std::vector<std::unique_ptr<RoutineState>> batch;
  batch.swap(dead);
  std::erase_if(states, [&](std::unique_ptr<RoutineState>& state) {
    if (!state->finished && !state->stopped) return false;
    batch.push_back(std::move(state));
    return true;
  });
  for (auto& state : batch) {
    state->top.destroy();
    state->top = state->leaf = {};
    state->condition = nullptr;
    spareStates.push_back(std::move(state));
  }
  batch.clear();
  if (dead.empty()) dead.swap(batch);  // keep the buffer for next time
}

}  // namespace Engine
