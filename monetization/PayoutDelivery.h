#pragma once
// Sends the cash-out panels' payout requests to the payout server through the durable
// PayoutOutbox: a request goes to disk first, then out; one that gets no answer (no
// connection, a time-out, a server fault, a rate limit, a server that is not there) is sent
// again with back-off until the server answers it, in this run or after the next start. The
// panel shows its success page at once: the request is on its way, whatever the network does.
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

#include "monetization/PayoutOutbox.h"
#include "platform/net/HttpClient.h"
#include "platform/runtime/Component.h"
#include "platform/runtime/SingleInstance.h"

class PayoutDelivery : public Engine::Component {
 public:
  static constexpr double SAVE_RETRY_SECONDS = 5.0;

  static inline Engine::SingleInstance<PayoutDelivery> instance;

  PayoutDelivery();
  ~PayoutDelivery() override;

  // Stores the request durably and sends it as soon as the ones before it are answered.
  // Returns the entry's key.
  std::string Send(std::string_view path, Engine::HttpFormFields fields);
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
  double Now() const;

  bool isTheInstance = false;
  bool missingAddressLogged = false;
  double nextSaveAttempt = 0.0;
  int delivered = 0;
  int refused = 0;
  Engine::HttpRequestId inFlight = 0;
  std::unique_ptr<PayoutOutbox> outbox;
};
