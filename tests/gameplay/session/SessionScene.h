#pragma once
// A small game scene for the session tests, built from the real components: the session
// controller, the level controller and ring templates, the ball, the interface controller
// with its panels, the level timer, the camera and background, the template ad dispatcher
// (with a recording network handler, the layer's extension point) and, when asked for, the
// app layer's controller. It registers as "Game", so the replay path reloads it for real.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "economy/MyGameControllerScript.h"
#include "gameplay/CameraFollow.h"
#include "gameplay/GameController.h"
#include "gameplay/GradientBackground.h"
#include "gameplay/Level.h"
#include "gameplay/LevelController.h"
#include "gameplay/LevelDatabase.h"
#include "gameplay/PlayerController.h"
#include "gameplay/ProjectData.h"
#include "gameplay/RingTemplate.h"
#include "gameplay/TimerController.h"
#include "gameplay/UIController.h"
#include "services/AdsData.h"
#include "services/AdsManager.h"
#include "services/AdvertisingHandler.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiFactory.h"

namespace SessionTest {

// A network handler that counts what the template dispatcher asked of it; its interstitial
// and video always report loaded, so every show the dispatcher lets through is counted.
class CountingHandler : public Corvane::AdvertisingHandler {
 public:
  CountingHandler() : AdvertisingHandler(Corvane::AdvertisingModules::AdMob) {}
  int requestInterstitial = 0, showInterstitial = 0, requestVideo = 0, showBanner = 0, destroyBanner = 0;
  void Init(std::shared_ptr<Corvane::AdsData> settings) override { adsSettings = std::move(settings); }
  void ShowBanner() override { ++showBanner; }
  void HideBanner() override {}
  void DestroyBanner() override { ++destroyBanner; }
  void RequestInterstitial() override { ++requestInterstitial; }
  void ShowInterstitial() override { ++showInterstitial; }
  bool IsInterstitialLoaded() override { return interstitialLoaded; }
  void RequestRewardedVideo() override { ++requestVideo; }
  void ShowRewardedVideo(RewardedVideoCallback callback) override { callback(true); }
  bool IsRewardedVideoLoaded() override { return false; }
  bool interstitialLoaded = true;
};

// Rings of a level as the ball meets them, top first: one character per segment, '0' normal,
// '1' obstacle (the database stores them bottom first).
inline Level MakeLevel(const std::vector<std::string>& ringsFromTop) {
  Level level;
  level.levelPlatformTypeID = 0;
  for (auto it = ringsFromTop.rbegin(); it != ringsFromTop.rend(); ++it) {
    std::vector<std::uint8_t> bytes;
    for (char c : *it) bytes.push_back(c == '1' ? SEGMENT_OBSTACLE : SEGMENT_NORMAL);
    level.levelPlatformsData.emplace_back(std::move(bytes));
  }
  return level;
}

// `count` rings of 12 segments with no obstacle.
inline Level ClearLevel(int count) { return MakeLevel(std::vector<std::string>(count, "000000000000")); }

struct SessionWorld {
  // ---- shared assets (outlive every load of the scene) ----
  std::shared_ptr<LevelDatabase> database = std::make_shared<LevelDatabase>();
  std::shared_ptr<ProjectData> projectData = std::make_shared<ProjectData>();
  std::shared_ptr<Corvane::AdsData> adsSettings = std::make_shared<Corvane::AdsData>();
  std::shared_ptr<AudioSettings> audioSettings = std::make_shared<AudioSettings>();
  std::shared_ptr<Engine::Material> defaultMaterial = std::make_shared<Engine::Material>("Ring", glm::vec4(1.0f));
  std::shared_ptr<Engine::Material> obstacleMaterial =
      std::make_shared<Engine::Material>("Obstacle", glm::vec4(0.1f, 0.1f, 0.1f, 1.0f));
  std::shared_ptr<CountingHandler> handler = std::make_shared<CountingHandler>();
  bool withApp = false;
  int loads = 0;  // scene builds so far

  // ---- the objects of the current load ----
  GameController* session = nullptr;
  LevelController* levelController = nullptr;
  PlayerController* ball = nullptr;
  UIController* ui = nullptr;
  TimerController* timer = nullptr;
  MyGameControllerScript* app = nullptr;
  Engine::Camera* camera = nullptr;
  GradientBackground* background = nullptr;
  Engine::UI::Text *currentLevelText = nullptr, *nextLevelText = nullptr, *scoreText = nullptr;
  Engine::UI::Text *resultScoreText = nullptr, *bestScoreText = nullptr, *levelText = nullptr;
  Engine::UI::Text *reviveTimer = nullptr, *timerText = nullptr;
  Engine::GameObject *gameOverPanel = nullptr, *defaultGameOverPanel = nullptr, *reviveGameOverPanel = nullptr;
  Engine::GameObject *winPanel = nullptr, *gameUIPanel = nullptr, *afterPlayPanel = nullptr;
  Engine::GameObject *skipReviveButton = nullptr, *tapToPlay = nullptr;

  // Levels: a template of 12 segments and two presets (the first distinct, for colour checks).
  void SetLevels(std::vector<Level> levels) {
    database->levels = std::move(levels);
    RingTemplateShape shape;
    database->levelPlatformTypes = {
        LevelPlatformType{"Test 12", shape.segments, MakeRingPrefab(shape, defaultMaterial)}};
    auto preset = std::make_shared<LevelColorPreset>();
    preset->startColor = {1.0f, 0.7f, 0.3f, 1.0f};
    preset->endColor = {1.0f, 0.4f, 0.4f, 1.0f};
    preset->cameraStartColor = {0.17f, 0.06f, 0.33f, 1.0f};
    preset->cameraEndColor = {0.46f, 0.59f, 0.87f, 1.0f};
    database->levelColorPresets = {preset};
    database->Init();
  }

