// The stored coin outbox on arbitrary text: loading never crashes, and what cannot be read is
// kept aside (it may be the player's coins), never dropped: the whole text when it is not a
// list, else each unreadable entry while the readable ones stay to be sent.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "economy/CoinOutbox.h"
#include "platform/device/Device.h"
#include "platform/runtime/Log.h"
#include "platform/storage/PreferenceStore.h"

// New credits get their key from the device; loading never makes one.
std::string Engine::Device::RandomHex(std::size_t bytes) { return std::string(bytes * 2, '0'); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    Engine::Log::SetEchoToStderr(false);
    return true;
  }();
  (void)quiet;
  std::string text(reinterpret_cast<const char*>(data), size);
  auto store = Engine::PreferenceStore::OpenInMemory();
  if (!store) std::abort();
  store->SetString(CoinOutbox::OUTBOX_KEY, text);
  CoinOutbox outbox(*store);
  std::string aside = std::string(CoinOutbox::OUTBOX_KEY) + CoinOutbox::UNREADABLE_SUFFIX;
  if (text.empty()) {
    // No text is no outbox.
    if (store->HasKey(aside) || !outbox.Empty()) std::abort();
    return 0;
  }
  const nlohmann::json stored = nlohmann::json::parse(text, nullptr, false);
  if (!stored.is_array()) {
    // Not a list at all: the whole text is kept as it was, and nothing is sent from it.
    if (!store->HasKey(aside) || store->GetString(aside) != text || !outbox.Empty()) std::abort();
    return 0;
  }
  // A list: every entry is either kept to be sent or set aside, none is lost or made up.
  std::size_t setAside = 0;
  if (store->HasKey(aside)) {
    const nlohmann::json rejected = nlohmann::json::parse(store->GetString(aside), nullptr, false);
    if (!rejected.is_array() || rejected.empty()) std::abort();
    setAside = rejected.size();
  }
  if (outbox.Size() + setAside != stored.size()) std::abort();
  // Readable: every entry can be sent, retried and removed.
  for (CoinCredit* credit : outbox.Due(0.0)) outbox.ScheduleRetry(credit->idempotencyKey, 1.0);
  while (!outbox.Empty()) outbox.Remove(outbox.Entries().front().idempotencyKey);
  return 0;
}
