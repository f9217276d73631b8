#pragma once
// Rewarded videos proven by the ad network, as the large networks do it with server-side
// verification: when a player has watched a rewarded video to its end, the network's server
// sends a signed callback to the backend, server to server:
//
//   GET /adreward/callback?ad_network=..&ad_unit=..&custom_data=..&reward_amount=..&reward_item=..
//       &timestamp=..&transaction_id=..&user_id=..&signature=..&key_id=..
//
//   ad_network      the network's name: 1 to 64 of A-Z a-z 0-9 . _ -
//   ad_unit         the ad unit shown: 1 to 128 of those and /
//   custom_data     the reward id the app set on the video before showing it (8 to 64 of
//                   A-Z a-z 0-9 - _); the app's grant names it in CustomTags.AdReward
//   reward_amount   the ad unit's reward, 0 to 1000000; reward_item its name (1 to 64 characters)
//   timestamp       Unix milliseconds when the network signed the callback
//   transaction_id  the network's id of this reward, unique: 1 to 128 of A-Z a-z 0-9 . _ -
//   user_id         the player's PlayFabId, set by the app with custom_data
//   signature       ECDSA P-256 / SHA-256 of the query text before "&signature=", exactly as
//                   received; DER, URL-safe base64 without padding
//   key_id          the network's key that signed, one of the keys registered here
//
// A callback is recorded once per transaction (table ad_rewards) when its key is known, its
// signature verifies, it is fresh (signed within the title's callbackWindowSeconds) and its
// player exists. The same callback again (a network retrying) answers 200 "1" as the first
// did; another callback under a used transaction id, or a second reward under one reward id of
// a player, is refused with 409; a bad signature with 403; an unknown key, a stale callback or
// a malformed one with 400 and a line naming why. Nothing is stored for a refusal.
//
// A verified video pays once: CheckAndSpend (a GrantProofCheck) makes every grant of the
// shop's video source name an unspent video of the same player, and SpendVideo does the same
// for the video multiplier of level coins and wheel prizes (server/proof/WinProofs). A grant
// whose video the network has not reported yet is refused with errorDetails.AdRewardPending:
// the app keeps it and sends it again, since callbacks may arrive after the app's grant.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "server/BackendStore.h"
#include "server/adproof/AdRewardRules.h"
#include "server/adproof/AdSignature.h"

namespace Server {

struct AdCallback {
  std::string adNetwork;
  std::string adUnit;
  std::string rewardId;  // custom_data
  int64_t rewardAmount = 0;
  std::string rewardItem;
  int64_t signedMs = 0;
  std::string transactionId;
  std::string playFabId;
  std::string keyId;
  std::string signature;   // as received (base64url)
  std::string signedText;  // the query before "&signature="
};

class AdRewardCallbacks : public GrantProofCheck {
 public:
  static constexpr const char* PATH = "/adreward/callback";
  static constexpr const char* REWARD_TAG = "AdReward";
  // Marks a refusal that passes once the network's callback arrives.
  static constexpr const char* PENDING_DETAIL = "AdRewardPending";
  static constexpr int64_t MAX_REWARD_AMOUNT = 1'000'000;
  static constexpr std::size_t MAX_QUERY_BYTES = 4096;
  // How far ahead of the backend's clock a network's clock may run.
  static constexpr int64_t FUTURE_SLACK_MS = 300'000;
  static const char* Schema();

  AdRewardCallbacks(const TitleConfig& title, const AdRewardRules& rules, BackendStore& store,
                    BackendClock clock = SystemClockMs);

  // Trusts callbacks signed with `publicKeyPem` under `keyId` (before serving, or at any time:
  // safe from any thread). False with `error` for a key that is not P-256.
  bool RegisterKey(const std::string& keyId, const std::string& publicKeyPem, std::string& error);

  struct Answer {
    int status = 200;
    std::string body;  // text/plain: "1" when recorded
  };
  // `query` is the raw query text after '?'. Safe to call from any worker thread.
  Answer Receive(std::string_view query);

  // Grants of the shop's video source (in the grant's transaction; see GrantProofCheck).
  // A grant it pays is proven by "ad:TXID", the network's transaction.
  std::optional<WireError> CheckAndSpend(SqlConnection& db, const CurrencyChange& change, int64_t nowMs,
                                         GrantProofs& proofs) override;
  // Spends the verified video the grant names in CustomTags.AdReward for `purpose` (the grant
  // source it pays): a refusal, or nothing once it is spent and "ad:TXID" added to `proofs`.
  // Writes nothing when it refuses.
  std::optional<WireError> SpendVideo(SqlConnection& db, const CurrencyChange& change, const std::string& purpose,
                                      int64_t nowMs, GrantProofs& proofs);

  // The recorded callback of a transaction, if any.
  std::optional<AdCallback> Find(const std::string& transactionId);

 private:
  std::optional<EcKey> Key(const std::string& keyId);

  const TitleConfig& title;
  AdRewardRules rules;
  BackendStore& store;
  BackendClock clock;
  std::mutex keysMutex;
  std::map<std::string, EcKey> keys;
};

}  // namespace Server
