#pragma once
// The coin counter of the game scene's interface. The backend client calls it with the old and
// the new "CO" balance after every answer the backend gave; the label then counts from the old
// to the new value over COUNT_SECONDS of game time. It never asks for a balance itself.
//
// A new count does not stop one that is still running: both write the label every frame and
// the one started last ends last.

#include <string>

#include "platform/runtime/Component.h"

namespace Engine::UI {
class Text;
}

class CurrencyManager : public Engine::Component {
 public:
  static constexpr float COUNT_SECONDS = 2.0f;
  static constexpr const char* COINS_CURRENCY = "CO";

  Engine::UI::Text* coinCurrencyText = nullptr;  // authored

  // Starts a count from previousBalance to balance for "CO"; any other code is ignored.
  void UpdateCurrencyText(const std::string& currencyCode, int previousBalance, int balance);

  // The label's value at `elapsed` seconds of a count (what the label shows then).
  static std::string CountText(int previousBalance, int balance, float elapsed);

 private:
  Engine::Routine UpdateCurrencyTextRoutine(int previousBalance, int balance);
};
