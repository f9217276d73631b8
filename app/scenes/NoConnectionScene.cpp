// "NoConnectionScene": shown when the internet cannot be reached or the sign-in failed. A
// warning emblem, the title and a short explanation, the reconnect button and the exit button.

#include "app/SceneCatalog.h"
#include "app/ui/Builders.h"
#include "economy/MyPlayfabAPI.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Scene.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiFactory.h"
#include "shell/InternetConnectionCheckScript.h"
#include "shell/NoConnectionSceneScript.h"
#include "services/Scenes.h"

namespace {

using Engine::UI::RectOf;

void BuildNoConnectionScene(Engine::Scene&) {
  const Kit::Palette& colors = Kit::Colors();
  Engine::UI::Canvas* canvas = Kit::ScreenCanvas("No Connection Canvas");
  Engine::Transform* root = &canvas->transform();

  Engine::UI::Image* badge = Kit::Deco(root, "Warning Badge", colors.red, Kit::Shape().circle);
  RectOf(badge)->Place({0.5f, 1.0f}, {0.0f, -520.0f}, {300.0f, 300.0f});
  RectOf(Kit::Label(&badge->transform(), "Mark", "!", 200, colors.white))->Stretch();

  Kit::Place(Kit::Label(root, "Title", "offline.title", 110, colors.white), {0.5f, 1.0f}, {0.0f, -780.0f},
             {1000.0f, 160.0f});
  Engine::UI::Text* explanation =
      Kit::Label(root, "Explanation", "offline.explanation", 48, colors.softText, false);
  explanation->wrap = true;
  Kit::Place(explanation, {0.5f, 1.0f}, {0.0f, -950.0f}, {900.0f, 220.0f});

  Engine::UI::Text* status = Kit::Label(root, "Status", "", 46, colors.orange, false);
  Kit::Place(status, {0.5f, 0.0f}, {0.0f, 700.0f}, {960.0f, 80.0f});

  Engine::UI::Button* reconnect = Kit::PrimaryButton(root, "Reconnect Button", "offline.reconnect", colors.green, {0.5f, 0.0f},
                                                     {0.0f, 470.0f}, {720.0f, 170.0f});
  Engine::UI::Button* exit =
      Kit::PrimaryButton(root, "Exit Button", "offline.exit", colors.red, {0.5f, 0.0f}, {0.0f, 250.0f}, {720.0f, 150.0f});

  Engine::GameObject* holder = Engine::GameObject::Create("NoConnectionSceneScript");
  auto* script = holder->AddComponent<NoConnectionSceneScript>();
  script->ReconnectButton = reconnect;
  script->statusLabel = status;
  reconnect->onClick.Subscribe([script] { script->ReconnectButtonFunction(); });
  exit->onClick.Subscribe([script] { script->ExitButton(); });
}

// The game scene carries the connection watch whenever the player came in through the online
// start-up (the backend client has signed in); a game scene built on its own, as in a test of
// one page, plays without it.
void AddConnectionWatch(Engine::Scene&) {
  if (!MyPlayfabAPI::instance || !MyPlayfabAPI::instance->IsLoggedIn()) return;
  Engine::GameObject::Create("InternetConnectionCheckScript")->AddComponent<InternetConnectionCheckScript>();
}

}  // namespace

RINGFALL_SCENE(std::string(Corvane::NO_CONNECTION_SCENE), BuildNoConnectionScene);
RINGFALL_SCENE_EXTENSION("Game", 50, AddConnectionWatch);
