#pragma once
// The durable outbox of payout requests, on the durable queue of services/DurableQueue.h
// (preference key OUTBOX_KEY). A cash-out's request is written here, and flushed to disk, before
// the coins are spent on it; it leaves only when the payout server answered it (accepted, or
// refused for good). So a request whose post was lost, or that was made while the payout server
// was down, or before the game was closed, still arrives: the server records a request once per
// purchased item, so sending one again never pays twice.
//
// A cash-out's entry first waits for its purchase (AwaitsPurchase: the catalogue item, its price
// and currency; the purchase goes to the backend under the entry's idempotency key). Only the
// backend's answer completes it: bought, the purchase's item instance joins the form (Complete)
// and the request may go; refused, the entry leaves and nothing is posted. Entries of older
// versions of the game hold no purchase: they were bought already and are ready to go.
//
// Entries keep their order across restarts; only the oldest ready entry is offered (Next), once
// it is due: requests arrive in the order they were made. Retry schedule after a failed
// attempt: the queue's (1, 2, 4, ... 64, 64, ... seconds).
//
// An entry holds the request's form fields (the player's name and account among them) only
// until it is delivered; nothing of it is logged.
//
// Main thread only.

#include <string>
#include <string_view>
#include <vector>

#include "platform/net/HttpClient.h"
#include "services/DurableQueue.h"

namespace Engine {
class PreferenceStore;
}

// The purchase a cash-out's request waits for.
struct PayoutPurchase {
  std::string itemId;          // "5 USD"
  int price = 0;               // the coins charged
  std::string currency;        // "CO"
  std::string catalogVersion;  // empty: the title's default catalogue
};

struct PayoutPost : Corvane::QueuedEntry {
  std::string path;               // "PaypalPayout.php": joined to the payout server's address when sent
  Engine::HttpFormFields fields;  // in the order they are posted
  bool awaitsPurchase = false;    // its purchase has not been answered yet
  PayoutPurchase purchase;        // while awaitsPurchase
};

class PayoutOutbox {
 public:
  static constexpr const char* OUTBOX_KEY = "PayoutOutboxKey";
  static constexpr const char* UNREADABLE_SUFFIX = Corvane::DurableQueueStorage::UNREADABLE_SUFFIX;
  // The form field naming the bought item instance: the payout server pays only against it.
  static constexpr const char* ITEM_INSTANCE_FIELD = "ItemInstanceId";

  explicit PayoutOutbox(Engine::PreferenceStore& store);

  // Stores a cash-out's request that waits for `purchase`, under a new idempotency key, durably
  // (flushes the store), and returns it. A failing flush is logged and SavedToDisk() turns
  // false; the entry is kept in memory and written later.
  PayoutPost& AddAwaitingPurchase(std::string_view path, Engine::HttpFormFields fields, PayoutPurchase purchase);
  // Its purchase was bought as `itemInstanceId`: the instance joins the form, the request is ready.
  void Complete(const std::string& key, const std::string& itemInstanceId);
  bool SavedToDisk() const { return queue.SavedToDisk(); }
  bool RetrySave() { return queue.RetrySave(); }
  // Answered (or its purchase refused): it leaves the outbox (flushed).
  void Remove(const std::string& key) { queue.Remove(key); }
  // A failed attempt: counts it and schedules the next one `delaySeconds` after `now`
  // (negative: the back-off of its attempts).
  void ScheduleRetry(const std::string& key, double now, double delaySeconds = -1.0) {
    queue.ScheduleRetry(key, now, delaySeconds);
  }

  // The oldest entry that is ready (not waiting for its purchase), when it is not in flight and
  // due at `now`; else null.
  PayoutPost* Next(double now);
  PayoutPost* Find(const std::string& key) { return queue.Find(key); }
  const std::vector<PayoutPost>& Entries() const { return queue.Entries(); }
  bool Empty() const { return queue.Entries().empty(); }

 private:
  Corvane::DurableQueue<PayoutPost> queue;
};
