/*
 * Decides whether a client may be granted an amount of a currency, returning nothing when it may
 * and the refusal otherwise. CheckGrant picks the rules by currency: the coin currency is checked
 * by the source it names, a marker currency by its own rule, and other currencies are refused.
 * Both paths test the amount first, then the once-per-player rule, then the shared rate limit;
 * coins also have a daily total. What was granted before comes from the GrantHistory passed in.
 */
#include "server/GrantGuard.h"

#include <fmt/format.h>

namespace Server {
namespace {

WireError PolicyRefusal(std::string message) {
  // The text is moved into the error, so the next line has to read it back from there.
  WireError error{WireErrorKind::InvalidParams, std::move(message)};
  error.details["GrantSource"] = {error.message};
  return error;
}

std::optional<WireError> CheckRate(const EconomyPolicy& policy, const GrantRequest& request,
                                   GrantHistory& history) {
  // The grant being checked is not counted yet: with a limit of 10, nine earlier grants in the
  // window let it pass and ten refuse it.
  if (history.GrantsSince(request.nowMs - GRANT_WINDOW_MS) < policy.maxGrantsPerMinute) return std::nullopt;
  return WireError{WireErrorKind::APIClientRequestRateLimitExceeded,
                   fmt::format("At most {} currency grants per minute are allowed; try again later",
                               policy.maxGrantsPerMinute)};
}

std::optional<WireError> CheckMarkerGrant(const EconomyPolicy& policy, const MarkerGrantRule& rule,
                                          const GrantRequest& request, GrantHistory& history) {
  if (request.amount > rule.maxPerGrant)
    return PolicyRefusal(fmt::format("{} is granted at most {} at a time", request.currency, rule.maxPerGrant));
  if (rule.oncePerPlayer && history.CurrencyGrantCount(request.currency) > 0)
    return PolicyRefusal(fmt::format("{} is granted once per player and was already granted", request.currency));
  return CheckRate(policy, request, history);
}

std::optional<WireError> CheckCoinGrant(const EconomyPolicy& policy, const GrantRequest& request,
                                        GrantHistory& history) {
  if (!request.source || request.source->empty())
    return PolicyRefusal(fmt::format("A {} grant must name its source in CustomTags.GrantSource", request.currency));
  auto it = policy.grantSources.find(*request.source);
  if (it == policy.grantSources.end())
    return PolicyRefusal(fmt::format("Unknown grant source \"{}\"", *request.source));
  // Refers to the policy's own key, which equals the name the client sent.
  const std::string& source = it->first;
  const GrantSourceRule& rule = it->second;
  if (request.amount > rule.maxPerGrant)
    return PolicyRefusal(fmt::format("Grant source \"{}\" pays at most {} per grant", source, rule.maxPerGrant));
  if (rule.oncePerPlayer && history.SourceGrantCount(source) > 0)
    return PolicyRefusal(fmt::format("Grant source \"{}\" pays once per player and was already paid", source));
  if (auto refusal = CheckRate(policy, request, history)) return refusal;
  // Whole-number division turns the time into a day number, so the total starts afresh at midnight
  // UTC.
  int64_t today = history.SourceTotalOnDay(source, request.nowMs / MILLISECONDS_PER_DAY);
  // With a daily limit of 1000 and 900 already paid, a grant of 100 passes and 101 is refused
  // whole, not cut down to fit.
  if (today + request.amount > rule.maxPerDay) {
    WireError refusal = PolicyRefusal(fmt::format(
        "Grant source \"{}\" pays at most {} per player and day; {} already paid today", source, rule.maxPerDay, today));
    // The one refusal that passes with the UTC day: a client may keep the grant and send it
    // again tomorrow, so it is marked for machines and not only in words.
    refusal.details["DailyLimit"] = {source};
    return refusal;
  }
  return std::nullopt;
}

}  // namespace

std::optional<WireError> CheckGrant(const EconomyPolicy& policy, const GrantRequest& request,
                                    GrantHistory& history) {
  if (request.currency == policy.coinCurrency) return CheckCoinGrant(policy, request, history);
  auto marker = policy.markerGrants.find(request.currency);
  if (marker != policy.markerGrants.end()) return CheckMarkerGrant(policy, marker->second, request, history);
  return PolicyRefusal(fmt::format("The title grants no {} to clients", request.currency));
}

}  // namespace Server
