#pragma once
// The durable outbox of currency credits, and of the purchases that debit coins. Every credit
// the player earned, and every purchase the player asked for, is written here, and flushed to
// disk, before it is sent to the backend; it leaves only when the backend answered it (applied)
// or refused it for good. Each entry carries an idempotency key, so one that the backend applied
// but whose answer was lost is applied once when it is sent again: a credit is never lost, a
// purchase never charged twice. Purchases wait in line behind the credits earned before them,
// so the coins a purchase relies on reach the backend first.
//
// The entries are kept in the durable queue of services/DurableQueue.h (preference key
// OUTBOX_KEY; its retry schedule, its set-aside of unreadable entries, its writes). A credit held
// for the backend's daily limit keeps its hold (a UTC time) across restarts.
//
// Credits go out in the order they were earned: Next() offers only the oldest entry that is not
// held, and only once it is due, so one that failed holds back the ones behind it. A pause
// (a rate-limit answer) holds back the whole outbox.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "services/DurableQueue.h"

namespace Engine {
class PreferenceStore;
}

// One entry: a credit, or (with an item id) a purchase of that item for `amount` of `currency`.
struct CoinCredit : Corvane::QueuedEntry {
  std::string currency;  // "CO" or "RS"
  int amount = 0;        // a purchase: the price the game showed and the backend must confirm
  std::string source;    // grant source sent in CustomTags.GrantSource; empty: none
  std::string itemId;          // a purchase: the catalogue item; empty: a credit
  std::string catalogVersion;  // a purchase: its catalogue
  std::string play;            // a credit for a won level: the play whose verified win pays it
  std::string postback;        // a survey or offerwall credit: the provider's transaction id
  std::string adReward;        // a credit paid for a rewarded video: the video's reward id
  std::string proof;           // a proof of a won play (the verifyWin parameter as JSON); empty: none
  std::int64_t heldUntilUtc = 0;  // Unix seconds: refused for a daily limit, not sent before then
  // Not stored:
  int sends = 0;               // requests sent for it in this run
  bool fromEarlierRun = false; // loaded from the store: an earlier run may have sent it

  bool IsPurchase() const { return !itemId.empty(); }
  // A win's proof goes out in its place in the order: the credits it pays for come after it.
  bool IsProof() const { return !proof.empty(); }

  // Its answer may be the backend's replay of an answer given earlier (the idempotency key was
  // applied before), whose balance is out of date.
  bool MayBeReplayed() const { return fromEarlierRun || sends > 1; }
};

class CoinOutbox {
 public:
  static constexpr const char* OUTBOX_KEY = "CoinOutboxKey";
  static constexpr double FIRST_RETRY_SECONDS = Corvane::FIRST_RETRY_SECONDS;
  static constexpr double MAX_RETRY_SECONDS = Corvane::MAX_RETRY_SECONDS;

  static constexpr const char* UNREADABLE_SUFFIX = Corvane::DurableQueueStorage::UNREADABLE_SUFFIX;

  // Loads the entries kept in `store`. Entries that cannot be read are set aside (see above) and
  // logged; every readable one is kept.
  explicit CoinOutbox(Engine::PreferenceStore& store);

  // Stores a new credit durably (flushes the store) and returns it. A failing flush (a full
  // disk) is logged and SavedToDisk() turns false; the entry is kept in memory, and RetrySave()
  // or the next change writes it.
  // `play`: the play whose verified win pays it; `postback`: the provider transaction whose
  // postback pays it; `adReward`: the rewarded video it pays for (each empty: none).
  CoinCredit& Add(std::string_view currency, int amount, std::string_view source, std::string_view play = {},
                  std::string_view postback = {}, std::string_view adReward = {});
  // The proof of a won play (the verifyWin parameter, JSON text), stored the same way.
  CoinCredit& AddProof(std::string_view proof);
  // The same for a purchase of `itemId` from `catalogVersion` at `price`.
  // `idempotencyKey`: the purchase's key when the caller chose it (empty: a new one).
  CoinCredit& AddPurchase(std::string_view currency, int price, std::string_view catalogVersion,
                          std::string_view itemId, std::string_view idempotencyKey = {});
  // False while the last write of the outbox failed: what it holds lives in memory only.
  bool SavedToDisk() const { return queue.SavedToDisk(); }
  // Writes the outbox again; true when it is on disk now.
  bool RetrySave();
  // The backend applied or refused the credit: it leaves the outbox (flushed).
  void Remove(const std::string& idempotencyKey);
  // A failed attempt: counts it and schedules the next one from `now`.
  void ScheduleRetry(const std::string& idempotencyKey, double now);
  // Refused for a daily limit: not sent again before `untilUtc` (Unix seconds; stored).
  void Hold(const std::string& idempotencyKey, std::int64_t untilUtc);

  // Makes every entry that is not in flight due at once (after a login, for example). Holds for
  // a daily limit and a pause stay.
  void MakeAllDue();
  // Nothing is offered by Next() before `until` (network-clock seconds).
  void PauseUntil(double until) { pausedUntil = until; }
  double PausedUntil() const { return pausedUntil; }

  // The credit to send now, or null: the oldest entry not held at `utcNow`, when it is not in
  // flight, due at `now`, and the outbox is not paused.
  CoinCredit* Next(double now, std::int64_t utcNow);

  CoinCredit* Find(const std::string& idempotencyKey) { return queue.Find(idempotencyKey); }
  const CoinCredit* Find(const std::string& idempotencyKey) const { return queue.Find(idempotencyKey); }
  // Entries not in flight whose next attempt is due at `now`, oldest first (holds and the pause
  // not counted).
  std::vector<CoinCredit*> Due(double now) { return queue.Due(now); }
  const std::vector<CoinCredit>& Entries() const { return queue.Entries(); }
  std::size_t Size() const { return queue.Entries().size(); }
  bool Empty() const { return queue.Entries().empty(); }

  // Delay before attempt number attempts + 1.
  static double BackoffSeconds(int attempts) { return Corvane::RetryBackoffSeconds(attempts); }


 private:
  Corvane::DurableQueue<CoinCredit> queue;
  double pausedUntil = 0.0;
};
