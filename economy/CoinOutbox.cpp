#include "economy/CoinOutbox.h"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/device/Device.h"
#include "platform/runtime/Log.h"
#include "platform/storage/PreferenceStore.h"

namespace {

constexpr std::size_t IDEMPOTENCY_KEY_BYTES = 16;

bool ReadEntry(const nlohmann::json& item, CoinCredit& credit) {
  if (!item.is_object()) return false;
  auto text = [&](const char* name, std::string& out) {
    auto it = item.find(name);
    if (it == item.end() || !it->is_string()) return false;
    out = it->get<std::string>();
    return true;
  };
  auto whole = [&](const char* name, int& out) {
    auto it = item.find(name);
    if (it == item.end() || !it->is_number_integer()) return false;
    out = it->get<int>();
    return true;
  };
  return text("key", credit.idempotencyKey) && !credit.idempotencyKey.empty() && text("currency", credit.currency) &&
         whole("amount", credit.amount) && text("source", credit.source) && whole("attempts", credit.attempts);
}

}  // namespace

CoinOutbox::CoinOutbox(Engine::PreferenceStore& store) : store(store) {
  std::string stored = store.GetString(OUTBOX_KEY);
  if (stored.empty()) return;
  auto json = nlohmann::json::parse(stored, nullptr, false);
  bool readable = json.is_array();
  std::vector<CoinCredit> loaded;
  if (readable) {
    for (const auto& item : json) {
      CoinCredit credit;
      if (!ReadEntry(item, credit)) {
        readable = false;
        break;
      }
      loaded.push_back(std::move(credit));
    }
  }
  if (!readable) {
    // Never throw away what might be the player's coins: keep the text for a person to look at.
    std::string aside = std::string(OUTBOX_KEY) + ".unreadable";
    store.SetString(aside, stored);
    store.DeleteKey(OUTBOX_KEY);
    store.Flush();
    Engine::Log::Error(fmt::format("[CoinOutbox] The stored outbox could not be read; it was kept under \"{}\"", aside));
    return;
  }
  entries = std::move(loaded);
  if (!entries.empty())
    Engine::Log::Info(fmt::format("[CoinOutbox] {} credit(s) from an earlier run wait to be sent", entries.size()));
}

CoinCredit& CoinOutbox::Add(std::string_view currency, int amount, std::string_view source) {
  CoinCredit credit;
  credit.idempotencyKey = Engine::Device::RandomHex(IDEMPOTENCY_KEY_BYTES);
  credit.currency = std::string(currency);
  credit.amount = amount;
  credit.source = std::string(source);
  entries.push_back(std::move(credit));
  Save();
  return entries.back();
}

void CoinOutbox::Remove(const std::string& idempotencyKey) {
  auto before = entries.size();
  std::erase_if(entries, [&](const CoinCredit& credit) { return credit.idempotencyKey == idempotencyKey; });
  if (entries.size() != before) Save();
}

void CoinOutbox::ScheduleRetry(const std::string& idempotencyKey, double now) {
  CoinCredit* credit = Find(idempotencyKey);
  if (!credit) return;
  credit->inFlight = false;
  ++credit->attempts;
  credit->nextAttemptAt = now + BackoffSeconds(credit->attempts);
  Save();
}

void CoinOutbox::MakeAllDue() {
  for (CoinCredit& credit : entries)
    if (!credit.inFlight) credit.nextAttemptAt = 0.0;
}

CoinCredit* CoinOutbox::Find(const std::string& idempotencyKey) {
  for (CoinCredit& credit : entries)
    if (credit.idempotencyKey == idempotencyKey) return &credit;
  return nullptr;
}

std::vector<CoinCredit*> CoinOutbox::Due(double now) {
  std::vector<CoinCredit*> due;
  for (CoinCredit& credit : entries)
    if (!credit.inFlight && credit.nextAttemptAt <= now) due.push_back(&credit);
  return due;
}

double CoinOutbox::BackoffSeconds(int attempts) {
  if (attempts <= 1) return FIRST_RETRY_SECONDS;
  double delay = FIRST_RETRY_SECONDS;
  for (int i = 1; i < attempts && delay < MAX_RETRY_SECONDS; ++i) delay *= 2.0;
  return std::min(delay, MAX_RETRY_SECONDS);
}

void CoinOutbox::Save() {
  if (entries.empty()) {
    store.DeleteKey(OUTBOX_KEY);
  } else {
    nlohmann::json list = nlohmann::json::array();
    for (const CoinCredit& credit : entries)
      list.push_back({{"key", credit.idempotencyKey},
                      {"currency", credit.currency},
                      {"amount", credit.amount},
                      {"source", credit.source},
                      {"attempts", credit.attempts}});
    store.SetString(OUTBOX_KEY, list.dump());
  }
  if (!store.Flush())
    Engine::Log::Error("[CoinOutbox] The outbox could not be written to disk yet; it is kept and written later");
}
