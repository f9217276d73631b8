#include "platform/audio/Vibration.h"

#include <SDL.h>
#include <fmt/format.h>

#include "platform/runtime/Log.h"

namespace Engine::Vibration {
namespace {
int callCount = 0;
int lastMilliseconds = 0;
SDL_GameController* controller = nullptr;

// The first attached game controller, opened on demand; nullptr when there is none or
// SDL is not running in this process.
SDL_GameController* FindController() {
  if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return nullptr;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return nullptr;
  }
  if (controller != nullptr && SDL_GameControllerGetAttached(controller) == SDL_TRUE) return controller;
  if (controller != nullptr) SDL_GameControllerClose(controller);
  controller = nullptr;
  for (int index = 0; index < SDL_NumJoysticks() && controller == nullptr; ++index)
    if (SDL_IsGameController(index) == SDL_TRUE) controller = SDL_GameControllerOpen(index);
  return controller;
}
}  // namespace

void Vibrate(int milliseconds) {
  ++callCount;
  lastMilliseconds = milliseconds;
  if (milliseconds <= 0) return;
  SDL_GameController* pad = FindController();
  if (pad != nullptr && SDL_GameControllerRumble(pad, 0xFFFF, 0xFFFF, static_cast<Uint32>(milliseconds)) == 0) {
    if (Log::WouldWrite(LogLevel::Debug)) Log::Debug(fmt::format("[Vibration] Controller rumble for {} ms.", milliseconds));
    return;
  }
  // Called on every bounce and break: build the text only when someone reads it.
  if (Log::WouldWrite(LogLevel::Debug))
    Log::Debug(fmt::format("[Vibration] Vibrate {} ms (no vibrator on this machine).", milliseconds));
}

int CallCount() { return callCount; }
int LastMilliseconds() { return lastMilliseconds; }
void ResetCount() {
  callCount = 0;
  lastMilliseconds = 0;
}

}  // namespace Engine::Vibration
