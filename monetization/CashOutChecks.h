#pragma once
// What the cash-out panels check and write, as plain functions (no scene needed):
// the field checks, the amounts and prices of the drop-down, and the payout request's time.
//
// Lengths are counted in UTF-16 code units, as the phone's text fields count them: a
// character beyond U+FFFF (most emoji) counts two.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace CashOut {

// The game's name as the build sets it, sent with every payout request.
inline constexpr const char* PRODUCT_NAME = "Ringfall";

enum class Method { Paypal, Paytm };

// How the twin panels differ, one record per method.
struct MethodRules {
  const char* component;     // the log prefix's name
  int firstAmount;           // the amount on the first frame (drop-down index 0)
  int amountStep;            // amount = amountStep * index + firstAmount
  const char* itemSuffix;    // catalogue item id = amount + suffix
  const char* shownPrefix;   // success page amount = prefix + amount
  const char* postPath;      // after the payout server's base address
  const char* accountField;  // the post's field of the account
  const char* amountField;   // the post's field of the amount
};

const MethodRules& Rules(Method method);

std::size_t Utf16Length(std::string_view utf8);
// Longer than 4 characters, any characters (spaces included).
bool IsValidFullName(std::string_view text);
// The whole text matches the PayPal e-mail pattern, letter case ignored.
bool IsValidPaypalEmail(std::string_view text);
// Exactly 10 characters; digits are not required.
bool IsValidPaytmNumber(std::string_view text);

// The amount of drop-down index `index` (0..2), or `current` for any other index.
int AmountForIndex(Method method, int index, int current);
// The coins charged: 15000 for 1 dollar or 50 rupees, 40000 for 3 dollars or 150 rupees,
// 80000 for anything else.
int CoinsCharged(Method method, int amount);
std::string ItemId(Method method, int amount);      // "5 USD", "150 RS"
std::string ShownAmount(Method method, int amount);  // "$5", "Rs 150"

// Letters A-Z become a-z; every other byte stays as typed.
std::string LowerCase(std::string_view text);
// The request time in UTC as month/day/year hours:minutes:seconds, two-digit fields and a
// 24-hour clock: "12/20/2026 03:31:30".
std::string PayoutRequestTime(std::int64_t unixSeconds);

}  // namespace CashOut
