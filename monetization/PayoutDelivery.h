#pragma once
// Carries the cash-outs through: the purchase of the cash-out item on the backend, then the
// payout request to the payout server, both durable and each made once.
//
// BeginCashOut writes the request to the durable PayoutOutbox first, waiting for its purchase,
// then queues the purchase in the backend client's durable outbox under the same idempotency
// key. A purchase whose answer is lost (a time-out, a dropped connection, a game closed) is
// sent again with that key until the backend answers, so it is charged once; only the
// backend's answer decides: bought, the request gets the item instance and goes out; refused,
// it leaves and nothing is posted. onCashOutAnswered tells (also for a cash-out of an earlier
// run). A request whose purchase is in no outbox any more (the game stopped between the two
// writes, or an answer that came before this delivery listened) has its purchase asked again
// under the same key: the backend answers a purchase it applied with the same answer.
//
// A payout request that gets no answer (no connection, a time-out, a server fault, a rate
// limit, a server that is not there) is sent again with back-off until the server answers it,
// in this run or after the next start.
//
// Answers: 2xx delivered; 400, 409, 413, 415 and 422 refused for good (the request itself is
// wrong: the server pays nothing for it, and sending it again would not change that); anything
// else is sent again. The post goes to the settings' payoutBaseUrl + the entry's path at the
// time it is sent, so a backend on a new port after a restart still gets the requests of the
// run before. Nothing of a request (names, addresses, numbers) is ever logged.
//
// Lives on an object made at start-up that survives scene changes (app/modules); the first
// instance stays, later ones remove themselves. Main thread only.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "economy/MyPlayfabAPI.h"
#include "monetization/PayoutOutbox.h"
#include "platform/net/HttpClient.h"
#include "platform/runtime/Component.h"
#include "platform/runtime/Event.h"
#include "platform/runtime/Ref.h"
#include "platform/runtime/SingleInstance.h"

class PayoutDelivery : public Engine::Component {
 public:
  static constexpr double SAVE_RETRY_SECONDS = 5.0;

  static inline Engine::SingleInstance<PayoutDelivery> instance;

  PayoutDelivery();
  ~PayoutDelivery() override;

  // What the backend decided about a cash-out's purchase.
  struct CashOutAnswer {
    std::string key;
    bool bought = false;          // the coins were taken
    bool requested = false;       // bought, and its payout request is on its way
    std::vector<PlayFab::ItemInstance> items;  // bought
    PlayFab::PlayFabError error;  // refused
  };

  // A cash-out: `fields` (without the item instance) wait on disk for `purchase`, which then
  // goes to the backend. Returns the cash-out's key (its purchase's idempotency key); empty when
  // nothing was queued (no backend client in this run): nothing is bought then.
  std::string BeginCashOut(std::string_view path, Engine::HttpFormFields fields, PayoutPurchase purchase);
  // Its purchase has not been answered yet.
  bool CashOutPending(const std::string& key) const;
  Engine::Event<const CashOutAnswer&> onCashOutAnswered;
  const PayoutOutbox& Outbox() const { return *outbox; }
  // Requests answered in this run (delivered or refused), for tests and tools.
  int Delivered() const { return delivered; }
  int Refused() const { return refused; }

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void SendDue();
  void Answered(const std::string& key, const Engine::HttpResponse& response);
  void ListenToBackend();
  void PurchaseAnswered(const MyPlayfabAPI::PurchaseAnswer& answer);
  void AskLostPurchases();
  double Now() const;

  bool isTheInstance = false;
  bool missingAddressLogged = false;
  double nextSaveAttempt = 0.0;
  int delivered = 0;
  int refused = 0;
  Engine::HttpRequestId inFlight = 0;
  std::unique_ptr<PayoutOutbox> outbox;
  Engine::Ref<MyPlayfabAPI> backend;  // the client whose purchase answers are listened to
  Engine::SubscriptionId answerSubscription = 0;
};
