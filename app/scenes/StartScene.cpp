// "StartScene": the first screen the player sees. The title, the tower emblem, a progress bar
// and a line saying what happens while the connection is checked and the player signed in;
// the backend client lives here (and keeps itself across scenes).

#include <algorithm>
#include <cmath>

#include "app/SceneCatalog.h"
#include "app/scenes/ShellSceneParts.h"
#include "economy/MyPlayfabAPI.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/Scene.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/SpriteFactory.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiFactory.h"
#include "shell/StartSceneScript.h"

namespace {

using Engine::UI::RectOf;

// Fills the bar as time passes, slowing as it nears the end, so that the screen visibly
// works while the probe and the login are under way. It never reaches full: the game scene
// replacing this one is the end.
class StartProgressBar : public Engine::Component {
 public:
  static constexpr float HALF_WAY_SECONDS = 1.2f;
  static constexpr float MAX_FILL = 0.95f;
  Engine::UI::Image* fill = nullptr;

  void Start() override { startedAt = Engine::Runtime::Current().RealTime(); }
  void Update() override {
    if (!fill) return;
    const float seconds = static_cast<float>(Engine::Runtime::Current().RealTime() - startedAt);
    fill->SetFillAmount(MAX_FILL * seconds / (seconds + HALF_WAY_SECONDS));
  }

 private:
  double startedAt = 0.0;
};

void BuildStartScene(Engine::Scene&) {
  App::Shell::EnsureSceneLoader();
  if (!MyPlayfabAPI::instance) Engine::GameObject::Create("MyPlayfabAPI")->AddComponent<MyPlayfabAPI>();

  Engine::UI::Canvas* canvas = App::Shell::CreateScreenCanvas("Start Canvas");
  Engine::Transform* root = &canvas->transform();
  App::Shell::AddTitle(root, -360.0f);
  App::Shell::AddRingEmblem(root, {0.0f, -60.0f}, 1.3f);

  auto pill = Engine::UI::SpriteFactory::RoundedRect(30);
  Engine::UI::Image* track = Engine::UI::CreateImage(root, "Progress Track", glm::vec4(1.0f, 1.0f, 1.0f, 0.18f), pill);
  track->sliced = true;
  track->raycastTarget = false;
  RectOf(track)->Place({0.5f, 0.0f}, {0.0f, 560.0f}, {760.0f, 56.0f});
  Engine::UI::Image* fill = Engine::UI::CreateImage(&track->transform(), "Progress Fill", App::Shell::ACCENT_COLOR);
  fill->fillMethod = Engine::UI::FillMethod::Horizontal;
  fill->fillOrigin = Engine::UI::FillOrigin::Left;
  fill->SetFillAmount(0.0f);
  fill->raycastTarget = false;
  RectOf(fill)->Stretch(8, 8, 8, 8);

  Engine::UI::Text* message =
      App::Shell::AddLabel(root, "Message", "Checking your connection...", 52, App::Shell::SOFT_TEXT_COLOR, false);
  RectOf(message)->Place({0.5f, 0.0f}, {0.0f, 440.0f}, {960.0f, 90.0f});

  Engine::UI::Text* footer = App::Shell::AddLabel(root, "Footer", "An internet connection is needed to play", 38,
                                                  glm::vec4(1.0f, 1.0f, 1.0f, 0.5f), false);
  RectOf(footer)->Place({0.5f, 0.0f}, {0.0f, 120.0f}, {960.0f, 60.0f});

  auto* bar = canvas->gameObject().AddComponent<StartProgressBar>();
  bar->fill = fill;

  Engine::GameObject* check = Engine::GameObject::Create("StartSceneScript");
  auto* script = check->AddComponent<StartSceneScript>();
  script->statusLabel = message;
}

}  // namespace

RINGFALL_SCENE("StartScene", BuildStartScene);
