// "Init": the first scene of a run. It holds the scene loader, which keeps itself for the whole
// run and opens "StartScene" at once, and the start screen itself, so the very first frame
// already shows the screen the start scene goes on with.

#include "app/SceneCatalog.h"
#include "app/scenes/ShellSceneParts.h"
#include "platform/runtime/Scene.h"

namespace {
void BuildInitScene(Engine::Scene&) {
  App::Shell::BuildSceneLoaderObject();
  App::Shell::AddStartScreen("Start Canvas", "start.checking");
}
}  // namespace

RINGFALL_SCENE("Init", BuildInitScene);
