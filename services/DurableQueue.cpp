/*
 * Keeps a queue's entries as one JSON text in the preference store, and supplies the retry wait,
 * key and field reading helpers that queues build on. Load parses the text, offers each
 * well-formed entry to the caller's reader and copies the refused ones to a spare key. It flushes
 * nothing itself, so a true result has to be followed by Write. Write replaces the whole list,
 * flushes, and records in savedToDisk whether that worked.
 */
#include "services/DurableQueue.h"

#include <climits>
#include <cstdint>

#include <fmt/format.h>

#include "platform/device/Device.h"
#include "platform/runtime/Log.h"
#include "platform/storage/PreferenceStore.h"

namespace Corvane {

namespace {
constexpr std::size_t IDEMPOTENCY_KEY_BYTES = 16;
}

// The wait doubles attempts - 1 times: 1 attempt gives 1 s, 4 give 8 s, 7 give 64 s. Zero gives 1
// s too, and the loop stops at the cap, so a huge count costs no extra turns.
double RetryBackoffSeconds(int attempts) {
  double delay = FIRST_RETRY_SECONDS;
  for (int i = 1; i < attempts && delay < MAX_RETRY_SECONDS; ++i) delay *= 2.0;
  return std::min(delay, MAX_RETRY_SECONDS);
}

std::string NewIdempotencyKey() { return Engine::Device::RandomHex(IDEMPOTENCY_KEY_BYTES); }

bool ReadText(const nlohmann::json& item, const char* name, std::string& out) {
  auto it = item.find(name);
  if (it == item.end() || !it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

bool ReadWhole(const nlohmann::json& item, const char* name, int& out, long long least) {
  auto it = item.find(name);
  if (it == item.end() || !it->is_number_integer()) return false;
  // Checked before the signed read below: a number above the signed 64-bit range would turn
  // negative there, and 18446744073709551615 could pass as -1 where least allows it.
  if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT_MAX)) return false;
  const std::int64_t value = it->get<std::int64_t>();
  if (value < least || value > INT_MAX) return false;
  out = static_cast<int>(value);
  return true;
}

DurableQueueStorage::DurableQueueStorage(Engine::PreferenceStore& store, std::string storeKey, std::string logName,
                                         std::string what)
    : store(store), storeKey(std::move(storeKey)), logName(std::move(logName)), what(std::move(what)) {}

bool DurableQueueStorage::Load(
    const std::function<bool(const nlohmann::json& item, std::string key, int attempts)>& read) {
  const std::string stored = store.GetString(storeKey);
  if (stored.empty()) return false;
  auto json = nlohmann::json::parse(stored, nullptr, false);
  std::size_t taken = 0;
  nlohmann::json rejected = nlohmann::json::array();
  if (json.is_array()) {
    for (const auto& item : json) {
      std::string key;
      int attempts = 0;
      // The order matters: read comes last because the queue's reader appends the entry as it
      // accepts it, so a bad key or count must be refused before.
      const bool readable = item.is_object() && ReadText(item, "key", key) && !key.empty() &&
                            ReadWhole(item, "attempts", attempts, 0) && read(item, std::move(key), attempts);
      if (readable)
        ++taken;
      else
        rejected.push_back(item);
    }
  }
  // An empty array is a good list with nothing in it: no copy is made and Load returns false.
  if (!json.is_array() || !rejected.empty()) {
    const std::string aside = FreeAsideKey();
    if (taken == 0) {
      // Nothing in it could be read: the text is kept exactly as it was stored.
      store.SetString(aside, stored);
      Engine::Log::Error(
          fmt::format("[{}] The stored outbox could not be read; it was kept under \"{}\"", logName, aside));
    } else {
      store.SetString(aside, rejected.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
      Engine::Log::Error(fmt::format("[{}] {} of {} stored outbox entries could not be read; they were kept under "
                                     "\"{}\", the other {} wait to be sent",
                                     logName, rejected.size(), rejected.size() + taken, aside, what));
    }
  }
  if (taken > 0) Engine::Log::Info(fmt::format("[{}] {} {} from an earlier run wait to be sent", logName, taken, what));
  return !json.is_array() || !rejected.empty();
}

void DurableQueueStorage::Write(const nlohmann::json& list) {
  if (list.empty())
    store.DeleteKey(storeKey);
  else
    // Invalid UTF-8 typed into a field is written replaced, never refused: the entry must go to disk.
    store.SetString(storeKey, list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  const bool written = store.Flush();
  // Both messages compare with the previous result, so a run of failing flushes logs one error,
  // and the first success after it one line.
  if (!written && savedToDisk)
    Engine::Log::Error(
        fmt::format("[{}] The outbox could not be written to disk yet; it is kept in memory and written later", logName));
  if (written && !savedToDisk) Engine::Log::Info(fmt::format("[{}] The outbox is on disk again", logName));
  savedToDisk = written;
}

std::string DurableQueueStorage::FreeAsideKey() const {
  const std::string base = storeKey + UNREADABLE_SUFFIX;
  if (!store.HasKey(base)) return base;
  for (int n = 2;; ++n) {
    std::string key = base + "-" + std::to_string(n);
    if (!store.HasKey(key)) return key;
  }
}

}  // namespace Corvane
