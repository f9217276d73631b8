/*
 * Advances running tweens once per frame or physics step and writes their eased values to
 * transforms or callbacks. The Tweens functions reach the current runtime's manager, which fills a
 * slot and returns a handle holding only an id. Handle setters look that id up again on each call,
 * so they work until the tween is killed or finished. Killing only marks a slot; Advance releases
 * it later, which keeps slot indexes valid while callbacks run in the middle of a pass.
 */
#include "platform/tween/TweenManager.h"

#include <algorithm>

#include "platform/runtime/Runtime.h"

namespace Engine {
namespace {
// Summed step deltas drift below the duration they add up to (8 x 0.02 < 0.16 in floats).
constexpr float COMPLETION_EPSILON = 1e-5f;

// An id packs the generation in the high 32 bits and the slot in the low 32: generation 2 in slot
// 3 is 0x200000003.
std::uint32_t SlotOf(std::uint64_t id) { return static_cast<std::uint32_t>(id & 0xffffffffu); }
std::uint32_t GenerationOf(std::uint64_t id) { return static_cast<std::uint32_t>(id >> 32); }
}  // namespace

TweenManager::TweenManager(Runtime& runtime) : runtime(runtime) {
  frameSystem = runtime.AddSystem(FramePhase::AfterUpdate, SystemOrder::DEFAULT, [this] {
    Advance(TweenUpdate::Frame, static_cast<float>(this->runtime.DeltaTime()),
            static_cast<float>(this->runtime.UnscaledDeltaTime()));
  });
  // The fixed step is passed as both deltas, so SetUnscaled makes no difference to step tweens.
  stepSystem = runtime.AddSystem(FramePhase::PhysicsStep, SystemOrder::DEFAULT, [this] {
    float step = static_cast<float>(this->runtime.FixedDeltaTime());
    Advance(TweenUpdate::PhysicsStep, step, step);
  });
}

// Both systems capture this, so they must be gone before the manager is.
TweenManager::~TweenManager() {
  runtime.RemoveSystem(frameSystem);
  runtime.RemoveSystem(stepSystem);
}

// Reuses the most recently freed slot or grows the vector. The returned state pointer holds only
// until the vector grows again, so callers fill it in at once and keep the id instead.
std::uint64_t TweenManager::Allocate(State*& state) {
  std::uint32_t slot;
  if (!freeSlots.empty()) {
    slot = freeSlots.back();
    freeSlots.pop_back();
  } else {
    slot = static_cast<std::uint32_t>(slots.size());
    slots.emplace_back();
  }
  state = &slots[slot];
  // The generation outlives the reset of the slot and goes up with each use. A handle to the
  // slot's former tween therefore no longer matches in Find.
  std::uint32_t generation = state->generation + 1;
  *state = State{};
  state->generation = generation;
  state->alive = true;
  // Both birth counters are recorded because SetUpdate can still change the mode after creation.
  state->bornFrame = runtime.FrameCount();
  state->bornStep = runtime.PhysicsStepCount();
  state->sequence = ++nextSequence;
  return (static_cast<std::uint64_t>(generation) << 32) | slot;
}

void TweenManager::Release(std::uint32_t slot) {
  State& state = slots[slot];
  // A second release must do nothing, or the slot would enter freeSlots twice and be shared by two
  // tweens.
  if (!state.alive) return;
  state.alive = false;
  // Drop captured callbacks now: they may hold resources.
  state.apply = nullptr;
  state.onComplete = nullptr;
  state.target.reset();
  freeSlots.push_back(slot);
}

// Reads the start value now, not when a delay ends. The life token, not the transform pointer,
// tells Advance whether the object still exists.
TweenHandle TweenManager::StartTransform(Transform& transform, Property property, glm::vec3 to, float duration) {
  State* state;
  std::uint64_t id = Allocate(state);
  state->property = property;
  state->transform = &transform;
  state->target = transform.gameObject().Life();
  state->hasTarget = true;
  state->duration = duration;
  switch (property) {
    // The single-axis moves store the whole position, but Write uses only their own component, so
    // the zeros that MoveX, MoveY and MoveZ put in the other components are never applied.
    case Property::WorldPosition:
    case Property::WorldX:
    case Property::WorldY:
    case Property::WorldZ: state->fromVector = transform.Position(); break;
    case Property::LocalPosition: state->fromVector = transform.LocalPosition(); break;
    case Property::LocalScale: state->fromVector = transform.LocalScale(); break;
    default: break;
  }
  state->toVector = to;
  return TweenHandle(this, id);
}

TweenHandle TweenManager::StartRotation(Transform& transform, glm::quat to, float duration) {
  State* state;
  std::uint64_t id = Allocate(state);
  state->property = Property::LocalRotation;
  state->transform = &transform;
  state->target = transform.gameObject().Life();
  state->hasTarget = true;
  state->duration = duration;
  state->fromRotation = transform.LocalRotation();
  state->toRotation = to;
  return TweenHandle(this, id);
}

TweenHandle TweenManager::StartValue(float from, float to, float duration, std::function<void(float)> apply,
                                     std::weak_ptr<LifeToken> owner) {
  State* state;
  std::uint64_t id = Allocate(state);
  state->property = Property::Value;
  state->fromValue = from;
  state->toValue = to;
  state->duration = duration;
  state->apply = std::move(apply);
  // An empty owner means unbound; an owner that is already gone ends the tween at once.
  const std::weak_ptr<LifeToken> none;
  // expired() is true both for an empty weak_ptr and for one whose object is gone. Ownership order
  // tells them apart: only an owner without a control block is equivalent to the empty one.
  bool unbound = !owner.owner_before(none) && !none.owner_before(owner);
  state->hasTarget = !unbound;
  state->target = std::move(owner);
  return TweenHandle(this, id);
}

// Gives null for a stale, finished or killed tween, even while a killed one still occupies its
// slot. The pointer must not be kept across anything that may start a tween.
TweenManager::State* TweenManager::Find(std::uint64_t id) {
  std::uint32_t slot = SlotOf(id);
  if (slot >= slots.size()) return nullptr;
  State& state = slots[slot];
  if (!state.alive || state.killed || state.generation != GenerationOf(id)) return nullptr;
  return &state;
}

void TweenManager::Kill(std::uint64_t id) {
  if (State* state = Find(id)) state->killed = true;
}

std::size_t TweenManager::Count() const {
  std::size_t n = 0;
  for (const State& state : slots) n += state.alive && !state.killed;
  return n;
}

// Only marks the tweens that exist now. Those still waiting in a running pass are released when
// their turn comes, without their completion callback, while tweens started afterwards are
// unmarked.
void TweenManager::KillAll() {
  for (State& state : slots)
    if (state.alive) state.killed = true;
}

// Uses the transform pointer without a check, so Advance must have tested the target's life token
// first.
void TweenManager::Write(State& state, float eased) {
  Transform* t = state.transform;
  switch (state.property) {
    case Property::WorldPosition: t->SetPosition(glm::mix(state.fromVector, state.toVector, eased)); break;
    case Property::WorldX: {
      // The current position is read again on each pass and only one axis replaced, so MoveX and
      // MoveY can run together on one transform.
      glm::vec3 p = t->Position();
      p.x = glm::mix(state.fromVector.x, state.toVector.x, eased);
      t->SetPosition(p);
      break;
    }
    case Property::WorldY: {
      glm::vec3 p = t->Position();
      p.y = glm::mix(state.fromVector.y, state.toVector.y, eased);
      t->SetPosition(p);
      break;
    }
    case Property::WorldZ: {
      glm::vec3 p = t->Position();
      p.z = glm::mix(state.fromVector.z, state.toVector.z, eased);
      t->SetPosition(p);
      break;
    }
    case Property::LocalPosition: t->SetLocalPosition(glm::mix(state.fromVector, state.toVector, eased)); break;
    case Property::LocalScale: t->SetLocalScale(glm::mix(state.fromVector, state.toVector, eased)); break;
    case Property::LocalRotation: {
      // Unclamped curves (back easings) overshoot: slerp only interpolates, so extrapolate by
      // hand outside [0, 1].
      glm::quat q = (eased >= 0.0f && eased <= 1.0f)
                        ? glm::slerp(state.fromRotation, state.toRotation, eased)
                        : glm::normalize(state.fromRotation + (state.toRotation - state.fromRotation) * eased);
      t->SetLocalRotation(q);
      break;
    }
    case Property::Value:
      if (state.apply) state.apply(state.fromValue + (state.toValue - state.fromValue) * eased);
      break;
  }
}

void TweenManager::Advance(TweenUpdate mode, float scaledDelta, float unscaledDelta) {
  const std::uint64_t frame = runtime.FrameCount();
  const std::uint64_t step = runtime.PhysicsStepCount();
  // In the order the tweens were started, not the order of their slots: which slot a tween
  // gets depends on every tween before it since the runtime began (an earlier scene's too),
  // and completion callbacks run in this order, so a play must not depend on it. Tweens
  // started during the pass are not in the list (they wait for the next step or frame anyway).
  advanceOrder.clear();
  for (std::uint32_t slot = 0; slot < slots.size(); ++slot)
    if (slots[slot].alive) advanceOrder.push_back(slot);
  std::sort(advanceOrder.begin(), advanceOrder.end(),
            [this](std::uint32_t a, std::uint32_t b) { return slots[a].sequence < slots[b].sequence; });
  for (std::size_t index = 0; index < advanceOrder.size(); ++index) {
    const std::uint32_t slot = advanceOrder[index];
    State* state = &slots[slot];  // completion callbacks may start tweens, which can grow the slot vector
    if (!state->alive) continue;
    // Tested before the mode, so whichever pass comes first cleans up a killed or orphaned tween.
    if (state->killed || (state->hasTarget && state->target.expired())) {
      Release(slot);
      continue;
    }
    if (state->mode != mode) continue;
    // A frame tween started in frame 10 first moves in frame 11, whether it was started before or
    // after this pass in frame 10.
    if (mode == TweenUpdate::Frame ? state->bornFrame >= frame : state->bornStep >= step) continue;

    float delta = state->unscaled ? unscaledDelta : scaledDelta;
    if (state->delay > 0.0f) {
      state->delay -= delta;
      if (state->delay > COMPLETION_EPSILON) continue;
      // Time left over from the delay counts towards the tween. With a delay of 0.05 and steps of
      // 0.02, the third step leaves -0.01, so 0.01 goes into elapsed.
      delta = -state->delay;
      state->delay = 0.0f;
    }
    state->elapsed += delta;
    // Testing for a duration of zero or less first also keeps the division below from dividing by
    // zero. Such a tween ends in its first eligible pass once any delay is over.
    bool done = state->duration <= 0.0f || state->elapsed + COMPLETION_EPSILON >= state->duration;
    // The lower bound matters too: a delay that ends within the epsilon can leave a tiny negative
    // delta.
    float t = done ? 1.0f : std::clamp(state->elapsed / state->duration, 0.0f, 1.0f);
    // The last write uses exactly 1 rather than the curve's result, which rounding could leave
    // slightly off.
    Write(*state, done ? 1.0f : Evaluate(state->ease, t));
    state = &slots[slot];  // Write may run user code (Value tweens) that starts tweens
    if (!done) continue;
    // The callback is moved out first because Release clears it. Releasing before the call means
    // the tween's handle is already inactive inside the callback, and a tween started there may
    // take over this slot.
    std::function<void()> complete = std::move(state->onComplete);
    Release(slot);
    if (complete) complete();
  }
}

// ---- handle ----

TweenHandle& TweenHandle::SetEase(Ease ease) {
  if (auto* s = manager ? manager->Find(id) : nullptr) s->ease = ease;
  return *this;
}
TweenHandle& TweenHandle::SetUpdate(TweenUpdate mode) {
  if (auto* s = manager ? manager->Find(id) : nullptr) s->mode = mode;
  return *this;
}
TweenHandle& TweenHandle::SetUnscaled(bool unscaled) {
  if (auto* s = manager ? manager->Find(id) : nullptr) s->unscaled = unscaled;
  return *this;
}
// The delay counts down before elapsed grows, so setting it on a tween under way holds that tween
// at its present progress.
TweenHandle& TweenHandle::SetDelay(float seconds) {
  if (auto* s = manager ? manager->Find(id) : nullptr) s->delay = seconds;
  return *this;
}
TweenHandle& TweenHandle::OnComplete(std::function<void()> callback) {
  if (auto* s = manager ? manager->Find(id) : nullptr) s->onComplete = std::move(callback);
  return *this;
}
bool TweenHandle::IsActive() const { return manager && manager->Find(id) != nullptr; }
void TweenHandle::Kill() {
  if (manager) manager->Kill(id);
}

// ---- free functions ----

namespace Tweens {
namespace {
// Needs a current runtime, as do all the functions below except Count.
TweenManager& Manager() { return Runtime::Current().Service<TweenManager>(); }
}  // namespace

TweenHandle Move(Transform& t, glm::vec3 to, float d) { return Manager().StartTransform(t, TweenManager::Property::WorldPosition, to, d); }
TweenHandle MoveX(Transform& t, float to, float d) { return Manager().StartTransform(t, TweenManager::Property::WorldX, glm::vec3(to, 0, 0), d); }
TweenHandle MoveY(Transform& t, float to, float d) { return Manager().StartTransform(t, TweenManager::Property::WorldY, glm::vec3(0, to, 0), d); }
TweenHandle MoveZ(Transform& t, float to, float d) { return Manager().StartTransform(t, TweenManager::Property::WorldZ, glm::vec3(0, 0, to), d); }
TweenHandle MoveLocal(Transform& t, glm::vec3 to, float d) { return Manager().StartTransform(t, TweenManager::Property::LocalPosition, to, d); }
TweenHandle Scale(Transform& t, glm::vec3 to, float d) { return Manager().StartTransform(t, TweenManager::Property::LocalScale, to, d); }
TweenHandle LocalRotate(Transform& t, glm::quat to, float d) { return Manager().StartRotation(t, to, d); }
TweenHandle Value(float from, float to, float d, std::function<void(float)> apply, std::weak_ptr<LifeToken> owner) {
  return Manager().StartValue(from, to, d, std::move(apply), std::move(owner));
}
void KillAll() { Manager().KillAll(); }
// Checks for the runtime and the service first, so with either absent the answer is 0 and
// Manager() is not called.
std::size_t Count() { return Runtime::HasCurrent() && Runtime::Current().HasService<TweenManager>() ? Manager().Count() : 0; }
}  // namespace Tweens

}  // namespace Engine
