#pragma once
// Timed routines: C++20 coroutines owned by a component.
//
//   Engine::Routine Blink(Image* image) {
//     while (true) {
//       image->SetAlpha(0.0f);
//       co_await Engine::WaitForSeconds(0.5);
//       image->SetAlpha(1.0f);
//       co_await Engine::WaitForSecondsRealtime(0.5);
//     }
//   }
//   handle = StartCoroutine(Blink(image));   // inside a component
//
// A routine runs at once up to its first co_await. It resumes in the frame phase its wait
// names: seconds, real seconds, next frame and conditions after the frame callbacks; the
// physics step after the step's callbacks; end of frame after rendering. A routine can
// co_await another Routine, which then runs to completion first. Routines stop when their
// owner is destroyed or its object deactivated, or by handle; a stopped routine's frame is
// destroyed, so locals are released and nothing resumes later.
//
// Routine bodies capture raw pointers at their own risk: the owner is guaranteed alive while
// the routine runs, other objects are not (hold a Ref to those).
//
// GCC 12 destroys the temporaries of a co_await's full expression twice when a routine is
// stopped while suspended in it. A lambda that captures owning values (a shared_ptr, a
// string) or the arguments of a routine called inside the co_await are such temporaries:
// make them in a statement of their own.
//   Engine::WaitUntil ready([state] { return state->done; });   // not: co_await WaitUntil([state]...)
//   co_await ready;
//   Engine::Routine probe = RunProbe(url, state);                // not: co_await RunProbe(url, state)
//   co_await probe;
// (The awaiters themselves hand what they own to the scheduler or the awaiting frame as they
// suspend, so nothing else is left to destroy twice.)

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace Engine {

enum class WaitKind : std::uint8_t {
  None,          // runnable at the next routine phase
  GameSeconds,   // until game time >= target
  RealSeconds,   // until real time >= target
  NextFrame,     // the next frame's routine phase
  PhysicsStep,   // after the next physics step
  EndOfFrame,    // this frame, after rendering
  Condition,     // until predicate() is true, checked once per frame
};

struct RoutineState;

class Routine {
 public:
  struct promise_type {
    RoutineState* state = nullptr;             // the scheduler entry running this chain
    std::coroutine_handle<promise_type> parent; // the routine awaiting this one, if any
    std::coroutine_handle<promise_type> child;  // the routine this one awaits (owned)
    std::exception_ptr exception;

    promise_type() = default;
    promise_type(const promise_type&) = delete;
    // Frames come from a per-size free list: effects and bounces start short routines all
    // the time, and a warmed-up game should not touch the heap for them.
    static void* operator new(std::size_t size);
    static void operator delete(void* frame, std::size_t size) noexcept;
    ~promise_type() {
      if (child) child.destroy();
    }

    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> done) noexcept;
      void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { exception = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle handle) : handle(handle) {}
  Routine(Routine&& other) noexcept : handle(std::exchange(other.handle, {})) {}
  Routine& operator=(Routine&& other) noexcept {
    if (this != &other) {
      if (handle) handle.destroy();
      handle = std::exchange(other.handle, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  ~Routine() {
    if (handle) handle.destroy();
  }

  bool Valid() const { return static_cast<bool>(handle); }
  Handle Release() { return std::exchange(handle, {}); }

  // Awaiting a routine runs it to completion inside the awaiting one. While it runs, the
  // awaiting frame owns it (not this temporary), so a stopped chain is torn down from the top
  // whatever the compiler does with the temporary.
  bool await_ready() const noexcept { return !handle || handle.done(); }
  std::coroutine_handle<> await_suspend(Handle awaiting) noexcept;
  void await_resume() noexcept;

 private:
  Handle handle;
  Handle awaitingFrame;  // set while the awaited routine runs
};

// Scheduler-side bookkeeping of one started routine (owned by the runtime).
struct RoutineState {
  std::uint64_t id = 0;
  Routine::Handle top;       // outermost frame; destroying it destroys the chain
  Routine::Handle leaf;      // innermost frame, the one to resume
  WaitKind wait = WaitKind::None;
  double target = 0.0;       // seconds for timed waits
  std::uint64_t frame = 0;   // frame or physics-step counter for NextFrame / PhysicsStep
  std::function<bool()> condition;
  bool finished = false;
  bool stopped = false;
  const void* owner = nullptr;  // the owning component, for stopping by owner
};

class RoutineHandle {
 public:
  RoutineHandle() = default;
  explicit RoutineHandle(std::uint64_t id) : id(id) {}
  std::uint64_t Id() const { return id; }
  explicit operator bool() const { return id != 0; }
  bool operator==(const RoutineHandle&) const = default;

 private:
  std::uint64_t id = 0;
};

namespace detail {
// Sets the current leaf's wait; the awaiters below call it.
void SetWait(Routine::Handle leaf, WaitKind kind, double seconds, std::function<bool()> condition);
}

struct WaitForSeconds {
  double seconds;
  explicit WaitForSeconds(double seconds) : seconds(seconds) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) { detail::SetWait(h, WaitKind::GameSeconds, seconds, {}); }
  void await_resume() const noexcept {}
};

struct WaitForSecondsRealtime {
  double seconds;
  explicit WaitForSecondsRealtime(double seconds) : seconds(seconds) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) { detail::SetWait(h, WaitKind::RealSeconds, seconds, {}); }
  void await_resume() const noexcept {}
};

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) { detail::SetWait(h, WaitKind::NextFrame, 0, {}); }
  void await_resume() const noexcept {}
};

struct WaitForFixedUpdate {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) { detail::SetWait(h, WaitKind::PhysicsStep, 0, {}); }
  void await_resume() const noexcept {}
};

struct WaitForEndOfFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) { detail::SetWait(h, WaitKind::EndOfFrame, 0, {}); }
  void await_resume() const noexcept {}
};

// The condition moves into the scheduler when the routine suspends, so the awaiter itself
// holds nothing while the routine waits.
struct WaitUntil {
  std::function<bool()> condition;
  explicit WaitUntil(std::function<bool()> condition) : condition(std::move(condition)) {}
  bool await_ready() const { return condition(); }
  void await_suspend(Routine::Handle h) { detail::SetWait(h, WaitKind::Condition, 0, std::move(condition)); }
  void await_resume() const noexcept {}
};

struct WaitWhile {
  std::function<bool()> condition;
  explicit WaitWhile(std::function<bool()> condition) : condition(std::move(condition)) {}
  bool await_ready() const { return !condition(); }
  void await_suspend(Routine::Handle h) {
    detail::SetWait(h, WaitKind::Condition, 0, [c = std::move(condition)] { return !c(); });
  }
  void await_resume() const noexcept {}
};

}  // namespace Engine
