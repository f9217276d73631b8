#include "economy/CoinOutbox.h"

#include <cstdint>

#include <nlohmann/json.hpp>

#include "platform/storage/PreferenceStore.h"

namespace {

bool ReadEntry(const nlohmann::json& item, CoinCredit& credit) {
  using Corvane::ReadText;
  using Corvane::ReadWhole;
  // Written only for the proof of a won play, which carries no amount of its own.
  if (item.contains("proof") && !(ReadText(item, "proof", credit.proof) && !credit.proof.empty())) return false;
  if (!(ReadText(item, "currency", credit.currency) && ReadWhole(item, "amount", credit.amount, credit.IsProof() ? 0 : 1) &&
        ReadText(item, "source", credit.source)))
    return false;
  // Written only for credits paid by a verified win.
  if (item.contains("play") && !(ReadText(item, "play", credit.play) && !credit.play.empty())) return false;
  // Written only for credits paid by a provider's postback.
  if (item.contains("postback") && !(ReadText(item, "postback", credit.postback) && !credit.postback.empty()))
    return false;
  // Written only for credits paid for a rewarded video.
  if (item.contains("adReward") && !(ReadText(item, "adReward", credit.adReward) && !credit.adReward.empty()))
    return false;
  // Written only for purchases (and absent in outboxes of older versions).
  if (item.contains("item")) {
    if (!(ReadText(item, "item", credit.itemId) && !credit.itemId.empty() &&
          ReadText(item, "catalog", credit.catalogVersion)))
      return false;
  }
  // Written only for a credit held for a daily limit (and absent in outboxes of older versions).
  auto held = item.find("heldUntil");
  if (held != item.end()) {
    if (!held->is_number_integer()) return false;
    credit.heldUntilUtc = held->get<std::int64_t>();
  }
  credit.fromEarlierRun = true;
  return true;
}

void WriteEntry(const CoinCredit& credit, nlohmann::json& item) {
  item["currency"] = credit.currency;
  item["amount"] = credit.amount;
  item["source"] = credit.source;
  if (credit.IsPurchase()) {
    item["item"] = credit.itemId;
    item["catalog"] = credit.catalogVersion;
  }
  if (!credit.play.empty()) item["play"] = credit.play;
  if (!credit.postback.empty()) item["postback"] = credit.postback;
  if (!credit.adReward.empty()) item["adReward"] = credit.adReward;
  if (credit.IsProof()) item["proof"] = credit.proof;
  if (credit.heldUntilUtc != 0) item["heldUntil"] = credit.heldUntilUtc;
}

const Corvane::DurableQueue<CoinCredit>::Format FORMAT{CoinOutbox::OUTBOX_KEY, "CoinOutbox", "credit(s)", ReadEntry,
                                                       WriteEntry};

}  // namespace

CoinOutbox::CoinOutbox(Engine::PreferenceStore& store) : queue(store, FORMAT) {}

CoinCredit& CoinOutbox::Add(std::string_view currency, int amount, std::string_view source, std::string_view play,
                            std::string_view postback, std::string_view adReward) {
  CoinCredit credit;
  credit.play = std::string(play);
  credit.postback = std::string(postback);
  credit.adReward = std::string(adReward);
  credit.currency = std::string(currency);
  credit.amount = amount;
  credit.source = std::string(source);
  return queue.Add(std::move(credit));
}

CoinCredit& CoinOutbox::AddPurchase(std::string_view currency, int price, std::string_view catalogVersion,
                                    std::string_view itemId, std::string_view idempotencyKey) {
  CoinCredit purchase;
  purchase.idempotencyKey = std::string(idempotencyKey);
  purchase.currency = std::string(currency);
  purchase.amount = price;
  purchase.itemId = std::string(itemId);
  purchase.catalogVersion = std::string(catalogVersion);
  return queue.Add(std::move(purchase));
}

CoinCredit& CoinOutbox::AddProof(std::string_view proof) {
  CoinCredit credit;
  credit.proof = std::string(proof);
  return queue.Add(std::move(credit));
}

void CoinOutbox::Remove(const std::string& idempotencyKey) { queue.Remove(idempotencyKey); }

void CoinOutbox::ScheduleRetry(const std::string& idempotencyKey, double now) { queue.ScheduleRetry(idempotencyKey, now); }

void CoinOutbox::Hold(const std::string& idempotencyKey, std::int64_t untilUtc) {
  CoinCredit* credit = Find(idempotencyKey);
  if (!credit) return;
  credit->inFlight = false;
  credit->heldUntilUtc = untilUtc;
  credit->nextAttemptAt = 0.0;
  queue.Save();
}

CoinCredit* CoinOutbox::Next(double now, std::int64_t utcNow) {
  if (now < pausedUntil) return nullptr;
  for (CoinCredit& credit : queue.Entries()) {
    if (credit.heldUntilUtc > utcNow) continue;
    // The oldest one that may go decides: a later credit never overtakes it.
    if (credit.inFlight || credit.nextAttemptAt > now) return nullptr;
    return &credit;
  }
  return nullptr;
}

bool CoinOutbox::RetrySave() { return queue.RetrySave(); }

void CoinOutbox::MakeAllDue() { queue.MakeAllDue(); }
