#include "economy/CoinOutbox.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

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
  // A number outside what the game writes is not cut down to fit: that would send another
  // amount than was earned. Such an entry is unreadable and kept aside like any other.
  auto whole = [&](const char* name, int& out, std::int64_t least) {
    auto it = item.find(name);
    if (it == item.end() || !it->is_number_integer()) return false;
    if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT_MAX)) return false;
    const std::int64_t value = it->get<std::int64_t>();
    if (value < least || value > INT_MAX) return false;
    out = static_cast<int>(value);
    return true;
  };
  // Written only for the proof of a won play, which carries no amount of its own.
  if (item.contains("proof") && !(text("proof", credit.proof) && !credit.proof.empty())) return false;
  if (!(text("key", credit.idempotencyKey) && !credit.idempotencyKey.empty() && text("currency", credit.currency) &&
        whole("amount", credit.amount, credit.IsProof() ? 0 : 1) && text("source", credit.source) &&
        whole("attempts", credit.attempts, 0)))
    return false;
  // Written only for credits paid by a verified win.
  if (item.contains("play") && !(text("play", credit.play) && !credit.play.empty())) return false;
  // Written only for credits paid for a rewarded video.
  if (item.contains("adReward") && !(text("adReward", credit.adReward) && !credit.adReward.empty())) return false;
  // Written only for purchases (and absent in outboxes of older versions).
  if (item.contains("item")) {
    if (!(text("item", credit.itemId) && !credit.itemId.empty() && text("catalog", credit.catalogVersion)))
      return false;
  }
  // Written only for a credit held for a daily limit (and absent in outboxes of older versions).
  auto held = item.find("heldUntil");
  if (held == item.end()) return true;
  if (!held->is_number_integer()) return false;
  credit.heldUntilUtc = held->get<std::int64_t>();
  return true;
}

}  // namespace

CoinOutbox::CoinOutbox(Engine::PreferenceStore& store) : store(store) {
  std::string stored = store.GetString(OUTBOX_KEY);
  if (stored.empty()) return;
  auto json = nlohmann::json::parse(stored, nullptr, false);
  // What cannot be read is kept for a person to look at, never thrown away: it may be coins.
  nlohmann::json rejected = nlohmann::json::array();
  if (json.is_array()) {
    for (const auto& item : json) {
      CoinCredit credit;
      if (ReadEntry(item, credit)) {
        credit.fromEarlierRun = true;
        entries.push_back(std::move(credit));
      } else {
        rejected.push_back(item);
      }
    }
  }
  if (!json.is_array() || !rejected.empty()) {
    std::string aside = FreeAsideKey();
    if (entries.empty()) {
      // Nothing in it could be read: the text is kept exactly as it was stored.
      store.SetString(aside, stored);
      Engine::Log::Error(fmt::format("[CoinOutbox] The stored outbox could not be read; it was kept under \"{}\"", aside));
    } else {
      store.SetString(aside, rejected.dump());
      Engine::Log::Error(fmt::format("[CoinOutbox] {} of {} stored outbox entries could not be read; they were kept "
                                     "under \"{}\", the other credits wait to be sent",
                                     rejected.size(), rejected.size() + entries.size(), aside));
    }
    // The kept copy and the outbox of the readable entries go to disk in one transaction.
    Save();
  }
  if (!entries.empty())
    Engine::Log::Info(fmt::format("[CoinOutbox] {} credit(s) from an earlier run wait to be sent", entries.size()));
}

std::string CoinOutbox::FreeAsideKey() const {
  std::string base = std::string(OUTBOX_KEY) + UNREADABLE_SUFFIX;
  if (!store.HasKey(base)) return base;
  for (int n = 2;; ++n) {
    std::string key = base + "-" + std::to_string(n);
    if (!store.HasKey(key)) return key;
  }
}

