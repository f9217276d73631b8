// The stored coin outbox on arbitrary text: loading never crashes, and text that cannot be
// read is kept aside unchanged (it may be the player's coins), never dropped.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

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
  std::string aside = std::string(CoinOutbox::OUTBOX_KEY) + ".unreadable";
  if (store->HasKey(aside)) {
    if (store->GetString(aside) != text || !outbox.Empty()) std::abort();
    return 0;
  }
  // Readable: every entry can be sent, retried and removed.
  for (CoinCredit* credit : outbox.Due(0.0)) outbox.ScheduleRetry(credit->idempotencyKey, 1.0);
  while (!outbox.Empty()) outbox.Remove(outbox.Entries().front().idempotencyKey);
  return 0;
}
