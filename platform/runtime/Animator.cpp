/*
 * Plays one state at a time and moves between states when parameters or playback time allow it.
 * The playing state is an index into the states vector plus a normalized time, and Enter is where
 * a new state is set, whether by Play, a transition or the first AddState. Setting a bool or
 * trigger checks the transitions at once; Update feeds frame time to Advance, which moves the
 * time, poses the object, fires crossed events and then checks the transitions too. Handlers and
 * samplers may call back into the animator, which the flags and early returns here allow for.
 */
#include "platform/runtime/Animator.h"

#include <cassert>

#include <algorithm>
#include <cmath>

#include "platform/runtime/Runtime.h"

namespace Engine {

namespace {
// AddState raises shorter lengths to this, because Advance divides by the length.
constexpr float MIN_LENGTH = 1e-4f;
// A handler that flips parameters back and forth must not spin the animator forever.
constexpr int MAX_TRANSITIONS_PER_CHECK = 8;
// CurrentStateName returns a reference, so it needs a string that outlives the call when no state
// is playing.
const std::string EMPTY_NAME;
}  // namespace

// Bytes are read as unsigned so that UTF-8 bytes above 127 are not sign-extended. The id may well
// be negative as an int. Mapping 0 to 1 keeps 0 free to mean no name, as in a default
// AnimatorStateInfo.
int Animator::StringToHash(std::string_view name) {
  std::uint32_t hash = 2166136261u;
  for (unsigned char c : name) {
    hash ^= c;
    hash *= 16777619u;
  }
  if (hash == 0) hash = 1;
  return static_cast<int>(hash);
}

AnimatorCondition AnimatorCondition::Trigger(std::string_view name) {
  return {Kind::Trigger, Animator::StringToHash(name)};
}
AnimatorCondition AnimatorCondition::IfTrue(std::string_view name) {
  return {Kind::IfTrue, Animator::StringToHash(name)};
}
AnimatorCondition AnimatorCondition::IfFalse(std::string_view name) {
  return {Kind::IfFalse, Animator::StringToHash(name)};
}

bool AnimatorStateInfo::IsName(std::string_view name) const { return nameHash == Animator::StringToHash(name); }

AnimatorState& Animator::AddState(std::string_view name, float lengthSeconds, bool loop) {
  // The handler being called lives in the states vector; growing it would move the handler.
  assert(!firingEvents && "states are added while building, not from an animation event");
  AnimatorState state;
  state.name = std::string(name);
  state.nameHash = StringToHash(name);
  state.length = std::max(lengthSeconds, MIN_LENGTH);
  state.loop = loop;
  states.push_back(std::move(state));
  // The first state is entered right here, after the push because Enter reads the vector. Its
  // sampler is not assigned yet, so no pose is applied; Awake makes up for that.
  if (current < 0) Enter(0, 0.0f);
  return states.back();
}

// With duplicate names the first state added wins, and later ones cannot be reached by name.
int Animator::IndexOf(int nameHash) const {
  for (std::size_t i = 0; i < states.size(); ++i) {
    if (states[i].nameHash == nameHash) return static_cast<int>(i);
  }
  return -1;
}

AnimatorState* Animator::FindState(int nameHash) {
  int index = IndexOf(nameHash);
  return index < 0 ? nullptr : &states[static_cast<std::size_t>(index)];
}

// An unknown state name is ignored and the handler dropped, so the state has to be added first.
// Events may be added in any order.
void Animator::AddEvent(std::string_view stateName, float normalizedTime, std::function<void()> handler) {
  if (AnimatorState* state = FindState(stateName)) state->events.push_back({normalizedTime, std::move(handler)});
}

void Animator::AddTransition(std::string_view from, std::string_view to, std::vector<AnimatorCondition> conditions,
                             bool hasExitTime, float exitTime) {
  AnimatorTransition transition;
  transition.fromHash = StringToHash(from);
  transition.toHash = StringToHash(to);
  transition.conditions = std::move(conditions);
  transition.hasExitTime = hasExitTime;
  transition.exitTime = exitTime;
  // Insertion order is priority: the first transition that holds is taken.
  transitions.push_back(std::move(transition));
  // The new transition can fire immediately. An IfFalse condition on a bool that was never set
  // already holds, so it leaves the source state during setup if that state is playing.
  TryTransitions();
}

void Animator::AddAnyStateTransition(std::string_view to, std::vector<AnimatorCondition> conditions) {
  AnimatorTransition transition;
  transition.anyState = true;
  transition.toHash = StringToHash(to);
  transition.conditions = std::move(conditions);
  transitions.push_back(std::move(transition));
  TryTransitions();
}

void Animator::SetBool(int parameterHash, bool value) {
  // Stored before the check, so a sampler that calls this during a switch still has its value
  // seen: the nested check returns at once, and the running loop reads the value on its next step.
  bools[parameterHash] = value;
  TryTransitions();
}

bool Animator::GetBool(int parameterHash) const {
  auto it = bools.find(parameterHash);
  return it != bools.end() && it->second;
}

void Animator::SetTrigger(int parameterHash) {
  triggers[parameterHash] = true;
  TryTransitions();
}

// No check is needed here, since no condition kind waits for a trigger to be unset.
void Animator::ResetTrigger(int parameterHash) { triggers[parameterHash] = false; }

bool Animator::IsTriggerSet(int parameterHash) const {
  auto it = triggers.find(parameterHash);
  return it != triggers.end() && it->second;
}

// Restarts the state even if it is already playing, and ignores an unknown name. Triggers stay set
// and transitions are not checked until the next Advance or parameter change.
void Animator::Play(std::string_view stateName, int /*layer*/, float normalizedTime) {
  int index = IndexOf(StringToHash(stateName));
  if (index >= 0) Enter(index, normalizedTime);
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int /*layer*/) const {
  AnimatorStateInfo info;
  if (current < 0) return info;
  const AnimatorState& state = states[static_cast<std::size_t>(current)];
  info.nameHash = state.nameHash;
  info.normalizedTime = static_cast<float>(normalized);
  info.length = state.length;
  info.loop = state.loop;
  return info;
}

const std::string& Animator::CurrentStateName() const {
  return current < 0 ? EMPTY_NAME : states[static_cast<std::size_t>(current)].name;
}

// Poses the object at once, so the new state shows without waiting for an Advance. Sample comes
// last because it reads the fields set above and its callback may call back into the animator.
void Animator::Enter(int stateIndex, float normalizedTime) {
  current = stateIndex;
  normalized = normalizedTime;
  freshEntry = true;
  Sample();
}

// Needs a playing state; TryTransitions makes sure of that.
bool Animator::ConditionsHold(const AnimatorTransition& transition) const {
  if (transition.anyState) {
    // Without this, a bool that stays true would restart the target on every check.
    if (states[static_cast<std::size_t>(current)].nameHash == transition.toHash) return false;
  } else if (states[static_cast<std::size_t>(current)].nameHash != transition.fromHash) {
    return false;
  }
  // Exit time counts whole playback, not the position in a cycle: 1.5 on a looping state of 0.5
  // seconds at speed 1 is reached after 0.75 seconds.
  if (transition.hasExitTime && normalized < transition.exitTime) return false;
  // A transition with neither conditions nor exit time would fire at once, every time.
  if (transition.conditions.empty() && !transition.hasExitTime) return false;
  for (const AnimatorCondition& condition : transition.conditions) {
    switch (condition.kind) {
      case AnimatorCondition::Kind::Trigger:
        if (!IsTriggerSet(condition.parameterHash)) return false;
        break;
      case AnimatorCondition::Kind::IfTrue:
        if (!GetBool(condition.parameterHash)) return false;
        break;
      case AnimatorCondition::Kind::IfFalse:
        if (GetBool(condition.parameterHash)) return false;
        break;
    }
  }
  return true;
}

// Follows chains in one call: if a trigger leads to a state whose own exit condition already
// holds, both steps are taken. The state passed through is posed at 0, but its events do not fire,
// as only Advance fires them.
bool Animator::TryTransitions() {
  if (current < 0 || checkingTransitions) return false;
  checkingTransitions = true;
  bool changed = false;
  for (int step = 0; step < MAX_TRANSITIONS_PER_CHECK; ++step) {
    const AnimatorTransition* taken = nullptr;
    for (const AnimatorTransition& transition : transitions) {
      if (ConditionsHold(transition)) {
        taken = &transition;
        break;
      }
    }
    if (!taken) break;
    int target = IndexOf(taken->toHash);
    // An unknown target ends the check before the triggers are cleared, so they stay set.
    if (target < 0) break;
    // Triggers are consumed before Enter, so one that the new state's sampler sets again is kept.
    for (const AnimatorCondition& condition : taken->conditions) {
      if (condition.kind == AnimatorCondition::Kind::Trigger) triggers[condition.parameterHash] = false;
    }
    Enter(target, 0.0f);
    changed = true;
  }
  checkingTransitions = false;
  return changed;
}

void Animator::Sample() {
  if (current < 0) return;
  const AnimatorState& state = states[static_cast<std::size_t>(current)];
  if (!state.sample) return;
  // At 2.25 a looping state samples 0.25 and a non-looping one 1. At exactly 2.0 the looping state
  // samples 1, while a fresh entry at 0 still samples 0.
  double cycle = state.loop ? normalized - std::floor(normalized) : std::clamp(normalized, 0.0, 1.0);
  // A looping state that just completed a cycle shows the cycle's end pose, not its start.
  if (state.loop && cycle == 0.0 && normalized > 0.0) cycle = 1.0;
  // Calls a copy, because the sampler may add states, and growing the vector would move the
  // original while it runs.
  std::function<void(float)> sample = state.sample;
  sample(static_cast<float>(cycle));
}

void Animator::Advance(double seconds) {
  if (current < 0 || seconds < 0.0) return;
  const int playing = current;
  const AnimatorState& state = states[static_cast<std::size_t>(playing)];
  const double before = normalized;
  // Both speed factors apply: 0.1 seconds on a state of length 0.5 at speed 1 adds 0.2.
  const double after = before + seconds * speed * state.speed / state.length;
  const bool inclusive = freshEntry;
  // Cleared before any callback runs, so that an Enter made by a sampler or handler can set it
  // again for the next advance.
  freshEntry = false;
  normalized = after;

  // Events fire in playback order: cycle by cycle, each cycle's events sorted by time. The
  // order is kept in a reused index list so a playing animator allocates nothing per frame.
  const bool loop = state.loop;
  Sample();
  if (!state.events.empty()) {
    eventOrder.clear();
    for (std::size_t i = 0; i < state.events.size(); ++i) eventOrder.push_back(i);
    // A stable insertion sort: a state has a handful of events, and std::stable_sort would
    // take a temporary buffer from the heap on every advance.
    for (std::size_t i = 1; i < eventOrder.size(); ++i) {
      const std::size_t moving = eventOrder[i];
      std::size_t j = i;
      while (j > 0 && state.events[moving].normalizedTime < state.events[eventOrder[j - 1]].normalizedTime) {
        eventOrder[j] = eventOrder[j - 1];
        --j;
      }
      eventOrder[j] = moving;
    }
    // A looping state going from 0.9 to 2.1 visits cycles 0 to 2, so an event at 0 fires for 1.0
    // and 2.0. A non-looping state uses cycle 0 alone, so its events do not repeat as the time
    // climbs past 1.
    const long firstCycle = loop ? static_cast<long>(std::floor(before)) : 0;
    const long lastCycle = loop ? static_cast<long>(std::floor(after)) : 0;
    for (long cycle = firstCycle; cycle <= lastCycle; ++cycle) {
      for (std::size_t index : eventOrder) {
        const AnimatorEvent& event = state.events[index];
        const double at = static_cast<double>(cycle) + event.normalizedTime;
        // The start is excluded after the first advance because the previous one already covered
        // it as its end.
        const bool crossed = (inclusive ? at >= before : at > before) && at <= after;
        if (!crossed || !event.handler) continue;
        firingEvents = true;
        event.handler();
        firingEvents = false;
        // After a state change the remaining events belong to a state no longer playing, and
        // normalized already describes the new one.
        if (current != playing) return;
      }
    }
  }
  // Exit times depend on this check, since passing time changes no parameter. The new state starts
  // at 0; time beyond the exit point is not carried over.
  TryTransitions();
}

void Animator::Awake() {
  if (current >= 0) Sample();
}

void Animator::Update() {
  Runtime& runtime = Runtime::Current();
  Advance(updateMode == UpdateMode::UnscaledTime ? runtime.UnscaledDeltaTime() : runtime.DeltaTime());
}

}  // namespace Engine
