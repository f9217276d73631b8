#pragma once
// The session of one play of one level in the game scene.
//
// Level start (first frame): read the stored level, build the tower from a ring pool through
// the level controller, place the ball, fill the interface, tell the app layer the level
// number, colour camera and background, start the template ad requests. During play the ball
// adds to Score. A play ends with GameOver (obstacle or time out: best score stored, a revive
// maybe offered) or WinGame (last ring: score and next level stored, the app layer's win flow
// follows). Every new play is a fresh load of the game scene, so per-play state starts anew.
//
// Preferences (integers): "lastLevel" (the level index to play), "playerScore" (the score
// carried into the next play: the score after a win, 0 after a loss), "playerBestScore".
//
// A play that has ended (game over or win) ignores further GameOver and WinGame calls until a
// granted revive reopens it: a late obstacle or time-out after the result would otherwise
// start a second result routine over the first.

#include <limits>
#include <memory>

#include "platform/runtime/Component.h"
#include "platform/runtime/Routine.h"

namespace Engine {
class Material;
class ParticleSystem;
}  // namespace Engine

namespace Corvane {
class AdsData;
class PoolSimple;
}  // namespace Corvane

class PlayerController;
class LevelController;
class CameraFollow;
class GradientBackground;
class UIController;
struct ProjectData;
class AudioSettings;
class LevelDatabase;
struct Level;

class GameController : public Engine::Component {
 public:
  static constexpr int PLATFORMS_ON_START = 20;
  static constexpr const char* CURRENT_SCORE_PREFS_NAME = "playerScore";
  static constexpr const char* BEST_SCORE_PREFS_NAME = "playerBestScore";
  static constexpr const char* LAST_LEVEL_PREFS_NAME = "lastLevel";
  static constexpr float RESULT_PANEL_DELAY = 1.5f;  // game seconds from the end of play to its panel

  // The controller of the current game scene (null when none is loaded).
  static inline GameController* instance = nullptr;
  // Real time since app start at which the template interstitial was last shown.
  static inline float lastAddsTime = std::numeric_limits<float>::lowest();
  // The decision of the last GameOver: a revive is offered.
  static inline bool showRevive = false;

  // ---- authored references ----
  PlayerController* playerController = nullptr;
  LevelController* levelController = nullptr;
  CameraFollow* cameraFollow = nullptr;
  GradientBackground* gradientBackground = nullptr;
  UIController* uiController = nullptr;
  std::shared_ptr<ProjectData> projectData;
  std::shared_ptr<AudioSettings> audioSettings;
  std::shared_ptr<Corvane::AdsData> adsSettings;
  std::shared_ptr<LevelDatabase> levelDatabase;
  std::shared_ptr<Engine::Material> defaultPlatformMaterial;
  std::shared_ptr<Engine::Material> obstaclePlatformMaterial;
  Engine::ParticleSystem* winParticle = nullptr;

  GameController();
  ~GameController() override;

  // ---- static accessors on the current instance (neutral values without one) ----
  static int Score();
  static void SetScore(int value);
  // Adds rings broken to the score; it stops at the largest number it can hold (the stored
  // score carries across wins, so a long run must not wrap round to a negative one).
  static void AddScore(int points);
  static int BestScore();
  // True once this play has ended above the best score stored when the scene started (a
  // revived play that ends again at the same score is still the new best).
  static bool IsNewBest();
  static int CurrentLevelIndex();
  static std::shared_ptr<Engine::Material> DefaultPlatformMaterial();
  static std::shared_ptr<Engine::Material> ObstaclePlatformMaterial();

  // ---- static operations on the current instance ----
  static void GameOver();  // the ball broke on an obstacle, or the level time ran out
  static void WinGame();   // the last ring was broken
  static void Revive();    // end of the ball's own revive: hide the game-over panel
  // The revive offer is over (its countdown ran out or was skipped, and the ordinary panel
  // took the play's life): a revive video paying out after this must not bring the ball back.
  static void CloseReviveOffer();

  // ---- bound to interface buttons ----
  void ReplayLevelButton();  // replay, or go on to the stored level (also after a win's coins)
  void ReviveAdsButton();    // ask the app layer for a rewarded video that revives
  void ReviveThePlayer();    // the revive video paid out: restore the ball, resume the timer
  void InitializeInstance() { instance = this; }

  // ---- read access for the interface and tests ----
  bool Revived() const { return revived; }
  bool PlayEnded() const { return playEnded; }
  // From a game over that offers a revive until the revive is granted or the offer closes.
  bool ReviveOfferOpen() const { return reviveOfferOpen; }
  // The level being played (null before the first frame).
  const Level* CurrentLevel() const { return currentLevel; }
  // The ring pool made at level start (null before the first frame).
  Corvane::PoolSimple* PlatformPool() const { return platformPool.get(); }

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  void GameOverLocal();
  void WinGameLocal();
  void ReviveLocal();
  Engine::Routine GameOverRoutine(bool offerRevive);
  Engine::Routine WinRoutine();

  bool revived = false;
  int score = 0;
  int bestScore = 0;
  int bestAtStart = 0;
  int currentLevelIndex = 0;
  bool playEnded = false;
  bool reviveOfferOpen = false;
  Level* currentLevel = nullptr;
  std::unique_ptr<Corvane::PoolSimple> platformPool;
};
