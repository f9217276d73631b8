// The payout requests' delivery exists before any cash-out can be made and survives every
// scene change: requests left over from an earlier run (the payout server was down, the game
// was closed) go out as soon as the game runs again.

#include "app/AppModules.h"
#include "monetization/PayoutDelivery.h"
#include "platform/runtime/GameObject.h"

namespace {

void StartPayoutDelivery(Engine::Runtime& /*runtime*/, const App::AppOptions& /*options*/) {
  Engine::GameObject::Create("PayoutDelivery")->AddComponent<PayoutDelivery>();
}

}  // namespace

// After the embedded backend (10), whose address it posts to.
RINGFALL_APP_MODULE("PayoutDelivery", 40, StartPayoutDelivery);
