#pragma once
// The durable outbox of currency credits. Every credit the player earned is written here, and
// flushed to disk, before it is sent to the backend; it leaves only when the backend answered
// it (applied) or refused it for good. Each credit carries an idempotency key, so a credit that
// the backend applied but whose answer was lost is applied once when it is sent again.
//
// Entries survive a restart of the game (they live in the preference store under OUTBOX_KEY);
// their retry schedule does not: after a restart every entry is due at once.
//
// Retry schedule after a failed attempt: FIRST_RETRY_SECONDS, doubling, at most
// MAX_RETRY_SECONDS (1, 2, 4, ... 64, 64, ...).
//
// Main thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {
class PreferenceStore;
}

struct CoinCredit {
  std::string idempotencyKey;
  std::string currency;  // "CO" or "RS"
  int amount = 0;
  std::string source;    // grant source sent in CustomTags.GrantSource; empty: none
  int attempts = 0;      // failed attempts so far
  // Not stored:
  double nextAttemptAt = 0.0;  // real time at which the entry may be sent again
  bool inFlight = false;       // a request for it is outstanding
};

class CoinOutbox {
 public:
  static constexpr const char* OUTBOX_KEY = "CoinOutboxKey";
  static constexpr double FIRST_RETRY_SECONDS = 1.0;
  static constexpr double MAX_RETRY_SECONDS = 64.0;

  // Loads the entries kept in `store`. A stored outbox that cannot be read is kept aside under
  // OUTBOX_KEY + ".unreadable" (never overwritten or dropped) and logged.
  explicit CoinOutbox(Engine::PreferenceStore& store);

  // Stores a new credit durably (flushes the store) and returns it. A failing flush is logged;
  // the entry is kept in memory and written with the next successful flush.
  CoinCredit& Add(std::string_view currency, int amount, std::string_view source);
  // The backend applied or refused the credit: it leaves the outbox (flushed).
  void Remove(const std::string& idempotencyKey);
  // A failed attempt: counts it and schedules the next one from `now`.
  void ScheduleRetry(const std::string& idempotencyKey, double now);
  // Makes every entry that is not in flight due at once (after a login, for example).
  void MakeAllDue();

  CoinCredit* Find(const std::string& idempotencyKey);
  // Entries not in flight whose next attempt is due at `now`, oldest first.
  std::vector<CoinCredit*> Due(double now);
  const std::vector<CoinCredit>& Entries() const { return entries; }
  std::size_t Size() const { return entries.size(); }
  bool Empty() const { return entries.empty(); }

  // Delay before attempt number attempts + 1.
  static double BackoffSeconds(int attempts);

 private:
  void Save();

  Engine::PreferenceStore& store;
  std::vector<CoinCredit> entries;
};
