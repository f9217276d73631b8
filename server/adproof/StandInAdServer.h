#pragma once
// The server side of the desktop stand-in ad network (platform/ads/StandInAdNetwork), so the
// whole path of a proven rewarded video runs on this machine as it does with a real network:
// the app's ad SDK reports a video watched to its end to its network's server, and that server
// sends the signed reward callback to the backend's receiver (AdRewardCallbacks), server to
// server, over HTTP.
//
//   GET /standin-ads/reward?user_id=PLAYFABID&custom_data=REWARDID&ad_unit=Default
//     200 TXID   the callback was delivered and the backend recorded it
//     202 TXID   not delivered yet: it is sent again a few times in the background
//     400 LINE   a malformed report; 502 LINE the backend refused the callback (why)
//
// The network signs with a P-256 key of its own: read from `keyFile` (PEM), or made at first
// start and written there readable by its owner only. Its public half is what the backend's
// verifier trusts, under the key's id. The private key never leaves this object and is never
// logged.
//
// The stand-in pays every video it is told about, as it has no real ad to watch; it runs
// only inside the game's embedded backend and with `serve --stand-in-ads`, never by default
// on a backend other people reach.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "server/BackendStore.h"
#include "server/adproof/AdSignature.h"

namespace Server {

class StandInAdServer {
 public:
  static constexpr const char* PATH = "/standin-ads/reward";
  static constexpr const char* PATH_PREFIX = "/standin-ads/";
  static constexpr const char* NETWORK_NAME = "standin";
  static constexpr const char* REWARD_ITEM = "Reward";
  static constexpr int REWARD_AMOUNT = 1;
  static constexpr const char* KEY_FILE_NAME = "stand-in-ad-network-key.pem";
  static constexpr int DELIVERY_ATTEMPTS = 5;

  explicit StandInAdServer(BackendClock clock = SystemClockMs);
  ~StandInAdServer();
  StandInAdServer(const StandInAdServer&) = delete;
  StandInAdServer& operator=(const StandInAdServer&) = delete;

  // Reads the key from `keyFile`, or makes one and writes it there (owner-only permissions);
  // an empty path keeps a fresh key in memory for this run. False with `error`.
  bool Open(const std::filesystem::path& keyFile, std::string& error);
  const EcKey& Key() const { return key; }

  // Where callbacks go: the backend's receiver (AdRewardCallbacks::PATH) at host:port.
  void SetCallbackTarget(std::string host, int port);
  // Stops the background deliveries (the ones not sent yet are dropped).
  void Stop();

  struct Answer {
    int status = 200;
    std::string body;
  };
  // A report from the app's SDK (`query` after '?'). Any worker thread.
  Answer Report(std::string_view query);

  // The callback query for a reward, signed: what the network sends.
  std::string SignedCallbackQuery(const std::string& playFabId, const std::string& rewardId, const std::string& adUnit,
                                  const std::string& transactionId, int64_t signedMs) const;

 private:
  struct Delivery {
    std::string query;
    int attempts = 0;
  };
  // One GET of the callback; the HTTP status (0: no answer) and the answer's text.
  std::pair<int, std::string> Deliver(const std::string& query, std::chrono::milliseconds timeout) const;
  void RetryLoop();

  BackendClock clock;
  EcKey key;
  std::string host;
  int port = 0;
  mutable std::mutex mutex;
  std::condition_variable wake;
  std::deque<Delivery> retries;
  bool stopping = false;
  std::thread retryThread;
};

}  // namespace Server
