// "Init": the first scene of a run. It holds only the scene loader, which keeps itself for the
// whole run and opens "StartScene" at once.

#include "app/SceneCatalog.h"
#include "app/scenes/ShellSceneParts.h"
#include "platform/runtime/Scene.h"

namespace {
void BuildInitScene(Engine::Scene&) { App::Shell::BuildSceneLoaderObject(); }
}  // namespace

RINGFALL_SCENE("Init", BuildInitScene);
