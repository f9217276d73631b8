// The game client's parser of backend answers on arbitrary bodies and statuses: it never
// crashes, never throws, and never takes an error status for a success.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>

#include "platform/backend/PlayFabWire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const long STATUSES[] = {200, 201, 204, 301, 400, 401, 404, 429, 500, 503, 0};
  Engine::HttpResponse response;
  response.status = STATUSES[data[0] % (sizeof STATUSES / sizeof STATUSES[0])];
  response.ok = (data[1] & 1) != 0 && response.status != 0;
  if (!response.ok) response.error = "fuzzed transport failure";
  response.body.assign(reinterpret_cast<const char*>(data + 2), size - 2);
  auto outcome = PlayFab::ParseEnvelope(response);
  if (auto* result = std::get_if<nlohmann::json>(&outcome)) {
    if (!response.ok || response.status != 200) std::abort();
    // The result parsers take whatever "data" held.
    PlayFab::LoginResult login;
    PlayFab::ModifyUserVirtualCurrencyResult change;
    PlayFab::GetUserInventoryResult inventory;
    PlayFab::PurchaseItemResult purchase;
    PlayFab::GetTitleDataResult titleData;
    (void)PlayFab::FromJson(*result, login);
    (void)PlayFab::FromJson(*result, change);
    (void)PlayFab::FromJson(*result, inventory);
    (void)PlayFab::FromJson(*result, purchase);
    (void)PlayFab::FromJson(*result, titleData);
  }
  return 0;
}
