/*
 * Carries a cash-out through two steps that share one idempotency key: a purchase at the backend
 * that spends the coins, then a form post to the payout server. The request is put in the outbox
 * first and waits there for the purchase answer, which either completes it with the bought item's
 * instance id or removes it. Completed requests are posted one at a time; a delivery or a final
 * refusal removes the entry, and other results schedule a retry. Update drives what got stuck:
 * purchases the backend no longer holds, failed saves and posts that have come due.
 */
#include "monetization/PayoutDelivery.h"

#include <fmt/format.h>

#include "economy/CoinOutbox.h"
#include "platform/device/ServiceSettings.h"
#include "platform/net/HttpService.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/PreferenceStore.h"

namespace {

// The request itself is at fault: the server refuses it whatever the moment.
bool IsFinalRefusal(long status) {
  // Other failures, such as 401, 404, 429 or 500, leave the request in the outbox for a later try.
  return status == 400 || status == 409 || status == 413 || status == 415 || status == 422;
}

// An empty base gives an empty address, which SendDue takes as "not set". The path must not start
// with a slash: "base" and "base/" with "pay" both give "base/pay".
std::string JoinAddress(const std::string& base, const std::string& path) {
  if (base.empty()) return {};
  return base.back() == '/' ? base + path : base + "/" + path;
}

}  // namespace

PayoutDelivery::PayoutDelivery() = default;
PayoutDelivery::~PayoutDelivery() = default;

// Only the first instance gets an outbox. A later copy keeps a null one, so the public calls test
// for it.
void PayoutDelivery::Awake() {
  if (instance == nullptr) {
    Engine::GameObject::DontDestroyOnLoad(&gameObject());
    instance.Set(this);
    isTheInstance = true;
    outbox = std::make_unique<PayoutOutbox>(Engine::PreferenceStore::Current());
  } else if (instance != this) {
    Engine::GameObject::Destroy(this);
  }
}

void PayoutDelivery::OnDestroy() {
  if (!isTheInstance) return;
  instance.Leave(this);
  if (MyPlayfabAPI* api = backend.Get()) api->onPurchaseAnswered.Unsubscribe(answerSubscription);
  backend = {};
  // The callback captures this, so the request must not outlive the component. The outbox entry is
  // not removed here.
  if (inFlight != 0) Engine::HttpService::Of(runtime()).Client().Cancel(inFlight);
  inFlight = 0;
}

// Save retries, post retries and the due check must all use this one clock, since their times are
// compared with each other.
double PayoutDelivery::Now() const { return Engine::HttpService::Of(runtime()).Now(); }

// Returns the key that the later answer will carry, or an empty string when no purchase was
// started.
std::string PayoutDelivery::BeginCashOut(std::string_view path, Engine::HttpFormFields fields,
                                         PayoutPurchase purchase) {
  if (!outbox) return {};
  // Subscribed before the purchase is asked, so its answer cannot be missed.
  ListenToBackend();
  MyPlayfabAPI* api = backend.Get();
  if (!api) return {};
  // The request is on disk before any coin is spent: whatever happens after, the purchase and
  // its request are carried through together.
  PayoutPost& post = outbox->AddAwaitingPurchase(path, std::move(fields), purchase);
  const std::string key = post.idempotencyKey;
  if (!outbox->SavedToDisk()) nextSaveAttempt = Now() + SAVE_RETRY_SECONDS;
  if (api->PurchaseItem(purchase.catalogVersion, purchase.itemId, purchase.price, purchase.currency, key).empty()) {
    // Left in place, the entry would be bought later by AskLostPurchases although the caller was
    // told that nothing started.
    outbox->Remove(key);
    return {};
  }
  return key;
}

// True only while the purchase is unanswered; a payout still waiting to be posted does not count.
bool PayoutDelivery::CashOutPending(const std::string& key) const {
  if (!outbox) return false;
  for (const PayoutPost& post : outbox->Entries())
    if (post.idempotencyKey == key) return post.awaitsPurchase;
  return false;
}

void PayoutDelivery::ListenToBackend() {
  MyPlayfabAPI* api = MyPlayfabAPI::instance.Get();
  if (api == backend.Get()) return;
  if (MyPlayfabAPI* old = backend.Get()) old->onPurchaseAnswered.Unsubscribe(answerSubscription);
  backend = api;
  answerSubscription = 0;
  if (api)
    answerSubscription =
        api->onPurchaseAnswered.Subscribe([this](const MyPlayfabAPI::PurchaseAnswer& answer) { PurchaseAnswered(answer); });
}

