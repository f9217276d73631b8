#pragma once
// One piece of the lucky wheel: background, reward icon and amount, filled from the live
// wheel's tuning record for its index.

#include "platform/runtime/Component.h"

namespace Engine::UI {
class Text;
class Image;
}  // namespace Engine::UI

enum class RewardEnum;

class PieceObject : public Engine::Component {
 public:
  Engine::UI::Image* backgroundImage = nullptr;
  Engine::UI::Image* rewardIcon = nullptr;
  Engine::UI::Text* rewardAmount = nullptr;
  RewardEnum rewardCategory{};
  int index = 0;

  void SetValues(int pieceNo);
};
