#pragma once
// Where the coin economy meets the other Parts of the app: the backend client, the advertising
// front, the session controller, the interface controller and the phone's facilities. Each call
// finds its service at the moment of use and quietly does nothing when the service is absent
// (a scene built without it, a test of one page), like every app-layer lookup.

#include <string>

#include "economy/GrantSource.h"

namespace EconomyServices {

// Credits `amount` of `currencyCode` on the backend, naming the reward's source for the
// economy policy. The answer is not awaited. Returns the credit's key, to follow it with
// CreditSettled/CreditApplied; empty when there is no backend client to send it (a scene built
// without one). `postback`: the provider's transaction id that pays a survey or offerwall
// reward (the backend pays such a credit only against that provider's postback); `adReward`:
// the rewarded video the coins are paid for (its reward id; empty: none).
std::string Credit(const std::string& currencyCode, int amount, GrantSource grantSource,
                   const std::string& postback = {}, const std::string& adReward = {});
// False while the credit is on its way and its answer is expected soon.
bool CreditSettled(const std::string& key);
// True once the backend applied it.
bool CreditApplied(const std::string& key);
// Tells the player where a credit stands once its answer is in (or has been waited for long
// enough): "N Coins Credited" only when the backend applied it, that the coins are on their
// way when it is still waiting. Refusals and daily-limit holds are told by the backend client
// itself when they happen.
void TellCreditOutcome(const std::string& key, int amount, bool creditedToast);
// Fetches the balances (refreshes the coin label).
void RefreshInventory();
// Asks the advertising front for a rewarded video (it only starts a load when none is ready).
void ShowRewardedVideo();
// The reward id of the last rewarded video watched to its end (empty: none, or no front).
std::string CompletedRewardedVideo();
void HideNativeAd();
// The interface controller's win panel.
void HideWinPanel();
// The session controller: revive after a paid-out video, and the replay path (which may show an
// interstitial and reloads the game scene).
void ReviveThePlayer();
void ReplayLevel();
// A long system toast.
void ShowLongToast(const std::string& text);
// Keeps the screen from dimming or sleeping while the game scene runs.
void KeepScreenOn();

}  // namespace EconomyServices
