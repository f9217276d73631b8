#pragma once
// The ball. It rests on the head ring of the level controller's queue and bounces there through
// its animation. While the finger is down it drops through the ring beneath it again and again,
// each drop breaking that ring and scoring a point; an obstacle under the ball when a drop is
// about to start shatters it (the play is lost) unless the combo meter is full. Breaking many
// rings in one press fills the meter; a full meter smashes obstacles too and drains over
// comboActiveTime seconds. Breaking the last ring wins the level.
//
// Timing contract (what replays rely on): every drop is a tween on physics steps and the press
// routine waits on physics steps, so the outcome of a play is a function of the level, the
// random seed and the physics steps at which MouseDown and MouseUp arrive.

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "gameplay/AudioSettings.h"
#include "gameplay/ProjectData.h"
#include "platform/render/ParticleSystem.h"
#include "platform/runtime/Animator.h"
#include "platform/runtime/Component.h"
#include "platform/runtime/Event.h"
#include "platform/runtime/Physics.h"
#include "platform/runtime/Ref.h"
#include "platform/runtime/Routine.h"
#include "platform/runtime/SingleInstance.h"
#include "platform/tween/Tween.h"
#include "platform/ui/Image.h"

class LevelController;
class Platforms;

class PlayerController : public Engine::Component {
 public:
  static inline Engine::SingleInstance<PlayerController> instance;

  static constexpr float PITCH_MIN = 1.0f;
  static constexpr float PITCH_MAX = 2.0f;
  static constexpr float GROUND_TEST_RADIUS = 0.1f;
  static constexpr float DEATH_EXPLOSION_FORCE = 5.0f;
  static constexpr float DEATH_EXPLOSION_RADIUS = 10.0f;
  static constexpr float COMBO_WARNING_LEVEL = 0.3f;

  // ---- authored references (any may be null in a bare test scene) ----
  Engine::GameObject* playerTransform = nullptr;        // the ball's object (moved by drops)
  Engine::Animator* playerAnimator = nullptr;           // bounce, driven by "Down"
  Engine::GameObject* playerDestructedModel = nullptr;  // the ball in pieces, each with a Rigidbody
  Engine::ParticleSystem* playerTrailParticleSystem = nullptr;
  std::shared_ptr<ProjectData> projectData;
  std::shared_ptr<AudioSettings> audioSettings;
  LevelController* levelController = nullptr;
  Engine::GameObject* comboObject = nullptr;
  Engine::UI::Image* comboFillbarImage = nullptr;
  Engine::GameObject* comboWarningObject = nullptr;
  Engine::ParticleSystem* comboParticleSystem = nullptr;

  // ---- tuning ----
  float playerOffset = 0.45f;
  float vibrationCooldown = 0.2f;
  float rotationSpeed = 100.0f;
  int comboStartColums = 5;    // overwritten from projectData at wake
  int comboRequireColums = 10; // overwritten from projectData at wake
  float comboActiveTime = 1.0f;  // overwritten from projectData at wake

  // ---- state ----
  float comboTimePerDestruct = 0.1f;
  bool isComboEnabled = false;
  float comboTimer = 0.0f;
  bool isComboReached = false;
  int destructInARow = 0;
  int downParameterHash = 0;
  Engine::TweenHandle movementTween;
  std::vector<Engine::Rigidbody*> destructRigidbodies;
  std::vector<glm::vec3> desctructPlayerPositions;
  bool isEnabled = true;
  bool isGameStarted = false;
  bool mouseDown = false;
  float vibrationTime = -std::numeric_limits<float>::max();

  // ---- events ----
  Engine::Event<> onGameStarted;
  Engine::Event<bool> onPlayerDown;
  Engine::Event<Platforms*> onPlayerDestructPlatform;
  // Every press and release that reaches MouseDown or MouseUp from outside (the input zone, a
  // driver), with true for a press; not the releases the ball makes itself on death or a win.
  // Recorders listen here.
  Engine::Event<bool> onFingerInput;

  bool IsGameStarted() const { return isGameStarted; }

  void MouseDown();
  void MouseUp();
  void Init();
  void Revive();
  // The session ended the play while the ball still stands (the level time ran out): presses
  // break no more rings, a drop under way is called off and the ball stays on the ring it was
  // leaving, and a held finger counts as lifted. A revive reopens the play.
  void EndPlay();
  static void PlayDestructSound(float pitch);
  static void PlayBounceSound();

  // Whether the segment of `ring` right under the ball is an obstacle.
  bool CheckPlatformGround(const Platforms* ring) const;
  // The point the ground test probes for `ring`: the ball's x and z at the ring's height.
  glm::vec3 GroundProbe(const Platforms* ring) const;

  // ---- read-outs for the interface, the autoplay driver and tests ----
  bool IsDropping() const { return movementTween.IsActive(); }
  // Physics step count at which the drop under way started (meaningful while IsDropping()).
  std::uint64_t DropStartStep() const { return dropStartStep; }
  bool HasWon() const { return won; }
  bool HasDied() const { return died; }
  int Deaths() const { return deaths; }
  // Physics step count of the runtime when this ball woke: replays count steps from here.
  std::uint64_t StartStep() const { return startStep; }

  void Awake() override;
  void OnDestroy() override;
  void FixedUpdate() override;

 private:
  Engine::Routine JumpCoroutine();
  void Break(Platforms* ring);
  void Die(Platforms* ring);
  void LongVibration();
  void Release();
  void ObstacleFeedback(Platforms* ring);
  void EndCombo();
  static bool VibrationOn();

  // A press routine's continue flag lives in the routine; a win clears it through this
  // counter so every routine running at that moment stops at its next check.
  std::uint64_t winGeneration = 0;
  Engine::Ref<Engine::GameObject> playerBody;  // the skin shop may replace the body
  bool playerBodyFound = false;
  bool won = false;
  bool died = false;
  bool playOver = false;  // set by EndPlay, cleared by Revive
  int deaths = 0;
  std::uint64_t startStep = 0;
  std::uint64_t dropStartStep = 0;
};
