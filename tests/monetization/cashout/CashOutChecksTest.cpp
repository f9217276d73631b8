// The cash-out panels' field checks, amounts and request time, as plain functions.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monetization/CashOutChecks.h"

using CashOut::Method;

TEST(CashOutChecks, NamesNeedMoreThanFourCharactersCountedAsThePhoneCountsThem) {
  // Length is counted in UTF-16 units, not bytes: "Zoë " takes five bytes but is four units, so it
  // fails. Nothing is trimmed, which is why five spaces pass.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", false},          {"Asha", false},       {"A Rao", true},  {"     ", true},
      {"Zoë ", false},      {"Zoë R", true},       // a two-byte letter is one character
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", false},  // two emoji: four UTF-16 units
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80!", true},  // and one more: five
  };
  for (const auto& [name, valid] : cases) EXPECT_EQ(CashOut::IsValidFullName(name), valid) << name;
}

TEST(CashOutChecks, TheEmailPatternIsCaseInsensitiveAndAnchoredAtBothEnds) {
  // The refused addresses each break one rule: a hyphen at the edge of a domain label, a leading
  // or doubled dot before the "@", a second "@", a domain without a dot, or a letter outside ASCII
  // in the domain.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"asha.rao@example.com", true},
      {"Foo.Bar@Example.COM", true},
      {"a@b.c", true},
      {"a@b.c\n", true},  // the end anchor lets one line feed pass
      {"a@b.c\n\n", false},
      {"a@b.c ", false},
      {"a@b", false},  // no dot after the "@"
      {"a@example", false},
      {"a@-b.com", false},
      {"a@b-.com", false},
      {"a..b@example.com", false},
      {".a@example.com", false},
      {"x`{|}~!#$%&'*+/=?^_-@example.org", true},
      {"two@@example.com", false},
      {"noatsign.example.com", false},
      {"", false},
      {"asha@ex\xC3\xA4mple.com", false},
  };
  for (const auto& [email, valid] : cases) EXPECT_EQ(CashOut::IsValidPaypalEmail(email), valid) << email;
}

TEST(CashOutChecks, PaytmNumbersAreExactlyTenCharactersOfAnyKind) {
  // Only the length decides. "98 765 432" passes because its two spaces count towards the ten.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"987654321", false}, {"9876543210", true}, {"98765432101", false}, {"abcdefghij", true}, {"98 765 432", true},
      {"", false},
  };
  for (const auto& [number, valid] : cases) EXPECT_EQ(CashOut::IsValidPaytmNumber(number), valid) << number;
}

TEST(CashOutChecks, EachDropDownIndexBuysItsItemAtItsPrice) {
  struct Case {
    Method method;
    int index;
    int amount;
    const char* item;
    int coins;
    const char* shown;
  };
  // Both methods charge the same coins at the same index: 15000, 40000 and 80000.
  const std::vector<Case> cases = {
      {Method::Paypal, 0, 1, "1 USD", 15000, "$1"},      {Method::Paypal, 1, 3, "3 USD", 40000, "$3"},
      {Method::Paypal, 2, 5, "5 USD", 80000, "$5"},      {Method::Paytm, 0, 50, "50 RS", 15000, "Rs 50"},
      {Method::Paytm, 1, 150, "150 RS", 40000, "Rs 150"}, {Method::Paytm, 2, 250, "250 RS", 80000, "Rs 250"},
  };
  for (const Case& c : cases) {
    // The -1 is no real amount, so an index that is not recognized shows up as a mismatch here.
    int amount = CashOut::AmountForIndex(c.method, c.index, -1);
    EXPECT_EQ(amount, c.amount) << c.item;
    EXPECT_EQ(CashOut::ItemId(c.method, amount), c.item);
    EXPECT_EQ(CashOut::CoinsCharged(c.method, amount), c.coins) << c.item;
    EXPECT_EQ(CashOut::ShownAmount(c.method, amount), c.shown);
  }
  // An index outside 0 to 2 leaves the amount as it was.
  for (int index : {-1, 3, 99}) {
    // The last argument is the amount already chosen, and it must come back untouched.
    EXPECT_EQ(CashOut::AmountForIndex(Method::Paypal, index, 3), 3) << index;
    EXPECT_EQ(CashOut::AmountForIndex(Method::Paytm, index, 250), 250) << index;
  }
  // The first amount equals the one at index 0, so a panel whose drop-down was never touched
  // agrees with its first option.
  EXPECT_EQ(CashOut::Rules(Method::Paypal).firstAmount, 1);
  EXPECT_EQ(CashOut::Rules(Method::Paytm).firstAmount, 50);
}

TEST(CashOutChecks, TheRequestTimeIsUtcMonthDayYearWithTwoDigitFieldsOnA24HourClock) {
  // The time is 12690 seconds into its day: 3 hours, 31 minutes and 30 seconds. The leading zero
  // of "03" shows the padding, and the next line is the last second of a day.
  EXPECT_EQ(CashOut::PayoutRequestTime(1797737490), "12/20/2026 03:31:30");
  EXPECT_EQ(CashOut::PayoutRequestTime(1798329599), "12/26/2026 23:59:59");
  EXPECT_EQ(CashOut::PayoutRequestTime(0), "01/01/1970 00:00:00");
  EXPECT_EQ(CashOut::LowerCase("Foo.Bar@Example.COM"), "foo.bar@example.com");
  // Digits pass through unchanged, so the same function serves e-mail addresses and Paytm numbers.
  EXPECT_EQ(CashOut::LowerCase("98765ABCDE"), "98765abcde");
}
