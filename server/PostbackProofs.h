#pragma once
// Survey and offerwall coins paid only against the provider's own word: with "postbacks" in the
// title, a grant of the survey or offerwall source names the provider's transaction in
// CustomTags.Postback, and is paid once, only when the backend received a postback under that
// transaction whose signature it checked (server/PostbackReceiver.h), for the same player, of
// the same kind and for the same number of coins. A refusal answers InvalidParams with
// errorDetails.Postback and changes nothing; one for a postback that has not come also carries
// errorDetails.PostbackPending, as the provider's server may still be sending it.

#include <optional>

#include "server/BackendStore.h"
#include "server/TitleConfig.h"

namespace Server {

class PostbackProofs : public GrantProofCheck {
 public:
  static constexpr const char* POSTBACK_TAG = "Postback";
  // Marks (in errorDetails) the refusal of a grant whose postback has not come (yet).
  static constexpr const char* PENDING_DETAIL = "PostbackPending";
  // What a paid grant records as its proof: PROOF_PREFIX + the transaction id (for the survey
  // and the offerwall alike: both are provider postbacks).
  static constexpr const char* PROOF_PREFIX = "survey:";

  PostbackProofs(const TitleConfig& title, PostbackRules rules) : title(title), rules(std::move(rules)) {}

  std::optional<WireError> CheckAndSpend(SqlConnection& db, const CurrencyChange& change, int64_t nowMs,
                                         GrantProofs& proofs) override;

 private:
  const TitleConfig& title;
  PostbackRules rules;
};

}  // namespace Server
