// "StartScene": the first screen the player sees. The title, the tower emblem, a progress bar
// and a line saying what happens while the connection is checked and the player signed in;
// the backend client lives here (and keeps itself across scenes).

#include "app/SceneCatalog.h"
#include "app/scenes/ShellSceneParts.h"
#include "app/scenes/StartProgressBar.h"
#include "app/ui/Builders.h"
#include "economy/MyPlayfabAPI.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Scene.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiFactory.h"
#include "shell/StartSceneScript.h"

namespace {

using Engine::UI::RectOf;

void BuildStartScene(Engine::Scene&) {
  App::Shell::EnsureSceneLoader();
  if (!MyPlayfabAPI::instance) Engine::GameObject::Create("MyPlayfabAPI")->AddComponent<MyPlayfabAPI>();

  const Kit::Palette& colors = Kit::Colors();
  Engine::UI::Canvas* canvas = Kit::ScreenCanvas("Start Canvas");
  Engine::Transform* root = &canvas->transform();
  App::Shell::AddTitle(root, -360.0f);
  App::Shell::AddRingEmblem(root, {0.0f, -60.0f}, 1.3f);

  Engine::UI::Image* track = Kit::Pill(root, "Progress Track", Kit::WithAlpha(colors.white, 0.18f), {0.5f, 0.0f},
                                       {0.0f, 560.0f}, {760.0f, 56.0f});
  Engine::UI::Image* fill = Kit::Deco(&track->transform(), "Progress Fill", colors.orange);
  fill->fillMethod = Engine::UI::FillMethod::Horizontal;
  fill->fillOrigin = Engine::UI::FillOrigin::Left;
  fill->SetFillAmount(0.0f);
  RectOf(fill)->Stretch(8, 8, 8, 8);

  Engine::UI::Text* message = Kit::Label(root, "Message", "Checking your connection...", 52, colors.softText, false);
  Kit::Place(message, {0.5f, 0.0f}, {0.0f, 440.0f}, {960.0f, 90.0f});
  Kit::Place(Kit::Label(root, "Footer", "An internet connection is needed to play", 38,
                        Kit::WithAlpha(colors.white, 0.5f), false),
             {0.5f, 0.0f}, {0.0f, 120.0f}, {960.0f, 60.0f});

  auto* bar = canvas->gameObject().AddComponent<StartProgressBar>();
  bar->fill = fill;

  Engine::GameObject* check = Engine::GameObject::Create("StartSceneScript");
  auto* script = check->AddComponent<StartSceneScript>();
  script->statusLabel = message;
}

}  // namespace

RINGFALL_SCENE("StartScene", BuildStartScene);
