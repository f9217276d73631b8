#include "server/PostbackProofs.h"

#include <fmt/format.h>

namespace Server {
namespace {

WireError PostbackRefusal(std::string message) {
  WireError error{WireErrorKind::InvalidParams, std::move(message)};
  error.details[PostbackProofs::POSTBACK_TAG] = {error.message};
  return error;
}

}  // namespace

std::optional<WireError> PostbackProofs::CheckAndSpend(SqlConnection& db, const CurrencyChange& change,
                                                       int64_t nowMs, GrantProofs& proofs) {
  if (change.currency != title.policy.coinCurrency || !change.grantSource) return std::nullopt;
  const std::string& source = *change.grantSource;
  const char* kind = source == rules.surveySource ? "survey" : source == rules.offerwallSource ? "offerwall" : nullptr;
  if (!kind) return std::nullopt;
  auto tag = change.proofTags.find(POSTBACK_TAG);
  if (tag == change.proofTags.end() || tag->second.empty())
    return PostbackRefusal(fmt::format("A \"{}\" grant must name the provider's transaction in CustomTags.{}", source,
                                       POSTBACK_TAG));
  const std::string& transaction = tag->second;
  std::string foundKind, player;
  int64_t reward = 0;
  bool verified = false, paid = false;
  {
    auto row = db.Query(
        "SELECT kind, playfab_id, reward, verified_ms, paid_ms FROM postbacks WHERE transaction_id = ?1", transaction);
    if (row.Step()) {
      foundKind = row.Text(0);
      player = row.Text(1);
      reward = row.Int(2);
      verified = !row.IsNull(3);
      paid = !row.IsNull(4);
    }
  }
  // Another player's postback is answered as a missing one: a grant learns nothing of others.
  // The provider's server may still be sending it, so the refusal is marked for the client,
  // which may send the grant again later.
  if (player != change.playFabId) {
    WireError refusal = PostbackRefusal(
        fmt::format("No postback of transaction \"{}\" has reached the backend for this player", transaction));
    refusal.details[PENDING_DETAIL] = {transaction};
    return refusal;
  }
  if (foundKind != kind)
    return PostbackRefusal(fmt::format("The postback of \"{}\" came for the {}, not the {}", transaction, foundKind,
                                       kind));
  if (!verified)
    return PostbackRefusal(fmt::format("The postback of \"{}\" was kept without a signature check", transaction));
  if (paid) return PostbackRefusal(fmt::format("The postback of \"{}\" was already paid", transaction));
  if (reward != change.amount)
    return PostbackRefusal(fmt::format("The postback of \"{}\" pays {} coins, not {}", transaction, reward,
                                       change.amount));
  // Spent in the grant's own transaction: it pays once, and a grant rolled back spends nothing.
  db.Execute("UPDATE postbacks SET paid_ms = ?1 WHERE transaction_id = ?2", nowMs, transaction);
  proofs.Add(PROOF_PREFIX + transaction);
  return std::nullopt;
}

}  // namespace Server
