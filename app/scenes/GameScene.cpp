// The game scene: one play of one level. Index:
//   1. shared assets (materials, sounds), made once per run; the interface's colours, shapes
//      and icons come from the kit (app/ui/)
//   2. world: camera, light, background, tower with pillar, ball with its effects
//   3. interface for a portrait phone (1080 x 1920 reference): play HUD, result panels,
//      settings window with the four toggles
//   4. controllers, wired to everything above
//
// The session controller builds the tower from the ring pool on its first frame; everything
// here is the authored part: references, tuning, layout, colours.

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "app/SceneCatalog.h"
#include "app/scenes/FinishPlatform.h"
#include "app/scenes/LanguageSetting.h"
#include "app/scenes/GameEffects.h"
#include "app/scenes/LevelAccentTint.h"
#include "app/scenes/PlayLook.h"
#include "app/scenes/WinPanel.h"
#include "app/ui/Builders.h"
#include "app/ui/PopUp.h"
#include "app/ui/Pulse.h"
#include "app/ui/Toggle.h"
#include "gameplay/AudioController.h"
#include "gameplay/AudioSettings.h"
#include "gameplay/AudioToggleButton.h"
#include "gameplay/CameraFollow.h"
#include "gameplay/GameController.h"
#include "gameplay/GradientBackground.h"
#include "gameplay/Initialiser.h"
#include "gameplay/LevelContentLoader.h"
#include "gameplay/LevelController.h"
#include "gameplay/MouseDownZone.h"
#include "gameplay/MusicToggleButton.h"
#include "gameplay/ParticleDisabler.h"
#include "gameplay/PlayerController.h"
#include "gameplay/PlayerHitParticle.h"
#include "gameplay/RingTemplate.h"
#include "gameplay/RotateObject.h"
#include "gameplay/SettingsWindow.h"
#include "gameplay/SoundToggleButton.h"
#include "gameplay/TimerController.h"
#include "gameplay/UIController.h"
#include "gameplay/VibrationToggleButton.h"
#include "services/AdsData.h"
#include "services/AdsManager.h"
#include "services/MultilanguageText.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioDevice.h"
#include "platform/render/BackgroundImage.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/Material.h"
#include "platform/render/MeshFactory.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/runtime/Animator.h"
#include "platform/runtime/Content.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Physics.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiFactory.h"

