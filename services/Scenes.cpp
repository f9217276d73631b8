/*
 * Turns scene values into load names; a value outside the enum skips every case, so 7 gives "7".
 */
#include "services/Scenes.h"

namespace Corvane {

std::string SceneName(Scenes scene) {
  switch (scene) {
    case Scenes::StartScene:
      return "StartScene";
    case Scenes::Init:
      return "Init";
    case Scenes::Game:
      return "Game";
  }
  return std::to_string(static_cast<std::int32_t>(scene));
}

}  // namespace Corvane
