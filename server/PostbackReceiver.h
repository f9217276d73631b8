#pragma once
// The server-to-server postbacks of the survey and offerwall providers: a provider's server
// tells the backend about each reward it made, as survey networks do, with a GET of
//
//   /postback/survey?tx_id=..&user_id=..&reward=..&provider=..&ts=..&sig=..
//   /postback/offerwall?...   (the same parameters)
//
//   tx_id     the provider's transaction id: 1 to 64 of A-Z a-z 0-9 - _ ; unique per reward
//   user_id   the player's PlayFabId (an account of this backend)
//   reward    coins, 1 to MAX_REWARD
//   provider  1 to 32 of a-z ("pollfish", "theoremreach", "adjoe")
//   ts        Unix seconds when the provider made the reward
//   sig       64 hex digits: HMAC-SHA256 keyed with the secret the backend shares with the
//             provider (BackendOptions::postbackSecret), of the query text before "&sig=" as
//             received
//
// Each accepted postback is kept once per transaction id (table postbacks: the fields, the
// signed text and the time it arrived); the same postback again (a provider retrying) answers
// 200 "1" as the first did and records nothing new; another reward under a used transaction id
// is refused (409). Malformed or unknown input is refused with 400 and a line naming the field;
// nothing is stored for it. The answer is text: "1" for accepted (what providers look for).
//
// The receiver records; it does not decide what a postback proves. The signature is kept as
// sent, with the text it signs, for the check of the grants that name the transaction.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "server/BackendStore.h"

namespace Server {

struct Postback {
  std::string kind;  // "survey" or "offerwall"
  std::string transactionId;
  std::string playFabId;
  int64_t reward = 0;
  std::string provider;
  int64_t sentSeconds = 0;
  std::string signature;
  std::string signedText;  // the query before "&sig=", as received
  int64_t receivedMs = 0;
};

class PostbackReceiver {
 public:
  static constexpr const char* PATH_PREFIX = "/postback/";
  static constexpr int64_t MAX_REWARD = 1'000'000;
  static constexpr std::size_t MAX_QUERY_BYTES = 2048;
  static const char* Schema();

  PostbackReceiver(BackendStore& store, std::string secret, BackendClock clock = SystemClockMs);

  struct Answer {
    int status = 200;
    std::string body;  // text/plain
  };
  // `path` is the decoded request path (starting with PATH_PREFIX), `query` the raw query
  // text after '?'. Safe to call from any worker thread.
  Answer Receive(std::string_view path, std::string_view query);

  // The recorded postback of a transaction, if any.
  std::optional<Postback> Find(const std::string& transactionId);
  // The shared secret the providers sign with (empty when none is set: nothing can be proven).
  const std::string& Secret() const { return secret; }

  // Splits and percent-decodes a query; nothing (with `error` set) for a malformed one or a
  // parameter given twice.
  static std::optional<std::map<std::string, std::string>> ParseQuery(std::string_view query, std::string& error);

 private:
  BackendStore& store;
  std::string secret;
  BackendClock clock;
};

}  // namespace Server