CoinCredit& CoinOutbox::Add(std::string_view currency, int amount, std::string_view source, std::string_view play,
                            std::string_view adReward) {
  CoinCredit credit;
  credit.play = std::string(play);
  credit.adReward = std::string(adReward);
  credit.idempotencyKey = Engine::Device::RandomHex(IDEMPOTENCY_KEY_BYTES);
  credit.currency = std::string(currency);
  credit.amount = amount;
  credit.source = std::string(source);
  entries.push_back(std::move(credit));
  Save();
  return entries.back();
}

CoinCredit& CoinOutbox::AddPurchase(std::string_view currency, int price, std::string_view catalogVersion,
                                    std::string_view itemId) {
  CoinCredit purchase;
  purchase.idempotencyKey = Engine::Device::RandomHex(IDEMPOTENCY_KEY_BYTES);
  purchase.currency = std::string(currency);
  purchase.amount = price;
  purchase.itemId = std::string(itemId);
  purchase.catalogVersion = std::string(catalogVersion);
  entries.push_back(std::move(purchase));
  Save();
  return entries.back();
}

CoinCredit& CoinOutbox::AddProof(std::string_view proof) {
  CoinCredit credit;
  credit.idempotencyKey = Engine::Device::RandomHex(IDEMPOTENCY_KEY_BYTES);
  credit.proof = std::string(proof);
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

void CoinOutbox::Hold(const std::string& idempotencyKey, std::int64_t untilUtc) {
  CoinCredit* credit = Find(idempotencyKey);
  if (!credit) return;
  credit->inFlight = false;
  credit->heldUntilUtc = untilUtc;
  credit->nextAttemptAt = 0.0;
  Save();
}

void CoinOutbox::WaitForProof(const std::string& idempotencyKey, double now) {
  CoinCredit* credit = Find(idempotencyKey);
  if (!credit) return;
  credit->inFlight = false;
  ++credit->attempts;
  credit->nextAttemptAt = 0.0;
  credit->proofWaitUntil = now + ProofWaitSeconds(credit->attempts);
  Save();
}

double CoinOutbox::ProofWaitSeconds(int attempts) {
  return std::min(MAX_PROOF_WAIT_SECONDS, std::ldexp(1.0, std::clamp(attempts, 1, 30) - 1));
}

CoinCredit* CoinOutbox::Next(double now, std::int64_t utcNow) {
  if (now < pausedUntil) return nullptr;
  for (CoinCredit& credit : entries) {
    if (credit.heldUntilUtc > utcNow || credit.proofWaitUntil > now) continue;
    // The oldest one that may go decides: a later credit never overtakes it.
    if (credit.inFlight || credit.nextAttemptAt > now) return nullptr;
    return &credit;
  }
  return nullptr;
}

bool CoinOutbox::RetrySave() {
  Save();
  return savedToDisk;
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
    for (const CoinCredit& credit : entries) {
      nlohmann::json item = {{"key", credit.idempotencyKey},
                             {"currency", credit.currency},
                             {"amount", credit.amount},
                             {"source", credit.source},
                             {"attempts", credit.attempts}};
      if (credit.IsPurchase()) {
        item["item"] = credit.itemId;
        item["catalog"] = credit.catalogVersion;
      }
      if (!credit.play.empty()) item["play"] = credit.play;
      if (!credit.adReward.empty()) item["adReward"] = credit.adReward;
      if (credit.IsProof()) item["proof"] = credit.proof;
      if (credit.heldUntilUtc != 0) item["heldUntil"] = credit.heldUntilUtc;
      list.push_back(std::move(item));
    }
    store.SetString(OUTBOX_KEY, list.dump());
  }
  bool written = store.Flush();
  if (!written && savedToDisk)
    Engine::Log::Error("[CoinOutbox] The outbox could not be written to disk yet; it is kept in memory and written later");
  if (written && !savedToDisk) Engine::Log::Info("[CoinOutbox] The outbox is on disk again");
  savedToDisk = written;
}
