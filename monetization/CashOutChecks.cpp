/*
 * Supplies the cash-out rules as functions that keep no state between calls. A method selects one
 * of two constant records, and the amount, item id and display text are computed from it, so a
 * change to a record reaches all three. Prices are tied to the same records through the first two
 * amounts.
 */
#include "monetization/CashOutChecks.h"

#include <ctime>

#include <fmt/format.h>

#include "platform/runtime/Regex.h"

namespace CashOut {

namespace {

constexpr MethodRules PAYPAL{"PaypalRedeemCurrencyScript", 1, 2, " USD", "$", "PaypalPayout.php",
                             "PaypalEmailFieldValue", "DollarAmountValue"};
constexpr MethodRules PAYTM{"PaytmRedeemCurrencyScript", 50, 100, " RS", "Rs ", "PaytmPayout.php",
                            "PaytmNumberFieldValue", "RupeesAmountValue"};

constexpr int AMOUNT_CHOICES = 3;

}  // namespace

// Any value other than Paypal gets the Paytm record.
const MethodRules& Rules(Method method) { return method == Method::Paypal ? PAYPAL : PAYTM; }

std::size_t Utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  for (unsigned char c : utf8) {
    // Continuation bytes add nothing, so each character is counted at its lead byte: a two-byte é
    // gives 1, a four-byte emoji 2. The input is taken as well-formed UTF-8.
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte
    units += c >= 0xF0 ? 2 : 1;        // four-byte sequences need a surrogate pair
  }
  return units;
}

bool IsValidFullName(std::string_view text) { return Utf16Length(text) > 4; }

bool IsValidPaypalEmail(std::string_view text) {
  // The two backticks belong to the pattern; \Z lets one final line feed pass.
  static const Engine::Regex pattern(
      R"(\A(?:[a-z0-9!#$%&'*+/=?^_`{|}~-]+(?:\.[a-z0-9!#$%&'*+/=?^_`{|}~-]+)*@(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+[a-z0-9](?:[a-z0-9-]*[a-z0-9])?)\Z)",
      Engine::Regex::CASELESS);
  return pattern.Matches(text);
}

bool IsValidPaytmNumber(std::string_view text) { return Utf16Length(text) == 10; }

// Index 2 gives 2 * 2 + 1 = 5 for Paypal and 100 * 2 + 50 = 250 for Paytm.
int AmountForIndex(Method method, int index, int current) {
  if (index < 0 || index >= AMOUNT_CHOICES) return current;
  const MethodRules& rules = Rules(method);
  return rules.amountStep * index + rules.firstAmount;
}

int CoinsCharged(Method method, int amount) {
  const MethodRules& rules = Rules(method);
  if (amount == rules.firstAmount) return 15000;
  if (amount == rules.amountStep + rules.firstAmount) return 40000;
  // The third choice lands here, as does any amount outside the list.
  return 80000;
}

std::string ItemId(Method method, int amount) { return std::to_string(amount) + Rules(method).itemSuffix; }

std::string ShownAmount(Method method, int amount) { return Rules(method).shownPrefix + std::to_string(amount); }

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  // Comparing plain byte ranges ignores the locale and leaves multi-byte UTF-8 characters intact,
  // as their bytes all lie above Z.
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

std::string PayoutRequestTime(std::int64_t unixSeconds) {
  std::time_t seconds = static_cast<std::time_t>(unixSeconds);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  // tm_mon counts from 0 and tm_year from 1900, hence the additions; second 0 gives "01/01/1970
  // 00:00:00".
  return fmt::format("{:02}/{:02}/{:04} {:02}:{:02}:{:02}", utc.tm_mon + 1, utc.tm_mday, utc.tm_year + 1900,
                     utc.tm_hour, utc.tm_min, utc.tm_sec);
}

}  // namespace CashOut