  void Register(Engine::Runtime& runtime) {
    runtime.RegisterScene("Game", [this](Engine::Scene&) { Build(); });
  }

  void Build() {
    ++loads;
    using namespace Engine;
    GameObject* cameraObject = GameObject::Create("Main Camera");
    cameraObject->SetTag(Camera::MAIN_CAMERA_TAG);
    cameraObject->transform().SetPosition({0.0f, 12.0f, 9.0f});
    camera = cameraObject->AddComponent<Camera>();
    auto* follow = cameraObject->AddComponent<CameraFollow>();
    background = GameObject::Create("Background")->AddComponent<GradientBackground>();

    auto* ads = GameObject::Create("AdsManager")->AddComponent<Corvane::AdsManager>();
    ads->settings = adsSettings;
    ads->advertisingModules = {handler};

    // The tower.
    GameObject* levelObject = GameObject::Create("Level");
    levelController = levelObject->AddComponent<LevelController>();
    levelController->projectData = projectData;
    levelController->platformsContainer = GameObject::Create("Platforms");
    levelController->pillarTransform = GameObject::Create("Pillar");

    // The interface.
    auto* canvas = UI::CreateCanvas("Canvas");
    Transform* root = &canvas->transform();
    auto panel = [&](const char* name, Transform* parent) {
      return &UI::CreateImage(parent, name, glm::vec4(0, 0, 0, 0.5f))->gameObject();
    };
    auto label = [&](const char* name, Transform* parent) {
      return UI::CreateText(parent, name, "", 40, glm::vec4(1.0f));
    };
    gameUIPanel = panel("GameUI", root);
    currentLevelText = label("CurrentLevel", &gameUIPanel->transform());
    nextLevelText = label("NextLevel", &gameUIPanel->transform());
    scoreText = label("Score", &gameUIPanel->transform());
    auto* progress = UI::CreateImage(&gameUIPanel->transform(), "Progress", glm::vec4(1.0f));
    tapToPlay = panel("TapToPlay", &gameUIPanel->transform());
    afterPlayPanel = panel("AfterPlay", root);
    gameOverPanel = panel("GameOver", root);
    defaultGameOverPanel = panel("DefaultGameOver", &gameOverPanel->transform());
    resultScoreText = label("ResultScore", &defaultGameOverPanel->transform());
    bestScoreText = label("BestScore", &defaultGameOverPanel->transform());
    reviveGameOverPanel = panel("ReviveGameOver", &gameOverPanel->transform());
    reviveTimer = label("ReviveTimer", &reviveGameOverPanel->transform());
    skipReviveButton = panel("SkipRevive", &reviveGameOverPanel->transform());
    winPanel = panel("Win", root);
    levelText = label("WinLevel", &winPanel->transform());
    gameOverPanel->SetActive(false);
    winPanel->SetActive(false);
    skipReviveButton->SetActive(false);

    GameObject* uiObject = GameObject::Create("UIController");
    ui = uiObject->AddComponent<UIController>();
    ui->currentLevelText = currentLevelText;
    ui->nextLevelText = nextLevelText;
    ui->levelProgressImage = progress;
    ui->scoreText = scoreText;
    ui->tapToPlayObject = tapToPlay;
    ui->gameOverPanel = gameOverPanel;
    ui->defaultGameOverPanel = defaultGameOverPanel;
    ui->reviveGameOverPanel = reviveGameOverPanel;
    ui->resultScoreText = resultScoreText;
    ui->bestScoreText = bestScoreText;
    ui->winPanel = winPanel;
    ui->gameUIPanel = gameUIPanel;
    ui->AfterPlayUIPanel = afterPlayPanel;
    ui->levelText = levelText;
    ui->reviveTimer = reviveTimer;
    ui->skipReviveButton = skipReviveButton;

    // The ball, after the interface: a scene is torn down root by root, each freed before the
    // next is disabled, so a listener on a root created after the ball would unsubscribe from
    // an event already freed.
    GameObject* ballObject = GameObject::Create("Player");
    ballObject->transform().SetPosition(TowerGeometry::BallHorizontalPosition());
    GameObject* body = GameObject::Create("Body");
    body->SetTag("PlayerBody");
    body->transform().SetParent(&ballObject->transform(), false);
    ball = ballObject->AddComponent<PlayerController>();
    ball->playerTransform = ballObject;
    ball->projectData = projectData;
    ball->audioSettings = audioSettings;
    ball->levelController = levelController;
    follow->target = &ballObject->transform();
    ui->playerController = ball;

    timer = GameObject::Create("Timer")->AddComponent<TimerController>();
    timer->TimerText = timerText = label("TimerText", root);
    timer->TimerRingFill = UI::CreateImage(root, "TimerRing", glm::vec4(1.0f));

    app = nullptr;
    if (withApp) app = GameObject::Create("MyGameController")->AddComponent<MyGameControllerScript>();

    session = GameObject::Create("GameController")->AddComponent<GameController>();
    session->playerController = ball;
    session->levelController = levelController;
    session->cameraFollow = follow;
    session->gradientBackground = background;
    session->uiController = ui;
    session->projectData = projectData;
    session->audioSettings = audioSettings;
    session->adsSettings = adsSettings;
    session->levelDatabase = database;
    session->defaultPlatformMaterial = defaultMaterial;
    session->obstaclePlatformMaterial = obstacleMaterial;
  }
};

}  // namespace SessionTest
