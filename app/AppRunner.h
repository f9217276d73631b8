#pragma once
// The game's life from start-up to a clean exit: player data and preference store, window and
// renderer (or none), audio, start-up modules, the first scene, the main loop, and the flush
// at the end.

#include <string>

#include "app/AppOptions.h"
#include "platform/runtime/Runtime.h"

namespace App {

// Exit codes: 0 clean exit, 1 the game could not start (no display, no data folder, a failed
// screenshot), 2 a bad command line (an unknown first scene, a replay that cannot be read).
int RunApp(const AppOptions& options);

// The scene the app opens first: the asked-for one, the demo for --demo-render, else the first
// of "ConsentScene", "Init" and "StartScene" that is registered, else the demo. Empty when the asked-for scene is unknown.
std::string FirstScene(const Engine::Runtime& runtime, const AppOptions& options);

inline constexpr const char* DEMO_SCENE = "Demo";
// A run opens "Init", whose scene loader then opens "StartScene"; opening "StartScene" first
// would make it build its own loader, which loads "StartScene" again.
inline constexpr const char* INIT_SCENE = "Init";
// The data-use consent panel's scene, before "Init" when the build has it.
inline constexpr const char* CONSENT_SCENE = "ConsentScene";
inline constexpr const char* START_SCENE = "StartScene";
inline constexpr const char* PREFERENCES_FILE = "preferences.sqlite";

}  // namespace App
