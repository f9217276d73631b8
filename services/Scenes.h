#pragma once
// The app's scenes. Each member's name is also the name the scene is registered and loaded
// under ("StartScene", "Init", "Game"). The no-connection screen is not a member: it is only
// ever loaded by name (NO_CONNECTION_SCENE).

#include <cstdint>
#include <string>
#include <string_view>

namespace Corvane {

enum class Scenes : std::int32_t {
  StartScene = 0,
  Init = 1,
  Game = 2,
};

// "StartScene", "Init", "Game"; an out-of-range value gives its number as text.
std::string SceneName(Scenes scene);

inline constexpr std::string_view NO_CONNECTION_SCENE = "NoConnectionScene";

}  // namespace Corvane
