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
//             received (so a provider's own encoding and order are what is signed)
//
// The answers are what survey networks expect of a postback address, text/plain:
//   200 "1"  recorded; also a retry of a recorded postback (the provider stops sending it)
//   400      a malformed or missing parameter, an unknown player, a stale or early ts
//   403      a wrong or missing signature
//   409      another reward under a used transaction id
//   503      no shared secret is set (nothing can be checked, so nothing is taken); or the
//            database failed: the provider sends it again later
// Only a postback whose signature matched is stored (table postbacks, with the time it was
// checked); nothing is stored for any refusal. The signature is checked in constant time and
// before the database is asked anything, so an unsigned caller learns nothing about players.
//
// A recorded postback pays nothing by itself: the player's survey or offerwall grant names it
// (CustomTags.Postback, server/PostbackProofs.h) and is paid once, for the same player, kind
// and amount.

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
  std::optional<int64_t> verifiedMs;  // when its signature was checked (none: kept unchecked)
  std::optional<int64_t> paidMs;      // when a grant spent it
};

class PostbackReceiver {
 public:
  static constexpr const char* PATH_PREFIX = "/postback/";
  static constexpr int64_t MAX_REWARD = 1'000'000;
  static constexpr std::size_t MAX_QUERY_BYTES = 2048;
  static const char* Schema();

  PostbackReceiver(BackendStore& store, std::string secret, BackendClock clock = SystemClockMs,
                   PostbackRules rules = {});

  struct Answer {
    int status = 200;
    std::string body;  // text/plain
  };
  // `path` is the decoded request path (starting with PATH_PREFIX), `query` the raw query
  // text after '?'. Safe to call from any worker thread.
  Answer Receive(std::string_view path, std::string_view query);

  // The recorded postback of a transaction, if any.
  std::optional<Postback> Find(const std::string& transactionId);
  // The lower-case hex HMAC-SHA256 of `signedText` keyed with `secret`, as providers sign.
  static std::string Sign(std::string_view secret, std::string_view signedText);

  // Splits and percent-decodes a query; nothing (with `error` set) for a malformed one or a
  // parameter given twice.
  static std::optional<std::map<std::string, std::string>> ParseQuery(std::string_view query, std::string& error);

 private:
  BackendStore& store;
  std::string secret;
  BackendClock clock;
  PostbackRules rules;
};

}  // namespace Server