namespace {

using Engine::GameObject;
using Engine::Transform;
namespace UI = Engine::UI;

// ---- 1. shared assets ---------------------------------------------------------------------------

constexpr float BALL_TOP_CLEARANCE = 0.055f;  // the resting ball floats this far over the ring top

AudioClipPtr LoadSound(const char* file) {
  return Engine::Audio::AudioClip::Load(Engine::Content::Path(std::string("sounds/") + file).string());
}

// The shipped sound asset. Clips decode into the open device, so it is made again when the
// device changes (a test that opens its own).
std::shared_ptr<AudioSettings> ShippedAudioSettings() {
  static std::shared_ptr<AudioSettings> settings;
  static const Engine::Audio::AudioDevice* loadedWith = nullptr;
  static bool loaded = false;
  if (loaded && loadedWith == Engine::Audio::AudioDevice::Current()) return settings;
  settings = std::make_shared<AudioSettings>();
  settings->isMusicEnabled = true;
  settings->isAudioEnabled = true;
  settings->musicAudioClips = {LoadSound("music_breeze.ogg"), LoadSound("music_sunny.ogg")};
  settings->shortVibration = 18;
  settings->longVibration = 55;
  settings->platformDestructAudioClip = LoadSound("platform_destruct.wav");
  settings->platformBounceAudioClip = LoadSound("platform_bounce.wav");
  settings->playerHitAudioClip = LoadSound("player_hit.wav");
  settings->gameOverAudioClip = LoadSound("game_over.ogg");
  settings->gameWinAudioClip = LoadSound("game_win.ogg");
  loadedWith = Engine::Audio::AudioDevice::Current();
  loaded = true;
  return settings;
}

// ---- 3. interface helpers: the kit's builders, as this scene uses them ---------------------------

using Kit::Deco;
using Kit::Group;
using Kit::Label;
using Kit::Outlined;
using Kit::Place;

// A button centred on `position` from the parent's centre.
UI::Button* MakeButton(Transform* parent, const std::string& name, const std::string& text, glm::vec4 color,
                       glm::vec2 position, glm::vec2 size, float fontSize = 64.0f) {
  return Kit::PrimaryButton(parent, name, text, color, {0.5f, 0.5f}, position, size, fontSize);
}

// A white card with a soft shadow, centred on the screen.
Transform* MakeCard(Transform* parent, const std::string& name, glm::vec2 size, float y = 0.0f) {
  return &Kit::Card(parent, name, {0.0f, y}, size)->transform();
}

// ---- 2. world -------------------------------------------------------------------------------------

std::shared_ptr<Engine::Material> Lit(const char* name, glm::vec4 color, float specular = 0.3f, float power = 28.0f) {
  auto material = std::make_shared<Engine::Material>(name, color);
  material->specularStrength = specular;
  material->specularPower = power;
  return material;
}

Engine::PrefabRef HitSplashPrefab() {
  return Engine::MakePrefab("HitParticle", [](GameObject& root) {
    auto* splash = root.AddComponent<Engine::ParticleSystem>();
    GameEffects::HitSplash(*splash);
    // Each splash returns to its pool once it has faded.
    root.AddComponent<ParticleDisabler>();
  });
}

// A sphere turned inside out: drawn with its back faces only, a slightly larger copy around
// the ball shows as a dark rim on every side, whatever the ring behind it.
std::shared_ptr<Engine::Mesh> InsideOut(std::shared_ptr<Engine::Mesh> mesh) {
  for (size_t i = 0; i + 2 < mesh->indices.size(); i += 3) std::swap(mesh->indices[i + 1], mesh->indices[i + 2]);
  mesh->MarkDirty();
  return mesh;
}

struct Ball {
  GameObject* root = nullptr;
  std::shared_ptr<Engine::Material> material;
  GameObject* body = nullptr;
  Engine::Animator* animator = nullptr;
  GameObject* destructed = nullptr;
  Engine::ParticleSystem* trail = nullptr;
  Engine::ParticleSystem* combo = nullptr;
};

Ball BuildBall(float startY) {
  Ball ball;
  const float radius = TowerGeometry::BALL_RADIUS;
  ball.root = GameObject::Create("Player");
  ball.root->transform().SetPosition(TowerGeometry::BallHorizontalPosition() + glm::vec3(0.0f, startY, 0.0f));

  auto ballMaterial = Lit("Ball", Kit::Colors().ball, 0.75f, 42.0f);
  ballMaterial->rimStrength = 0.45f;
  ball.material = ballMaterial;
  ball.body = GameObject::Create("Body");
  ball.body->SetTag("PlayerBody");
  ball.body->transform().SetParent(&ball.root->transform(), false);
  ball.body->AddComponent<Engine::MeshRenderer>(Engine::MeshFactory::Sphere(radius, 32, 20), ballMaterial);
  GameObject* rim = GameObject::Create("Rim");
  rim->transform().SetParent(&ball.body->transform(), false);
  static const auto rimMaterial =
      std::make_shared<Engine::Material>("BallRim", Kit::Colors().ballRim, Engine::ShadingModel::Unlit);
  rim->AddComponent<Engine::MeshRenderer>(InsideOut(Engine::MeshFactory::Sphere(radius * 1.13f, 24, 14)), rimMaterial);

  // The bounce: a hop over the ring while the finger is up, pressed flat while it is down.
  // Local heights are relative to the resting point; the contact is at the cycle's start.
  Engine::Transform* bodyTransform = &ball.body->transform();
  ball.animator = ball.root->AddComponent<Engine::Animator>();
  Engine::AnimatorState& bounce = ball.animator->AddState("Bounce", 0.52f, true);
  bounce.sample = [bodyTransform, radius](float t) {
    const float hop = 4.0f * t * (1.0f - t);
    const float squash = t < 0.12f ? 1.0f - 0.18f * (1.0f - t / 0.12f) : 1.0f;
    bodyTransform->SetLocalPosition({0.0f, -BALL_TOP_CLEARANCE - radius * (1.0f - squash) + 0.62f * hop, 0.0f});
    bodyTransform->SetLocalScale({1.0f / std::sqrt(squash), squash, 1.0f / std::sqrt(squash)});
  };
  Engine::AnimatorState& down = ball.animator->AddState("Down", 0.2f, true);
  down.sample = [bodyTransform](float) {
    bodyTransform->SetLocalPosition({0.0f, -BALL_TOP_CLEARANCE * 0.5f, 0.0f});
    bodyTransform->SetLocalScale({0.94f, 1.1f, 0.94f});  // stretched by the fall
  };
  ball.animator->AddTransition("Bounce", "Down", Engine::AnimatorCondition::IfTrue("Down"));
  ball.animator->AddTransition("Down", "Bounce", Engine::AnimatorCondition::IfFalse("Down"));

  // The trail: particles left behind as the ball drops (the presets are in GameEffects).
  GameObject* trailObject = GameObject::Create("Trail");
  trailObject->SetTag("PlayerTrail");
  trailObject->transform().SetParent(&ball.root->transform(), false);
  ball.trail = trailObject->AddComponent<Engine::ParticleSystem>();
  GameEffects::BallTrail(*ball.trail, radius);

  // The combo fire: a hot glow streaming up from the ball while the combo is full.
  GameObject* comboObject = GameObject::Create("ComboFire");
  comboObject->transform().SetParent(&ball.root->transform(), false);
  ball.combo = comboObject->AddComponent<Engine::ParticleSystem>();
  GameEffects::ComboFire(*ball.combo, radius);

  // The ball in pieces, shown where it shattered.
  ball.destructed = GameObject::Create("PlayerDestructed");
  ball.destructed->SetTag("PlayerModelDestructed");
  for (const auto& mesh : Engine::MeshFactory::BrokenSphere(radius, 6, 3, 4)) {
    GameObject* piece = GameObject::Create("Piece");
    piece->transform().SetParent(&ball.destructed->transform(), false);
    piece->transform().SetLocalPosition(mesh->localCenter);
    piece->AddComponent<Engine::MeshRenderer>(mesh, ballMaterial);
    auto* body = piece->AddComponent<Engine::Rigidbody>();
    body->drag = 0.4f;
  }
  ball.destructed->SetActive(false);
  return ball;
}

// ---- 3. interface ---------------------------------------------------------------------------------

struct Interface {
  UI::Canvas* canvas = nullptr;
  MouseDownZone* zone = nullptr;
  SettingsWindow* settings = nullptr;
  LevelAccentTint* accentTint = nullptr;
  UI::Button* replayButton = nullptr;
  UI::Button* nextButton = nullptr;
  UI::Button* reviveButton = nullptr;
  UI::Button* skipButton = nullptr;
  UI::Button* shareButton = nullptr;
  UI::Text* timerText = nullptr;
  UI::Image* timerFill = nullptr;
  GameObject* comboObject = nullptr;
  Kit::PopUp* comboPop = nullptr;
  Kit::PopUp* finishBanner = nullptr;
  UI::Image* nextLevelStar = nullptr;
  UI::Text* nextLevelNumber = nullptr;
  UI::Image* comboFill = nullptr;
  GameObject* comboWarning = nullptr;
  std::vector<std::function<void(UIController&)>> wiring;
};

void BuildPlayHud(Interface& ui, UIController& controller, Transform* root) {
  const Kit::Palette& c = Kit::Colors();
  const Kit::Shapes& sp = Kit::Shape();
  GameObject* hud = Group(root, "GameUIPanel");
  controller.gameUIPanel = hud;
  Transform* h = &hud->transform();

  // Level progress: current level, bar, next level.
  UI::Image* track = Deco(h, "ProgressTrack", glm::vec4(1, 1, 1, 0.32f), sp.pill);
  Place(track, {0.5f, 1.0f}, {0.0f, -300.0f}, {560.0f, 46.0f});
  UI::Image* fill = Deco(&track->transform(), "ProgressFill", c.white, sp.pill);
  fill->fillMethod = UI::FillMethod::Horizontal;
  fill->fillOrigin = UI::FillOrigin::Left;
  fill->SetFillAmount(0.0f);
  UI::RectOf(fill)->Stretch(7, 7, 7, 7);
  controller.levelProgressImage = fill;
  ui.accentTint->accents.push_back(fill);

  UI::Image* current = Deco(h, "CurrentLevel", c.orange, sp.circle);
  Place(current, {0.5f, 1.0f}, {-350.0f, -300.0f}, {124.0f, 124.0f});
  ui.accentTint->accents.push_back(current);
  controller.currentLevelText = Label(&current->transform(), "Number", "1", 60, c.white);
  UI::RectOf(controller.currentLevelText)->Stretch();
  UI::Image* next = Deco(h, "NextLevel", c.white, sp.circle);
  Place(next, {0.5f, 1.0f}, {350.0f, -300.0f}, {124.0f, 124.0f});
  controller.nextLevelText = Label(&next->transform(), "Number", "2", 60, c.ink);
  UI::RectOf(controller.nextLevelText)->Stretch();
  ui.nextLevelNumber = controller.nextLevelText;
  // On the last level there is no next one: a star closes the bar instead of a number.
  ui.nextLevelStar = Kit::Icon(&next->transform(), "Finish Star", Kit::IconId::Star, {0.0f, 0.0f}, 84.0f);
  ui.nextLevelStar->gameObject().SetActive(false);

  controller.scoreText = Outlined(Label(h, "Score", "0", 150, c.white), 7.0f);
  Place(controller.scoreText, {0.5f, 1.0f}, {0.0f, -400.0f}, {600.0f, 170.0f});

  // The level timer: a ring gauge at the top right with the time inside.
  UI::Image* gaugeBack = Deco(h, "TimerBack", glm::vec4(0.0f, 0.0f, 0.0f, 0.22f), sp.ring);
  Place(gaugeBack, {1.0f, 1.0f}, {-110.0f, -470.0f}, {170.0f, 170.0f});
  ui.timerFill = Deco(&gaugeBack->transform(), "TimerFill", TimerController::GREEN, sp.ring);
  ui.timerFill->fillMethod = UI::FillMethod::Radial360;
  ui.timerFill->fillOrigin = UI::FillOrigin::Top;
  UI::RectOf(ui.timerFill)->Stretch();
  ui.timerText = Outlined(Label(&gaugeBack->transform(), "TimerText", "", 40, c.white), 3.0f);
  UI::RectOf(ui.timerText)->Stretch();

  // The combo meter, on the left edge, shown by the ball while a combo runs.
  ui.comboObject = Group(h, "Combo");
  UI::Image* comboTrack = Deco(&ui.comboObject->transform(), "ComboTrack", c.glass, sp.pill);
  Place(comboTrack, {0.0f, 0.5f}, {80.0f, -40.0f}, {52.0f, 560.0f});
  ui.comboFill = Deco(&comboTrack->transform(), "ComboFill", c.white, sp.pill);
  ui.comboFill->fillMethod = UI::FillMethod::Vertical;
  ui.comboFill->fillOrigin = UI::FillOrigin::Bottom;
  ui.comboFill->SetFillAmount(0.0f);
  UI::RectOf(ui.comboFill)->Stretch(8, 8, 8, 8);
  UI::Text* comboLabel = Outlined(Label(&ui.comboObject->transform(), "ComboLabel", "hud.combo", 38, c.white), 3.0f);
  Place(comboLabel, {0.0f, 0.5f}, {80.0f, 280.0f}, {220.0f, 60.0f});
  UI::Text* warning = Outlined(Label(&ui.comboObject->transform(), "ComboWarning", "hud.hurry", 44, c.gold), 3.0f);
  Place(warning, {0.0f, 0.5f}, {100.0f, -370.0f}, {240.0f, 60.0f});
  ui.comboWarning = &warning->gameObject();
  ui.comboWarning->SetActive(false);
  ui.comboObject->SetActive(false);
  // Each step of the meter pops up beside it ("x7"), and "SMASH!" when it fills.
  ui.comboPop = Kit::MakePopUp(h, "ComboPop", 96.0f, c.comboPop, {-250.0f, 120.0f}, {460.0f, 130.0f});
  // The landing on the finish platform: a banner over the play until the win panel comes.
  ui.finishBanner = Kit::MakePopUp(h, "FinishBanner", 92.0f, c.comboPop, {0.0f, 170.0f}, {1000.0f, 140.0f});
  ui.finishBanner->duration = 1.45f;
  ui.finishBanner->rise = 50.0f;

  // Tap to play: a pulsing pill at the bottom until the first press.
  UI::Image* hint = Deco(h, "TapToPlay", c.glass, sp.pill);
  Place(hint, {0.5f, 0.0f}, {0.0f, 330.0f}, {760.0f, 130.0f});
  hint->gameObject().AddComponent<Kit::Pulse>();
  UI::Text* hintText = Label(&hint->transform(), "Text", "hud.hold_to_smash", 60, c.white);
  UI::RectOf(hintText)->Stretch();
  controller.tapToPlayObject = &hint->gameObject();

  // The settings button, top left.
  UI::Image* gearIcon = nullptr;
  // Nearly opaque: a ring shard flying behind it must not show through.
  UI::Button* gear =
      Kit::RoundIconButton(h, "SettingsButton", Kit::WithAlpha(c.night, 0.82f), Kit::IconId::Gear, gearIcon, 22.0f);
  UI::RectOf(gear)->Place({0.0f, 1.0f}, {100.0f, -480.0f}, {124.0f, 124.0f});
  SettingsWindow* settings = ui.settings;
  gear->onClick.Subscribe([settings] { settings->SetState(!settings->IsOpened()); });
}

void BuildResultPanels(Interface& ui, UIController& controller, Transform* root) {
  const Kit::Palette& c = Kit::Colors();
  const Kit::Shapes& sp = Kit::Shape();

  // Shown at once when a play ends: dims the world and keeps presses off the play field.
  UI::Image* afterPlay = UI::CreateImage(root, "AfterPlayUIPanel", glm::vec4(0.05f, 0.04f, 0.12f, 0.45f));
  afterPlay->raycastTarget = true;
  UI::RectOf(afterPlay)->Stretch();
  controller.AfterPlayUIPanel = &afterPlay->gameObject();
  afterPlay->gameObject().AddComponent<DimFadeIn>()->image = afterPlay;

  GameObject* gameOver = Group(root, "GameOverPanel");
  controller.gameOverPanel = gameOver;

  // The ordinary game-over panel.
  GameObject* ordinary = Group(&gameOver->transform(), "DefaultGameOverPanel");
  controller.defaultGameOverPanel = ordinary;
  Transform* card = MakeCard(&ordinary->transform(), "Card", {860.0f, 980.0f}, -40.0f);
  Place(Label(card, "Title", "over.title", 96, c.red), {0.5f, 1.0f}, {0.0f, -120.0f}, {800.0f, 120.0f});
  Place(Label(card, "ScoreCaption", "over.score", 44, c.muted), {0.5f, 1.0f}, {0.0f, -250.0f}, {600.0f, 60.0f});
  controller.resultScoreText = Label(card, "ResultScore", "0", 170, c.ink);
  Place(controller.resultScoreText, {0.5f, 1.0f}, {0.0f, -370.0f}, {700.0f, 180.0f});
  UI::Image* bestPill = Deco(card, "BestPill", Kit::WithAlpha(c.gold, 0.22f), sp.pill);
  Place(bestPill, {0.5f, 1.0f}, {0.0f, -540.0f}, {520.0f, 100.0f});
  UI::Text* bestCaption = Label(&bestPill->transform(), "BestCaption", "over.best", 44, c.deepGold);
  bestCaption->horizontalAlign = UI::HorizontalAlign::Left;
  Place(bestCaption, {0.0f, 0.5f}, {60.0f, 0.0f}, {200.0f, 80.0f});
  controller.bestScoreText = Label(&bestPill->transform(), "BestScore", "0", 56, c.ink);
  controller.bestScoreText->horizontalAlign = UI::HorizontalAlign::Right;
  Place(controller.bestScoreText, {1.0f, 0.5f}, {-60.0f, 0.0f}, {240.0f, 80.0f});
  // Between the best score and the button, only when this play beat the best stored before it.
  UI::Image* newBest = Kit::Pill(card, "NewBest", c.gold, {0.5f, 1.0f}, {0.0f, -652.0f}, {400.0f, 76.0f});
  UI::RectOf(Outlined(Label(&newBest->transform(), "Text", "over.new_best", 46, c.white), 3.0f))->Stretch();
  newBest->gameObject().AddComponent<Kit::Pulse>();
  newBest->gameObject().SetActive(false);
  controller.newBestObject = &newBest->gameObject();
  ui.replayButton = MakeButton(card, "ReplayButton", "over.try_again", c.green, {0.0f, -350.0f}, {620.0f, 160.0f}, 66);

  // The revive offer with its countdown.
  GameObject* revive = Group(&gameOver->transform(), "ReviveGameOverPanel");
  controller.reviveGameOverPanel = revive;
  Transform* reviveCard = MakeCard(&revive->transform(), "Card", {860.0f, 1040.0f}, -40.0f);
  Place(Label(reviveCard, "Title", "revive.title", 92, c.violet), {0.5f, 1.0f}, {0.0f, -120.0f}, {800.0f, 120.0f});
  UI::Image* countdownRing = Deco(reviveCard, "CountdownRing", Kit::WithAlpha(c.violet, 0.25f), sp.ring);
  Place(countdownRing, {0.5f, 1.0f}, {0.0f, -260.0f}, {300.0f, 300.0f});
  controller.reviveTimer = Label(&countdownRing->transform(), "ReviveTimer", "6", 150, c.ink);
  UI::RectOf(controller.reviveTimer)->Stretch();
  ui.reviveButton =
      Kit::VideoButton(reviveCard, "ReviveButton", "revive.revive", {0.5f, 0.5f}, {0.0f, -180.0f}, {620.0f, 160.0f}, 66.0f);
  ui.skipButton = UI::CreateButton(reviveCard, "SkipReviveButton", " ", nullptr, glm::vec4(0.0f), 48, c.muted);
  Kit::Words(ui.skipButton->transform().Find("Label")->gameObject().GetComponent<UI::Text>(), "revive.no_thanks");
  UI::RectOf(ui.skipButton)->Place({0.5f, 0.0f}, {0.0f, 110.0f}, {500.0f, 100.0f});
  controller.skipReviveButton = &ui.skipButton->gameObject();
  controller.skipReviveButton->SetActive(false);

  // The win panel: its one design (app/scenes/WinPanel).
  WinPanel::Parts win = WinPanel::Build(root);
  controller.winPanel = win.panel;
  controller.levelText = win.levelText;
  ui.nextButton = win.nextButton;
  ui.shareButton = win.shareButton;
}

Transform* ToggleRow(Transform* card, const std::string& name, const std::string& caption, float y) {
  UI::Image* row = Kit::Pill(card, name, Kit::Colors().well, {0.5f, 1.0f}, {0.0f, y}, {700.0f, 140.0f});
  row->gameObject().AddComponent<Corvane::MultilanguageRowMirror>();
  UI::Text* label = Label(&row->transform(), "Caption", caption, 52, Kit::Colors().ink);
  label->horizontalAlign = UI::HorizontalAlign::Left;
  UI::RectOf(label)->Stretch(50, 0, 360, 0);  // clear of the state word beside the toggle
  return &row->transform();
}

// A round button on the right of a row; its icon image is the toggle's graphic. Beside it an
// ON / OFF word, and the button itself goes grey while the switch is off.
UI::Button* ToggleButton(Transform* row, UI::Image*& icon, Kit::IconId id) {
  UI::Button* button = Kit::RoundIconButton(row, "Toggle", Kit::Colors().violet, id, icon, 20.0f);
  UI::RectOf(button)->Place({1.0f, 0.5f}, {-80.0f, 0.0f}, {112.0f, 112.0f});
  icon->color = Kit::Colors().toggleOn;
  return button;
}

void ShowToggleState(Transform* row, UI::Button* button, std::function<bool()> isOn,
                     std::function<const char*()> word = nullptr) {
  const Kit::Palette& c = Kit::Colors();
  UI::Text* state = Label(row, "State", "", 44, c.violet);
  state->horizontalAlign = UI::HorizontalAlign::Right;
  Place(state, {1.0f, 0.5f}, {-215.0f, 0.0f}, {140.0f, 80.0f});  // between the caption and the toggle
  auto* shown = button->gameObject().AddComponent<Kit::ToggleState>();
  shown->isOn = std::move(isOn);
  shown->word = std::move(word);
  shown->button = button->gameObject().GetComponent<UI::Image>();
  shown->label = state;
  shown->onColor = c.violet;
  shown->offColor = c.muted;
  shown->onText = c.violet;
  shown->offText = c.muted;
}

void BuildSettingsWindow(Interface& ui, Transform* root) {
  const Kit::Palette& c = Kit::Colors();
  GameObject* panel = Group(root, "SettingsPanel");
  ui.settings->panel = panel;
  // A dim behind the card that takes no press: a tap on the play field still closes the window.
  UI::RectOf(Deco(&panel->transform(), "Dim", c.dim))->Stretch();
  Transform* card = MakeCard(&panel->transform(), "Card", {820.0f, 1260.0f}, 0.0f);
  Place(Label(card, "Title", "settings.title", 80, c.ink), {0.5f, 1.0f}, {0.0f, -100.0f}, {700.0f, 110.0f});

  UI::Image* icon = nullptr;
  Transform* musicRow = ToggleRow(card, "MusicRow", "settings.music", -250.0f);
  UI::Button* musicButton = ToggleButton(musicRow, icon, Kit::IconId::MusicOn);
  auto* music = musicButton->gameObject().AddComponent<MusicToggleButton>();
  ShowToggleState(musicRow, musicButton, [music] { return music->IsActive(); });
  music->graphic = icon;
  music->musicOnIcon = Kit::IconSprite(Kit::IconId::MusicOn);
  music->musicOffIcon = Kit::IconSprite(Kit::IconId::MusicOff);
  music->activeColor = c.toggleOn;
  music->disableColor = c.toggleOff;
  musicButton->onClick.Subscribe([music] { music->SwitchState(); });

  Transform* soundRow = ToggleRow(card, "SoundRow", "settings.sounds", -410.0f);
  UI::Button* soundButton = ToggleButton(soundRow, icon, Kit::IconId::SoundOn);
  auto* sound = soundButton->gameObject().AddComponent<SoundToggleButton>();
  sound->graphic = icon;
  sound->audioOnIcon = Kit::IconSprite(Kit::IconId::SoundOn);
  sound->audioOffIcon = Kit::IconSprite(Kit::IconId::SoundOff);
  sound->activeColor = c.toggleOn;
  sound->disableColor = c.toggleOff;
  soundButton->onClick.Subscribe([sound] { sound->SwitchState(); });
  ShowToggleState(soundRow, soundButton, [sound] { return sound->IsActive(); });

  Transform* audioRow = ToggleRow(card, "AudioRow", "settings.all_audio", -570.0f);
  UI::Button* audioButton = ToggleButton(audioRow, icon, Kit::IconId::SoundOn);
  auto* audio = audioButton->gameObject().AddComponent<AudioToggleButton>();
  audio->graphic = icon;
  audio->soundsOnIcon = Kit::IconSprite(Kit::IconId::SoundOn);
  audio->musicOffIcon = Kit::IconSprite(Kit::IconId::MusicOff);
  audio->audioOffIcon = Kit::IconSprite(Kit::IconId::SoundOff);
  audio->activeColor = c.toggleOn;
  audio->disableColor = c.toggleOff;
  audioButton->onClick.Subscribe([audio] { audio->SwitchState(); });
  using AudioState = AudioToggleButton::State;
  ShowToggleState(
      audioRow, audioButton, [audio] { return audio->GetState() != AudioState::AudioOff; },
      [audio] {
        switch (audio->GetState()) {
          case AudioState::SoundsOn: return "settings.on";
          case AudioState::MusicOff: return "settings.sfx";
          case AudioState::AudioOff: break;
        }
        return "settings.off";
      });

  Transform* vibrationRow = ToggleRow(card, "VibrationRow", "settings.vibration", -730.0f);
  UI::Button* vibrationButton = ToggleButton(vibrationRow, icon, Kit::IconId::Vibration);
  auto* vibration = vibrationButton->gameObject().AddComponent<VibrationToggleButton>();
  vibration->graphic = icon;
  vibration->activeColor = c.toggleOn;
  vibration->disableColor = c.toggleOff;
  vibrationButton->onClick.Subscribe([vibration] { vibration->SwitchState(); });
  ShowToggleState(vibrationRow, vibrationButton, [vibration] { return vibration->IsActive(); });

  // Well clear of the last row: the card's bottom band is the button's own.
  App::AddLanguageSetting(card, -890.0f, &panel->transform());
  UI::Button* close = MakeButton(card, "CloseButton", "settings.done", c.green, {0.0f, -520.0f}, {420.0f, 130.0f}, 56);
  SettingsWindow* window = ui.settings;
  close->onClick.Subscribe([window] { window->SetState(false); });
  panel->SetActive(false);
}

Interface BuildInterface(UIController*& controllerOut) {
  Interface ui;
  ui.canvas = UI::CreateCanvas("Canvas");
  Transform* root = &ui.canvas->transform();
  ui.accentTint = ui.canvas->gameObject().AddComponent<LevelAccentTint>();
  controllerOut = ui.canvas->gameObject().AddComponent<UIController>();
  ui.settings = ui.canvas->gameObject().AddComponent<SettingsWindow>();

  // The play field: first, so every control drawn after it takes its presses first.
  UI::Image* zoneImage = UI::CreateImage(root, "MouseDownZone", glm::vec4(0.0f));  // invisible, but hit
  zoneImage->raycastTarget = true;
  UI::RectOf(zoneImage)->Stretch();
  ui.zone = zoneImage->gameObject().AddComponent<MouseDownZone>();
  ui.zone->settingsWindow = ui.settings;

  BuildPlayHud(ui, *controllerOut, root);
  BuildResultPanels(ui, *controllerOut, root);
  BuildSettingsWindow(ui, root);
  controllerOut->gameOverPanel->SetActive(false);
  controllerOut->defaultGameOverPanel->SetActive(false);
  controllerOut->reviveGameOverPanel->SetActive(false);
  controllerOut->winPanel->SetActive(false);
  controllerOut->AfterPlayUIPanel->SetActive(false);
  return ui;
}

// ---- 4. the scene -------------------------------------------------------------------------------------

void BuildGameScene(Engine::Scene&) {
  const LevelContent& content = LevelContentLoader::Shipped();
  std::shared_ptr<AudioSettings> audioSettings = ShippedAudioSettings();

  // Data assets prepared before the first level is fetched.
  GameObject* initialiser = GameObject::Create("Initialiser");
  initialiser->AddComponent<Initialiser>()->m_InitObjects = {content.database};

  // Template services (they keep their first instance for the whole run).
  GameObject::Create("AudioController")->AddComponent<Corvane::AudioController>()->audioSettings = audioSettings;
  auto adsSettings = std::make_shared<Corvane::AdsData>();
  GameObject::Create("AdsManager")->AddComponent<Corvane::AdsManager>()->settings = adsSettings;

  // Background: the level's gradient behind the world.
  GameObject* background = GameObject::Create("Background");
  auto* backgroundImage = background->AddComponent<Engine::BackgroundImage>();
  auto* gradient = background->AddComponent<GradientBackground>();
  gradient->backgroundImage = backgroundImage;

  GameObject* sun = GameObject::Create("Directional Light");
  Engine::Light* light = sun->AddComponent<Engine::Light>();
  light->intensity = 1.05f;
  light->ambientSky = {0.60f, 0.60f, 0.68f};
  light->ambientGround = {0.34f, 0.30f, 0.36f};
  sun->transform().SetLocalEulerAngles({-48.0f, -32.0f, 0.0f});

  // The tower: a spinning container of rings around the pillar. The pillar's parent halves
  // the ring spacing of its unit: scaled (1, n, 1) at (0, n - 1, 0), the two-unit cylinder
  // spans from just below ring 0 to just above the top ring.
  GameObject* level = GameObject::Create("Level");
  auto* levelController = level->AddComponent<LevelController>();
  levelController->projectData = content.projectData;
  GameObject* container = GameObject::Create("Platforms");
  container->transform().SetParent(&level->transform(), false);
  GameObject* pillarRoot = GameObject::Create("PillarRoot");
  pillarRoot->transform().SetParent(&container->transform(), false);
  pillarRoot->transform().SetLocalScale({1.0f, LevelController::PLATFORM_POSITION_VALUE * 0.5f, 1.0f});
  GameObject* pillar = GameObject::Create("Pillar");
  pillar->transform().SetParent(&pillarRoot->transform(), false);
  auto pillarMaterial = Lit("Pillar", {0.98f, 0.95f, 0.90f, 1.0f}, 0.2f, 16.0f);
  pillar->AddComponent<Engine::MeshRenderer>(
      Engine::MeshFactory::Cylinder(TowerGeometry::PILLAR_RADIUS * 0.92f, 2.0f, 40), pillarMaterial);
  levelController->platformsContainer = container;
  GameObject* finish = FinishPlatform::Build(&container->transform());
  levelController->pillarTransform = pillar;

  // The ball, first placed over the top ring of the longest level; the session's Init puts
  // it on the real top ring.
  Ball ball = BuildBall(10.0f);

  // The camera: offsetY above the ball, looking down the tower at a slant from +z.
  GameObject* cameraObject = GameObject::Create("Main Camera");
  cameraObject->SetTag(Engine::Camera::MAIN_CAMERA_TAG);
  auto* camera = cameraObject->AddComponent<Engine::Camera>();
  camera->fieldOfView = 60.0f;
  cameraObject->transform().SetPosition({0.0f, 12.0f, 6.1f});
  cameraObject->transform().SetLocalEulerAngles({-30.0f, 0.0f, 0.0f});
  // The shake goes first: it takes its offset back before the follower's physics step.
  auto* shake = cameraObject->AddComponent<CameraShake>();
  auto* follow = cameraObject->AddComponent<CameraFollow>();
  follow->target = &ball.root->transform();

  // Materials of the segments: normal ones tinted per ring, obstacles dark and glossy.
  auto defaultMaterial = Lit("Platform", glm::vec4(1.0f), 0.28f, 24.0f);
  auto obstacleMaterial = Lit("Obstacle", {0.13f, 0.11f, 0.19f, 1.0f}, 0.65f, 52.0f);
  obstacleMaterial->rimStrength = 0.22f;

  // A win: a burst of confetti where the ball lands.
  GameObject* winObject = GameObject::Create("WinParticle");
  winObject->transform().SetParent(&ball.root->transform(), false);
  winObject->transform().SetLocalPosition({0.0f, 0.4f, 0.0f});
  auto* winParticle = winObject->AddComponent<Engine::ParticleSystem>();
  GameEffects::WinConfetti(*winParticle);
  // With it, the splash of the landing: sparks thrown out flat over the finish platform.
  GameObject* splashObject = GameObject::Create("FinishSplash");
  splashObject->transform().SetParent(&winObject->transform(), false);
  splashObject->transform().SetLocalPosition({0.0f, -0.72f, 0.0f});
  GameEffects::FinishSplash(*splashObject->AddComponent<Engine::ParticleSystem>());

  UIController* uiController = nullptr;
  Interface ui = BuildInterface(uiController);

  // The ball's controller and its splash.
  auto* player = ball.root->AddComponent<PlayerController>();
  player->playerTransform = ball.root;
  player->playerAnimator = ball.animator;
  player->playerDestructedModel = ball.destructed;
  player->playerTrailParticleSystem = ball.trail;
  player->projectData = content.projectData;
  player->audioSettings = audioSettings;
  player->levelController = levelController;
  player->comboObject = ui.comboObject;
  player->comboFillbarImage = ui.comboFill;
  player->comboWarningObject = ui.comboWarning;
  player->comboParticleSystem = ball.combo;
  auto* hit = ball.root->AddComponent<PlayerHitParticle>();
  hit->playerController = player;
  hit->levelController = levelController;
  hit->playerPosition = ball.root;
  hit->audioSettings = audioSettings;
  hit->hitParticlePrefab = HitSplashPrefab();
  hit->particleOffset = {0.0f, -TowerGeometry::BALL_RADIUS - BALL_TOP_CLEARANCE + 0.02f, 0.0f};
  ball.animator->AddEvent("Bounce", 0.0f, [hit] { hit->OnHit(); });

  uiController->playerController = player;
  ui.zone->playerController = player;

  auto* look = ui.canvas->gameObject().AddComponent<PlayLook>();
  look->player = player;
  look->ballMaterial = ball.material;
  look->ballBody = ball.body->GetComponent<Engine::MeshRenderer>();
  look->pillarRoot = &pillarRoot->transform();
  look->pillar = &pillar->transform();
  look->ball = &ball.root->transform();
  look->shake = shake;
  look->comboPop = ui.comboPop;
  look->nextLevelText = ui.nextLevelNumber;
  look->nextLevelStar = ui.nextLevelStar;
  auto* finishMoment = ui.canvas->gameObject().AddComponent<FinishMoment>();
  finishMoment->player = player;
  finishMoment->platform = &finish->transform();
  finishMoment->banner = ui.finishBanner;
  finishMoment->shake = shake;

  // The level timer.
  auto* timer = ui.canvas->gameObject().AddComponent<TimerController>();
  timer->TimerText = ui.timerText;
  timer->TimerRingFill = ui.timerFill;

  // The session.
  GameObject* session = GameObject::Create("GameController");
  auto* game = session->AddComponent<GameController>();
  game->playerController = player;
  game->levelController = levelController;
  game->cameraFollow = follow;
  game->gradientBackground = gradient;
  game->uiController = uiController;
  game->projectData = content.projectData;
  game->audioSettings = audioSettings;
  game->adsSettings = adsSettings;
  game->levelDatabase = content.database;
  game->defaultPlatformMaterial = defaultMaterial;
  game->obstaclePlatformMaterial = obstacleMaterial;
  game->winParticle = winParticle;

  ui.replayButton->onClick.Subscribe([game] { game->ReplayLevelButton(); });
  ui.nextButton->onClick.Subscribe([game] { game->ReplayLevelButton(); });
  ui.reviveButton->onClick.Subscribe([game] { game->ReviveAdsButton(); });
  ui.skipButton->onClick.Subscribe([uiController] { uiController->SkipRevive(); });
  ui.shareButton->onClick.Subscribe([uiController] { uiController->ShareButton(); });
}

}  // namespace

RINGFALL_SCENE("Game", BuildGameScene);
