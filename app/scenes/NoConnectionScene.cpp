// "NoConnectionScene": shown when the internet cannot be reached or the sign-in failed. A
// warning emblem, the title and a short explanation, the reconnect button and the exit button.

#include "app/SceneCatalog.h"
#include "app/scenes/ShellSceneParts.h"
#include "economy/MyPlayfabAPI.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Scene.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/SpriteFactory.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiFactory.h"
#include "shell/InternetConnectionCheckScript.h"
#include "shell/NoConnectionSceneScript.h"
#include "services/Scenes.h"

namespace {

using Engine::UI::RectOf;

void BuildNoConnectionScene(Engine::Scene&) {
  Engine::UI::Canvas* canvas = App::Shell::CreateScreenCanvas("No Connection Canvas");
  Engine::Transform* root = &canvas->transform();

  Engine::UI::Image* badge =
      Engine::UI::CreateImage(root, "Warning Badge", App::Shell::STOP_COLOR, Engine::UI::SpriteFactory::Circle(256));
  badge->raycastTarget = false;
  RectOf(badge)->Place({0.5f, 1.0f}, {0.0f, -520.0f}, {300.0f, 300.0f});
  Engine::UI::Text* mark = App::Shell::AddLabel(&badge->transform(), "Mark", "!", 200, App::Shell::TEXT_COLOR, true);
  RectOf(mark)->Stretch();

  Engine::UI::Text* title = App::Shell::AddLabel(root, "Title", "No Connection", 110, App::Shell::TEXT_COLOR, true);
  RectOf(title)->Place({0.5f, 1.0f}, {0.0f, -780.0f}, {1000.0f, 160.0f});
  Engine::UI::Text* explanation =
      App::Shell::AddLabel(root, "Explanation",
                           "Ringfall keeps your coins on our servers, so it needs the internet. Check your Wi-Fi or "
                           "mobile data and try again.",
                           48, App::Shell::SOFT_TEXT_COLOR, false);
  explanation->wrap = true;
  RectOf(explanation)->Place({0.5f, 1.0f}, {0.0f, -950.0f}, {900.0f, 220.0f});

  Engine::UI::Text* status = App::Shell::AddLabel(root, "Status", "", 46, App::Shell::ACCENT_COLOR, false);
  RectOf(status)->Place({0.5f, 0.0f}, {0.0f, 700.0f}, {960.0f, 80.0f});

  Engine::UI::Button* reconnect = App::Shell::AddButton(root, "Reconnect Button", "RECONNECT", App::Shell::GO_COLOR,
                                                        {0.0f, 470.0f}, {720.0f, 170.0f});
  Engine::UI::Button* exit =
      App::Shell::AddButton(root, "Exit Button", "EXIT", App::Shell::STOP_COLOR, {0.0f, 250.0f}, {720.0f, 150.0f});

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
