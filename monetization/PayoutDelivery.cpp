/*
 * Carries payout requests from the outbox to the server, one post at a time. Send stores a request
 * and tries to start it, Update tries again each frame, and Answered removes or reschedules the
 * entry and starts the next. The inFlight id is the gate they share: while it is not 0, SendDue
 * does nothing. Only the instance that claimed the single slot in Awake owns an outbox.
 */
#include "monetization/PayoutDelivery.h"

#include <fmt/format.h>

#include "platform/device/ServiceSettings.h"
#include "platform/net/HttpService.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/PreferenceStore.h"

namespace {

// The request itself is at fault: the server refuses it whatever the moment.
bool IsFinalRefusal(long status) {
  return status == 400 || status == 409 || status == 413 || status == 415 || status == 422;
}

std::string JoinAddress(const std::string& base, const std::string& path) {
  // An empty base gives an empty result, which SendDue takes to mean that no server is set.
  if (base.empty()) return {};
  return base.back() == '/' ? base + path : base + "/" + path;
}

}  // namespace

PayoutDelivery::PayoutDelivery() = default;
PayoutDelivery::~PayoutDelivery() = default;

void PayoutDelivery::Awake() {
  if (instance == nullptr) {
    Engine::GameObject::DontDestroyOnLoad(&gameObject());
    instance.Set(this);
    isTheInstance = true;
    outbox = std::make_unique<PayoutOutbox>(Engine::PreferenceStore::Current());
  } else if (instance != this) {
    // Only the component is removed, not its object. It never made an outbox, so Send on it
    // returns an empty key.
    Engine::GameObject::Destroy(this);
  }
}

void PayoutDelivery::OnDestroy() {
  // A duplicate removing itself must not release the slot or cancel the real instance's post.
  if (!isTheInstance) return;
  instance.Leave(this);
  if (inFlight != 0) Engine::HttpService::Of(runtime()).Client().Cancel(inFlight);
  inFlight = 0;
}

double PayoutDelivery::Now() const { return Engine::HttpService::Of(runtime()).Now(); }

std::string PayoutDelivery::Send(std::string_view path, Engine::HttpFormFields fields) {
  if (!outbox) return {};
  std::string key = outbox->Add(path, std::move(fields)).key;
  // A failed save does not hold the request back: it is still sent below, and Update retries the
  // save 5 seconds later.
  if (!outbox->SavedToDisk()) nextSaveAttempt = Now() + SAVE_RETRY_SECONDS;
  SendDue();
  return key;
}

void PayoutDelivery::Update() {
  if (!isTheInstance) return;
  if (!outbox->SavedToDisk() && Now() >= nextSaveAttempt) {
    nextSaveAttempt = Now() + SAVE_RETRY_SECONDS;
    outbox->RetrySave();
  }
  SendDue();
}

void PayoutDelivery::SendDue() {
  if (!outbox || inFlight != 0) return;
  PayoutPost* post = outbox->Next(Now());
  if (!post) return;
  std::string url = JoinAddress(Engine::ServiceSettings::Current().payoutBaseUrl, post->path);
  // The entry is not marked in flight, so it stays due and goes out once an address is set. The
  // flag limits the warning to one per stretch without an address.
  if (url.empty()) {
    if (!missingAddressLogged)
      Engine::Log::Warning("[PayoutDelivery] No payout server address is set (payoutBaseUrl in settings.json); "
                           "payout requests wait until one is");
    missingAddressLogged = true;
    return;
  }
  missingAddressLogged = false;
  post->inFlight = true;
  // The callback keeps the key, not the pointer: Add and Remove can move the entries while the
  // post is under way.
  std::string key = post->key;
  inFlight = Engine::HttpService::Of(runtime()).Client().PostForm(
      url, post->fields, [this, key](const Engine::HttpResponse& response) { Answered(key, response); });
}

void PayoutDelivery::Answered(const std::string& key, const Engine::HttpResponse& response) {
  // Cleared first, or the SendDue at the end would find the gate closed.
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
    // A server that asks for 30 seconds gets 30; with no positive value, -1 selects the outbox's
    // own back-off.
    double wait = response.retryAfterSeconds > 0 ? static_cast<double>(response.retryAfterSeconds) : -1.0;
    outbox->ScheduleRetry(key, Now(), wait);
    const PayoutPost* waiting = outbox->Find(key);
    Engine::Log::Info(fmt::format("[PayoutDelivery] A payout request was not delivered yet ({}); next try in {} s",
                                  response.ok ? fmt::format("HTTP {}", response.status) : response.error,
                                  waiting ? waiting->nextAttemptAt - Now() : 0.0));
  }
  // After a removal the next entry can go at once; after a failure the oldest is normally not yet
  // due, and Update picks it up later.
  SendDue();
}
