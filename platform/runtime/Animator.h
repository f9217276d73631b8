#pragma once
// A small state-machine animator: states with a length and a loop switch, transitions taken on
// named triggers, on boolean parameters or when a state has played to its exit time, events
// fired when playback crosses a normalized time, and a sampling callback per state that poses
// whatever the state animates (a position, an alpha).
//
// Only layer 0 exists; the layer arguments are accepted so callers can say which layer they
// mean. Normalized time is 0 when a state is entered and 1 after one length of playback. A
// looping state keeps counting (1.5 is half way through the second cycle); a non-looping
// state holds its last pose and its normalized time keeps climbing past 1, so "has it finished"
// is always `normalizedTime >= 1`.
//
// Transitions are checked when a parameter changes (so a trigger set in a frame changes the
// state in that same frame: a reader in the same frame sees the new state at 0) and after every
// advance. A trigger stays set until a transition consumes it or ResetTrigger clears it.
//
// The animator advances in its Update on game time (time scale 0 stops it) or, with
// UpdateMode::UnscaledTime, on real frame time.
//
//   auto* animator = object->AddComponent<Engine::Animator>();
//   animator->AddState("Idle", 1.0f, true);
//   animator->AddState("Bounce", 0.5f, true).events.push_back({0.0f, [hit] { hit->OnHit(); }});
//   animator->AddTransition("Idle", "Bounce", Engine::AnimatorCondition::IfTrue("Down"));
//   animator->SetBool(Engine::Animator::StringToHash("Down"), true);

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/runtime/Component.h"

namespace Engine {

struct AnimatorEvent {
  float normalizedTime = 0.0f;  // within one cycle, 0..1
  std::function<void()> handler;
};

struct AnimatorState {
  std::string name;
  int nameHash = 0;
  float length = 1.0f;  // seconds for one cycle (at speed 1)
  bool loop = false;
  float speed = 1.0f;
  std::vector<AnimatorEvent> events;
  // Called after every advance with the clamped (non-looping) or wrapped (looping) cycle
  // position in 0..1; poses the animated object.
  std::function<void(float cycleTime)> sample;
};

// What a transition waits for. A transition with several conditions needs all of them.
struct AnimatorCondition {
  enum class Kind { Trigger, IfTrue, IfFalse };
  Kind kind = Kind::Trigger;
  int parameterHash = 0;

  static AnimatorCondition Trigger(std::string_view name);
  static AnimatorCondition IfTrue(std::string_view name);
  static AnimatorCondition IfFalse(std::string_view name);
};

struct AnimatorTransition {
  int fromHash = 0;  // 0 with anyState: from every state but the target
  bool anyState = false;
  int toHash = 0;
  std::vector<AnimatorCondition> conditions;
  // When set, the transition also needs the source state to have reached this normalized time
  // (a transition with no conditions and an exit time leaves when the state has played out).
  bool hasExitTime = false;
  float exitTime = 1.0f;
};

// Layer-0 playback state as callers read it.
struct AnimatorStateInfo {
  int nameHash = 0;
  float normalizedTime = 0.0f;
  float length = 0.0f;
  bool loop = false;
  bool IsName(std::string_view name) const;
};

class Animator : public Component {
 public:
  enum class UpdateMode { Normal, UnscaledTime };

  // Stable 32-bit id of a state or parameter name (FNV-1a); 0 is never returned.
  static int StringToHash(std::string_view name);

  // ---- authoring ----
  // Adds a state (the first one added is the default state entered on wake). Returns it for
  // adding events and a sampler; the reference stays valid until the next AddState.
  AnimatorState& AddState(std::string_view name, float lengthSeconds, bool loop);
  AnimatorState* FindState(int nameHash);
  AnimatorState* FindState(std::string_view name) { return FindState(StringToHash(name)); }
  void AddEvent(std::string_view stateName, float normalizedTime, std::function<void()> handler);
  void AddTransition(std::string_view from, std::string_view to, std::vector<AnimatorCondition> conditions,
                     bool hasExitTime = false, float exitTime = 1.0f);
  void AddTransition(std::string_view from, std::string_view to, AnimatorCondition condition) {
    AddTransition(from, to, std::vector<AnimatorCondition>{condition});
  }
  // A transition from whichever state is playing (except the target itself).
  void AddAnyStateTransition(std::string_view to, std::vector<AnimatorCondition> conditions);

  // ---- parameters ----
  void SetBool(int parameterHash, bool value);
  void SetBool(std::string_view name, bool value) { SetBool(StringToHash(name), value); }
  bool GetBool(int parameterHash) const;
  bool GetBool(std::string_view name) const { return GetBool(StringToHash(name)); }
  void SetTrigger(int parameterHash);
  void SetTrigger(std::string_view name) { SetTrigger(StringToHash(name)); }
  void ResetTrigger(int parameterHash);
  void ResetTrigger(std::string_view name) { ResetTrigger(StringToHash(name)); }
  bool IsTriggerSet(int parameterHash) const;

  // ---- playback ----
  // Jumps to a state at a normalized time (events before that time do not fire).
  void Play(std::string_view stateName, int layer = 0, float normalizedTime = 0.0f);
  AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer = 0) const;
  float NormalizedTime(int layer = 0) const { return GetCurrentAnimatorStateInfo(layer).normalizedTime; }
  const std::string& CurrentStateName() const;

  // Advances playback by `seconds` of animation time (times speed), firing the events crossed
  // and taking transitions. Update calls it with the frame's delta; tests may call it directly.
  void Advance(double seconds);

  float speed = 1.0f;
  UpdateMode updateMode = UpdateMode::Normal;

  void Awake() override;
  void Update() override;

 private:
  void Enter(int stateIndex, float normalizedTime);
  bool TryTransitions();
  bool ConditionsHold(const AnimatorTransition& transition) const;
  void Sample();
  int IndexOf(int nameHash) const;

  std::vector<AnimatorState> states;
  std::vector<AnimatorTransition> transitions;
  std::unordered_map<int, bool> bools;
  std::unordered_map<int, bool> triggers;
  int current = -1;
  double normalized = 0.0;
  bool freshEntry = true;            // the next advance fires events at the entry time too
  bool firingEvents = false;         // inside an event handler: states must not be added
  std::vector<std::size_t> eventOrder;  // scratch: the playing state's events by time (reused)
  bool checkingTransitions = false;  // a state's sampler may set parameters while we switch
};

}  // namespace Engine
