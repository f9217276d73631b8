// "StartScene": the first screen the player sees. The title, the tower emblem, a progress bar
// and a line saying what happens while the connection is checked and the player signed in;
// the backend client lives here (and keeps itself across scenes).

#include "app/SceneCatalog.h"
#include "app/scenes/ShellSceneParts.h"
#include "economy/MyPlayfabAPI.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Scene.h"
#include "shell/StartSceneScript.h"

namespace {

void BuildStartScene(Engine::Scene&) {
  App::Shell::EnsureSceneLoader();
  if (!MyPlayfabAPI::instance) Engine::GameObject::Create("MyPlayfabAPI")->AddComponent<MyPlayfabAPI>();

  const App::Shell::StartLook look = App::Shell::AddStartScreen("Start Canvas", "start.checking");

  Engine::GameObject* check = Engine::GameObject::Create("StartSceneScript");
  auto* script = check->AddComponent<StartSceneScript>();
  script->statusLabel = look.message;
}

}  // namespace

RINGFALL_SCENE("StartScene", BuildStartScene);
