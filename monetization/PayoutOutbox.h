#pragma once
// The durable outbox of payout requests. A cash-out's request is written here, and flushed to
// disk, before it is sent; it leaves only when the payout server answered it (accepted, or
// refused for good). So a request whose post was lost, or that was made while the payout
// server was down, or before the game was closed, still arrives: the server records a request
// once per purchased item, so sending one again never pays twice.
//
// Entries survive a restart of the game (preference store, OUTBOX_KEY) and keep their order;
// their retry schedule does not: after a restart every entry is due at once. Only the oldest
// entry is offered (Next), once it is due: requests arrive in the order they were made.
// Retry schedule after a failed attempt: the coin outbox's (1, 2, 4, ... 64, 64, ... seconds).
//
// An entry holds the request's form fields (the player's name and account among them) only
// until it is delivered; nothing of it is logged. A stored entry that cannot be read is set
// aside under OUTBOX_KEY + ".unreadable" (or "-2", "-3", ...: a kept copy is never overwritten).
//
// Main thread only.

#include <string>
#include <string_view>
#include <vector>

#include "platform/net/HttpClient.h"

namespace Engine {
class PreferenceStore;
}

struct PayoutPost {
  std::string key;                // random, names the entry
  std::string path;               // "PaypalPayout.php": joined to the payout server's address when sent
  Engine::HttpFormFields fields;  // in the order they are posted
  int attempts = 0;               // failed attempts so far
  // Not stored:
  double nextAttemptAt = 0.0;  // network-clock time at which it may be sent again
  bool inFlight = false;
};

class PayoutOutbox {
 public:
  static constexpr const char* OUTBOX_KEY = "PayoutOutboxKey";
  static constexpr const char* UNREADABLE_SUFFIX = ".unreadable";

  explicit PayoutOutbox(Engine::PreferenceStore& store);

  // Stores a new request durably (flushes the store) and returns it. A failing flush is
  // logged and SavedToDisk() turns false; the entry is kept in memory and written later.
  PayoutPost& Add(std::string_view path, Engine::HttpFormFields fields);
  bool SavedToDisk() const { return savedToDisk; }
  bool RetrySave();
  // Answered: it leaves the outbox (flushed).
  void Remove(const std::string& key);
  // A failed attempt: counts it and schedules the next one `delaySeconds` after `now`
  // (negative: the back-off of its attempts).
  void ScheduleRetry(const std::string& key, double now, double delaySeconds = -1.0);

  // The oldest entry, when it is not in flight and due at `now`; else null.
  PayoutPost* Next(double now);
  PayoutPost* Find(const std::string& key);
  const std::vector<PayoutPost>& Entries() const { return entries; }
  bool Empty() const { return entries.empty(); }

 private:
  void Save();
  std::string FreeAsideKey() const;

  Engine::PreferenceStore& store;
  std::vector<PayoutPost> entries;
  bool savedToDisk = true;
};
