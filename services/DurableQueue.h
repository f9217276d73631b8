#pragma once
// A durable queue of requests that must reach a server exactly once: each entry is written to
// the preference store, and flushed to disk, before it is sent; it leaves only when the server
// answered it. Every entry carries an idempotency key, so one whose answer was lost can be sent
// again without being applied twice. The coin outbox, the payout requests and the proofs of won
// plays all queue this way.
//
// Stored form: a JSON array of objects under one preference key, in the order they were added.
// Each object holds "key" (the idempotency key) and "attempts" (failed attempts so far); what
// else it holds is the entry type's own (its Format's read and write). The retry schedule is
// not stored: after a restart every entry is due at once.
//
// A stored entry that cannot be read (not an object, no key, a field of the wrong type, a
// number the game never writes) is set aside on its own, the readable ones stay: under
// storeKey + ".unreadable", or ".unreadable-2", "-3", ... when that key is taken, so a kept copy
// is never overwritten. A stored value that is not a list at all is kept aside as it was. It may
// be the player's coins or a payout paid for: it is kept for a person, never thrown away.
//
// Writes flush the store. A failing flush (a full disk) is logged once, SavedToDisk() turns
// false, and what the queue holds stays in memory; RetrySave() or the next change writes it.
//
// Main thread only.

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace Engine {
class PreferenceStore;
}

namespace Corvane {

// What every queued entry has. Entry types derive from it.
struct QueuedEntry {
  std::string idempotencyKey;
  int attempts = 0;  // failed attempts so far (stored)
  // Not stored:
  double nextAttemptAt = 0.0;  // clock time at which it may be sent again
  bool inFlight = false;       // a request for it is outstanding
};

// The wait before attempt number attempts + 1: 1 s, doubling, at most 64 s (1, 2, 4, ... 64, 64).
double RetryBackoffSeconds(int attempts);
inline constexpr double FIRST_RETRY_SECONDS = 1.0;
inline constexpr double MAX_RETRY_SECONDS = 64.0;

// A new random idempotency key (32 hex digits).
std::string NewIdempotencyKey();

// The stored side of a queue, free of the entry type: reading the list, setting aside what
// cannot be read, writing it back.
class DurableQueueStorage {
 public:
  static constexpr const char* UNREADABLE_SUFFIX = ".unreadable";

  // `logName` prefixes the log lines ("[logName] ..."); `what` names the entries in them
  // ("credit(s)", "payout request(s)").
  DurableQueueStorage(Engine::PreferenceStore& store, std::string storeKey, std::string logName, std::string what);

  // Reads the stored list; `read` is offered each object with its "key" and "attempts" checked
  // and returns false when it cannot take it. What was refused is set aside (see above); true
  // then: the caller writes the readable entries back, which puts the kept copy and the new list
  // on disk in one transaction.
  bool Load(const std::function<bool(const nlohmann::json& item, std::string key, int attempts)>& read);
  // Stores the list (an empty one deletes the key) and flushes.
  void Write(const nlohmann::json& list);
  bool SavedToDisk() const { return savedToDisk; }

 private:
  std::string FreeAsideKey() const;

  Engine::PreferenceStore& store;
  std::string storeKey;
  std::string logName;
  std::string what;
  bool savedToDisk = true;
};

template <class Entry>
class DurableQueue {
 public:
  struct Format {
    const char* storeKey;
    const char* logName;
    const char* what;
    // Fills what is the entry type's own; the key and attempts are set already. False: unreadable.
    bool (*read)(const nlohmann::json& item, Entry& entry);
    // Adds the entry type's own members to `item` (which holds the key and attempts already).
    void (*write)(const Entry& entry, nlohmann::json& item);
  };

  // Loads the entries kept in `store` (what cannot be read is set aside and logged).
  DurableQueue(Engine::PreferenceStore& store, const Format& format)
      : format(format), storage(store, format.storeKey, format.logName, format.what) {
    const bool setAside = storage.Load([this](const nlohmann::json& item, std::string key, int attempts) {
      Entry entry;
      entry.idempotencyKey = std::move(key);
      entry.attempts = attempts;
      if (!this->format.read(item, entry)) return false;
      entries.push_back(std::move(entry));
      return true;
    });
    if (setAside) Save();
  }

  // Stores the entry durably (a new key when it has none) and returns it.
  Entry& Add(Entry entry) {
    if (entry.idempotencyKey.empty()) entry.idempotencyKey = NewIdempotencyKey();
    entries.push_back(std::move(entry));
    Save();
    return entries.back();
  }
  // Answered: it leaves the queue (flushed).
  void Remove(const std::string& key) {
    auto before = entries.size();
    std::erase_if(entries, [&](const Entry& entry) { return entry.idempotencyKey == key; });
    if (entries.size() != before) Save();
  }
  // A failed attempt: counts it and schedules the next one `delaySeconds` after `now`
  // (negative: the back-off of its attempts).
  void ScheduleRetry(const std::string& key, double now, double delaySeconds = -1.0) {
    Entry* entry = Find(key);
    if (!entry) return;
    entry->inFlight = false;
    ++entry->attempts;
    entry->nextAttemptAt = now + (delaySeconds >= 0.0 ? delaySeconds : RetryBackoffSeconds(entry->attempts));
    Save();
  }
  // Every entry not in flight is due at once.
  void MakeAllDue() {
    for (Entry& entry : entries)
      if (!entry.inFlight) entry.nextAttemptAt = 0.0;
  }
  Entry* Find(const std::string& key) {
    for (Entry& entry : entries)
      if (entry.idempotencyKey == key) return &entry;
    return nullptr;
  }
  const Entry* Find(const std::string& key) const { return const_cast<DurableQueue*>(this)->Find(key); }
  // Entries not in flight whose next attempt is due at `now`, oldest first.
  std::vector<Entry*> Due(double now) {
    std::vector<Entry*> due;
    for (Entry& entry : entries)
      if (!entry.inFlight && entry.nextAttemptAt <= now) due.push_back(&entry);
    return due;
  }
  std::vector<Entry>& Entries() { return entries; }
  const std::vector<Entry>& Entries() const { return entries; }

  // Writes the entries as they are now (after a change made through Find or Entries).
  void Save() {
    nlohmann::json list = nlohmann::json::array();
    for (const Entry& entry : entries) {
      nlohmann::json item = {{"key", entry.idempotencyKey}, {"attempts", entry.attempts}};
      format.write(entry, item);
      list.push_back(std::move(item));
    }
    storage.Write(list);
  }
  bool SavedToDisk() const { return storage.SavedToDisk(); }
  // Writes the queue again; true when it is on disk now.
  bool RetrySave() {
    Save();
    return storage.SavedToDisk();
  }

 private:
  Format format;
  DurableQueueStorage storage;
  std::vector<Entry> entries;
};

// Reading helpers for the Format functions: true and `out` set when `item` holds `name` of the
// type; a number outside [least, INT_MAX] is not cut down to fit (it would send another amount
// than was earned), it makes the entry unreadable.
bool ReadText(const nlohmann::json& item, const char* name, std::string& out);
bool ReadWhole(const nlohmann::json& item, const char* name, int& out, long long least);

}  // namespace Corvane
