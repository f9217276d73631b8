#pragma once
// The title's economy policy applied to one currency grant. Coins become real money, and the
// client sends its grants itself, so every grant is checked against what the same player was
// already granted: per-grant and per-day caps for each named source, sources that pay once,
// marker currencies that are set once, and a rate limit over all grants.

#include <cstdint>
#include <optional>
#include <string>

#include "server/GrantWindow.h"
#include "server/TitleConfig.h"
#include "server/WireError.h"

namespace Server {

// What one player was granted before (answered from the ledger inside the same transaction).
class GrantHistory {
 public:
  virtual ~GrantHistory() = default;
  // Grants of any currency applied at or after `sinceMs`: never fewer, and more only by the
  // rounding of server/GrantWindow.h.
  virtual int64_t GrantsSince(int64_t sinceMs) = 0;
  // Sum of coin grants with this source on one UTC day (Unix ms / MILLISECONDS_PER_DAY).
  virtual int64_t SourceTotalOnDay(const std::string& source, int64_t day) = 0;
  // Number of grants with this source, ever.
  virtual int64_t SourceGrantCount(const std::string& source) = 0;
  // Number of grants of this currency, ever.
  virtual int64_t CurrencyGrantCount(const std::string& currency) = 0;
};

struct GrantRequest {
  std::string currency;
  int32_t amount = 0;
  std::optional<std::string> source;  // CustomTags.GrantSource
  int64_t nowMs = 0;                  // Unix time in milliseconds
};

constexpr int64_t MILLISECONDS_PER_DAY = 86'400'000;

// Nothing when the grant may be applied; otherwise the refusal to answer with:
// InvalidParams with errorDetails {"GrantSource": [...]} for a cap or a source (and also
// {"DailyLimit": [source]} when only the source's daily cap refused it), or
// APIClientRequestRateLimitExceeded when the player grants too often.
std::optional<WireError> CheckGrant(const EconomyPolicy& policy, const GrantRequest& request,
                                    GrantHistory& history);

}  // namespace Server
