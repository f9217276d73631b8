/*
 * Counts the coin label from an old balance to a new one, a step per frame, taking each text from
 * CountText().
 */
#include "economy/CurrencyManager.h"

#include <cmath>

#include <fmt/format.h>

#include "platform/runtime/Time.h"
#include "platform/ui/Text.h"

void CurrencyManager::UpdateCurrencyText(const std::string& currencyCode, int previousBalance, int balance) {
  if (currencyCode != COINS_CURRENCY) return;
  StartCoroutine(UpdateCurrencyTextRoutine(previousBalance, balance));
}

// From 100 to 200 at 0.5 seconds this gives 100 + 100 * 0.25 = 125. At the end the integer itself
// is printed, so a balance too large for a float to hold exactly still ends right.
std::string CurrencyManager::CountText(int previousBalance, int balance, float elapsed) {
  if (elapsed >= COUNT_SECONDS) return fmt::format("{}", balance);
  // In 32-bit floating point, as the label has always counted; shown without decimals.
  float value = std::floor(static_cast<float>(previousBalance) +
                           static_cast<float>(std::int64_t{balance} - previousBalance) * (elapsed / COUNT_SECONDS));
  return fmt::format("{:.0f}", value);
}

Engine::Routine CurrencyManager::UpdateCurrencyTextRoutine(int previousBalance, int balance) {
  float elapsed = 0.0f;
  while (true) {
    if (coinCurrencyText) coinCurrencyText->SetText(CountText(previousBalance, balance, elapsed));
    // Tested after the label is set, so the final balance is shown before the routine ends.
    if (elapsed >= COUNT_SECONDS) co_return;
    elapsed += Engine::Time::DeltaTime();
    co_await Engine::WaitForEndOfFrame();
  }
}