// Runs only through the subscription, which is made after the outbox exists, hence no null check.
void PayoutDelivery::PurchaseAnswered(const MyPlayfabAPI::PurchaseAnswer& answer) {
  PayoutPost* post = outbox->Find(answer.idempotencyKey);
  // Not a cash-out, or one whose answer came before (a replay of the same answer).
  if (!post || !post->awaitsPurchase) return;
  CashOutAnswer result;
  result.key = answer.idempotencyKey;
  result.bought = answer.bought;
  result.items = answer.items;
  result.error = answer.error;
  if (answer.bought) {
    // The first item serves as a fallback and an item with the purchased id replaces it: for
    // "other"/i1 then "5 USD"/i2, a "5 USD" purchase ends with i2.
    std::string instanceId;
    for (const PlayFab::ItemInstance& item : answer.items)
      if (instanceId.empty() || item.ItemId == post->purchase.itemId) instanceId = item.ItemInstanceId;
    if (instanceId.empty()) {
      // Without the instance the payout server cannot see the coins were paid: no payout would
      // come, so none is asked and the player is not told one is on its way.
      Engine::Log::Error("[PayoutDelivery] The purchase answer names no item instance; no payout was asked (the item "
                         "stays in the player's inventory)");
      outbox->Remove(result.key);
    } else {
      outbox->Complete(result.key, instanceId);
      // Set only here, so bought can be true while requested stays false.
      result.requested = true;
    }
  } else {
    Engine::Log::Info(fmt::format("[PayoutDelivery] A cash-out's purchase was refused ({}); nothing is posted",
                                  answer.error.Error.empty() ? "no reason given" : answer.error.Error));
    outbox->Remove(result.key);
  }
  // Invoked after the outbox has changed, so a listener that queries it sees the new state. The
  // post pointer may be stale by now.
  onCashOutAnswered.Invoke(result);
  SendDue();
}

// Runs each frame; an entry is skipped as long as the backend's own outbox holds its key. Asking
// again under the same key lets a repeat be told from a second purchase.
void PayoutDelivery::AskLostPurchases() {
  MyPlayfabAPI* api = backend.Get();
  if (!api) return;
  for (const PayoutPost& post : outbox->Entries()) {
    if (!post.awaitsPurchase || api->Outbox().Find(post.idempotencyKey)) continue;
    Engine::Log::Info("[PayoutDelivery] A cash-out's purchase is asked again under its key");
    const PayoutPurchase purchase = post.purchase;
    const std::string key = post.idempotencyKey;
    if (api->PurchaseItem(purchase.catalogVersion, purchase.itemId, purchase.price, purchase.currency, key).empty()) {
      Engine::Log::Error("[PayoutDelivery] A cash-out's purchase could not be queued again; its request is kept");
      // Ends this pass only; the next Update goes through the entries again.
      return;
    }
  }
}

void PayoutDelivery::Update() {
  // A copy awaiting destruction has no outbox, and the calls below dereference it.
  if (!isTheInstance) return;
  ListenToBackend();
  AskLostPurchases();
  if (!outbox->SavedToDisk() && Now() >= nextSaveAttempt) {
    // Moved on before the try, so failing saves stay SAVE_RETRY_SECONDS apart.
    nextSaveAttempt = Now() + SAVE_RETRY_SECONDS;
    outbox->RetrySave();
  }
  SendDue();
}

void PayoutDelivery::SendDue() {
  // One post at a time: a request on its way blocks the rest until Answered clears the id.
  if (!outbox || inFlight != 0) return;
  PayoutPost* post = outbox->Next(Now());
  if (!post) return;
  std::string url = JoinAddress(Engine::ServiceSettings::Current().payoutBaseUrl, post->path);
  if (url.empty()) {
    if (!missingAddressLogged)
      Engine::Log::Warning("[PayoutDelivery] No payout server address is set (payoutBaseUrl in settings.json); "
                           "payout requests wait until one is");
    missingAddressLogged = true;
    return;
  }
  // Lets the warning appear once more if the address goes missing again.
  missingAddressLogged = false;
  post->inFlight = true;
  // The callback holds the key, not the pointer, because the outbox may change before the answer
  // comes.
  std::string key = post->idempotencyKey;
  inFlight = Engine::HttpService::Of(runtime()).Client().PostForm(
      url, post->fields, [this, key](const Engine::HttpResponse& response) { Answered(key, response); });
}

void PayoutDelivery::Answered(const std::string& key, const Engine::HttpResponse& response) {
  // Cleared first, or the SendDue at the end would return at once.
  inFlight = 0;
  PayoutPost* post = outbox->Find(key);
  if (!post) return;
  if (response.ok && response.status >= 200 && response.status < 300) {
    outbox->Remove(key);
    ++delivered;
    Engine::Log::Info("[PayoutDelivery] A payout request was delivered");
  } else if (response.ok && IsFinalRefusal(response.status)) {
    outbox->Remove(key);
    ++refused;
    Engine::Log::Warning(fmt::format("[PayoutDelivery] The payout server refused a payout request (HTTP {}); it is not "
                                     "sent again",
                                     response.status));
  } else {
    // A pause named by the server is used as given (120 becomes 120.0); otherwise -1 marks that
    // none was named.
    double wait = response.retryAfterSeconds > 0 ? static_cast<double>(response.retryAfterSeconds) : -1.0;
    outbox->ScheduleRetry(key, Now(), wait);
    const PayoutPost* waiting = outbox->Find(key);
    Engine::Log::Info(fmt::format("[PayoutDelivery] A payout request was not delivered yet ({}); next try in {} s",
                                  response.ok ? fmt::format("HTTP {}", response.status) : response.error,
                                  waiting ? waiting->nextAttemptAt - Now() : 0.0));
  }
  SendDue();
}
