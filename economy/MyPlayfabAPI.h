#pragma once
// The app's only client of the game backend (PlayFab client API): logs the player in with the
// device's Android ID, remembers the backend player id, and keeps the local copy of the coin
// balance ("CO"), which is only ever overwritten with a balance the backend returned. Every
// credit and debit of the game goes through it; every answer to one, and to an inventory
// fetch, starts the coin label's count (CurrencyManager).
//
//   MyPlayfabAPI::instance->IncrementVirtualCurrency("CO", 50, MyPlayfabAPI::SOURCE_LEVEL);
//   MyPlayfabAPI::instance->DecrementVirtualCurrency("CO", 300);
//
// Credits never get lost: each one is written to the durable CoinOutbox (with an idempotency
// key) before it is sent, and they go out one at a time in the order they were earned. A
// transport failure, a time-out or a server fault is sent again with exponential back-off
// while the game runs and after the next start and login; a rate-limit answer pauses the whole
// outbox (for the server's Retry-After when it gives one). The backend checks every coin grant
// against its policy, so a credit names its grant source (the SOURCE_* constants); the
// two-argument form sends none and suits the "RS" marker. A credit refused only for the
// source's daily limit waits in the outbox for the next UTC day and the player is told when it
// will arrive; any other refusal of the policy drops it and tells the player it was not
// credited. When the outbox cannot be written (a full disk) the credit is still sent from
// memory, the player is told, and the outbox is written again every few seconds.
//
// Purchases go the same durable way (PurchaseItem): written to the outbox with an idempotency
// key before they are sent, sent in turn behind the credits earned before them, sent again
// after a transport failure until the backend answers, so a purchase whose answer was lost is
// charged once. Only the backend's answer says whether it was bought: onPurchaseAnswered
// tells, and a refusal (too few coins, a price that changed, an item owned already) changes
// nothing. The player's items come with every inventory answer (InventoryItems).
//
// Time-outs and retry waits go by the network's clock (HttpService::Now), daily limits by its
// UTC clock (HttpService::UtcNow).
//
// Lives on an object of the start scene that survives scene changes; the first instance stays,
// later ones remove themselves (the component, not the object). Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "economy/CoinOutbox.h"
#include "economy/GrantSource.h"
#include "platform/backend/CloudScript.h"
#include "platform/backend/PlayFabTypes.h"
#include "platform/runtime/Component.h"
#include "platform/runtime/Event.h"
#include "platform/runtime/Ref.h"
#include "platform/runtime/SingleInstance.h"

namespace PlayFab {
class PlayFabClient;
}
class CurrencyManager;

class MyPlayfabAPI : public Engine::Component {
 public:
  static constexpr const char* COINS_CURRENCY = "CO";
  static constexpr const char* RATING_CURRENCY = "RS";
  static constexpr const char* TITLE_ID_KEY = "SetTitleId";
  static constexpr const char* PLAYFAB_ID_KEY = "SetPlayfabId";
  static constexpr const char* IDEMPOTENCY_TAG = "IdempotencyKey";
  static constexpr const char* GRANT_SOURCE_TAG = "GrantSource";
  // The verified win a level, wheel or big-reward credit is paid for.
  static constexpr const char* PLAY_TAG = "Play";
  // The provider transaction (its server's postback) a survey or offerwall credit is paid for.
  static constexpr const char* POSTBACK_TAG = "Postback";
  // The rewarded video a credit is paid for (the reward id the ad network confirmed to the
  // backend): the shop's video reward and a multiplied level or wheel reward name it.
  static constexpr const char* AD_REWARD_TAG = "AdReward";
  static constexpr int TARGET_FRAME_RATE = 60;
  // Credits go out one at a time, oldest first: their answers then arrive in order and the
  // last one carries the newest balance, and a backlog does not run into the rate limit.
  static constexpr std::size_t MAX_CREDITS_IN_FLIGHT = 1;

  // Grant sources the backend's economy policy knows (economy/GrantSource.h).
  static constexpr const char* SOURCE_LEVEL = GrantSourceName(GrantSource::Level);
  static constexpr const char* SOURCE_WHEEL = GrantSourceName(GrantSource::Wheel);
  static constexpr const char* SOURCE_BIG_REWARD = GrantSourceName(GrantSource::BigReward);
  static constexpr const char* SOURCE_SHOP_VIDEO = GrantSourceName(GrantSource::ShopVideo);
  static constexpr const char* SOURCE_SURVEY = GrantSourceName(GrantSource::Survey);
  static constexpr const char* SOURCE_RATING = GrantSourceName(GrantSource::Rating);
  static constexpr const char* SOURCE_OFFERWALL = GrantSourceName(GrantSource::Offerwall);

  // How often a failed write of the outbox is tried again (network-clock seconds).
  static constexpr double SAVE_RETRY_SECONDS = 5.0;
  static constexpr std::int64_t SECONDS_PER_DAY = 86'400;
  // A survey or offerwall credit the backend has no postback for yet, or a video's credit whose
  // ad network has not called the backend back yet, waits for it: 30 s, doubling, at most an
  // hour, 30 times (about a day, longer than the backend takes either), then it is dropped as
  // refused.
  static constexpr std::int64_t POSTBACK_FIRST_WAIT_SECONDS = 30;
  static constexpr std::int64_t POSTBACK_MAX_WAIT_SECONDS = 3600;
  static constexpr int POSTBACK_WAITS = 30;

  // Where a credit stands, for the pages that show it to the player.
  enum class CreditOutcome {
    Unknown,            // no such credit (or it left the outbox long ago)
    Sending,            // on its way, no failure yet: an answer is expected soon
    Waiting,            // not delivered yet (no connection, no login, a retry, a pause, a postback awaited)
    HeldForDailyLimit,  // refused for today's limit of its source: goes out the next UTC day
    Applied,            // the backend applied it
    Refused,            // the backend refused it for good; the player was told
  };

  // The backend's answer to a purchase: bought (the item instances it added) or refused (why).
  struct PurchaseAnswer {
    std::string idempotencyKey;
    std::string catalogVersion;
    std::string itemId;
    int price = 0;
    bool bought = false;
    std::vector<PlayFab::ItemInstance> items;  // bought
    PlayFab::PlayFabError error;               // refused
    bool insufficientFunds = false;            // refused for the balance
  };

  static inline Engine::SingleInstance<MyPlayfabAPI> instance;

  MyPlayfabAPI();
  ~MyPlayfabAPI() override;

  // ---- fields ----
  std::string androidId;
  int ratingScreenCount = 0;
  Engine::Ref<CurrencyManager> currencyManager;  // the display found when the last answer came

  // ---- operations ----
  void Login();
  void LoginWithCustomId();
  // Both return the credit's idempotency key (empty when nothing was queued).
  std::string IncrementVirtualCurrency(const std::string& currencyCode, int amount);
  // `postback`: the provider's transaction id of a survey or offerwall reward; `adReward`: the
  // reward id of the rewarded video the credit is paid for (each empty: none). The backend
  // pays either only once the provider or the ad network has told it; until then the credit
  // waits in the outbox (and the credits behind it go on).
  std::string IncrementVirtualCurrency(const std::string& currencyCode, int amount, std::string_view grantSource,
                                       std::string_view postback = {}, std::string_view adReward = {});
  CreditOutcome CreditStatus(const std::string& idempotencyKey) const;
  void DecrementVirtualCurrency(const std::string& currencyCode, int amount);

  // ---- verified wins ----
  // The backend pays a won level's coins only for a win it verified by replaying the play.
  // A level starts: the backend is asked to issue the play (its id, level and random seed;
  // without a connection the play goes on unissued). Returns the play's id.
  std::string BeginPlay(int levelIndex, std::uint64_t seed);
  // The play was won: its proof (the play's input timeline, its end step and score) goes into
  // the durable outbox ahead of the coins it pays for, and the level, wheel and big-reward
  // credits from now on name it.
  void QueueWinProof(const std::string& playId, int levelIndex, std::uint64_t seed, const std::string& timeline,
                     std::int64_t steps, int score);
  const std::string& LastWonPlay() const { return lastWonPlay; }
  // Buys `itemId` of catalogue `catalogVersion` at `price` (what the game showed) through the
  // outbox; returns the purchase's idempotency key (empty when nothing was queued). Its status
  // reads like a credit's (CreditStatus); its answer comes through onPurchaseAnswered.
  // `idempotencyKey`: a key the caller chose (empty: a new one); a purchase of that key that is
  // in the outbox already is not queued twice.
  std::string PurchaseItem(const std::string& catalogVersion, const std::string& itemId, int price,
                           const std::string& currencyCode = COINS_CURRENCY, const std::string& idempotencyKey = {});
  void GetUserInventoryData();
  // Fetches a catalogue; its items are then in CatalogItems and onCatalogLoaded tells.
  void GetCatalogItems(const std::string& catalogVersion);

  void SetTitleId(const std::string& titleId);
  std::string GetTitleId() const;
  void SetPlayfabId(const std::string& playfabId);
  std::string GetPlayfabId() const;

  int CoinsBalance() const { return coinsBalance; }
  void SetCoinsBalance(int value) { coinsBalance = value; }
  int PreviousCoinBalance() const { return previousCoinBalance; }

  // ---- for the start-up flow and the app controllers ----
  // A login answered with an error or not at all (the start-up flow sends the player to the
  // no-connection scene). The error handler of the login does nothing else.
  Engine::Event<const PlayFab::PlayFabError&> onLoginFailed;
  // After a successful login, before the game scene is loaded.
  Engine::Event<const std::string&> onLoggedIn;
  // After an inventory answer updated the balances: the app system controller shows its
  // rating screen from here (it subscribes while it is enabled).
  Engine::Event<> onUserInventoryLoaded;

  // After the backend answered a purchase (also one from an earlier run that waited in the
  // outbox). It runs while the purchase is still in the outbox, so what a handler stores about
  // the answer is on disk before the purchase leaves it: a game stopped in between sends the
  // purchase again and hears the same answer.
  Engine::Event<const PurchaseAnswer&> onPurchaseAnswered;
  // After an inventory answer replaced InventoryItems.
  Engine::Event<> onInventoryItemsLoaded;
  // After a catalogue answer (its version).
  Engine::Event<const std::string&> onCatalogLoaded;

  // The player's items as the backend last listed them, with the purchases it confirmed since.
  const std::vector<PlayFab::ItemInstance>& InventoryItems() const { return inventoryItems; }
  bool InventoryItemsKnown() const { return inventoryItemsKnown; }
  // The items of a catalogue fetched in this run (null before its answer).
  const std::vector<PlayFab::CatalogItem>* CatalogItems(const std::string& catalogVersion) const;

  bool IsLoggedIn() const;
  // Credits waiting in the durable outbox (sent or not yet).
  const CoinOutbox& Outbox() const { return *outbox; }
  PlayFab::PlayFabClient& Client() { return *client; }

  // ---- lifecycle ----
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void MakeThisTheOnlyMyPlayfabAPI();
  void Initialize();
  void LoginWithAndroidId();
  void LoginSilently();
  void LoggedIn(const std::string& playFabId);
  void SendDueCredits();
  void SendCredit(CoinCredit& credit);
  void SendProof(CoinCredit& proof);
  void ProofAnswered(const std::string& key, const PlayFab::ExecuteCloudScriptResult& result);
  void CreditAnswered(const std::string& key, const PlayFab::ModifyUserVirtualCurrencyResult& result);
  void SendPurchase(CoinCredit& purchase);
  void PurchaseAnswered(const std::string& key, const PlayFab::PurchaseItemResult& result);
  void PurchaseRefused(const CoinCredit& purchase, const PlayFab::PlayFabError& error);
  void StoreInventoryItems(const std::vector<PlayFab::ItemInstance>& items);
  void CreditFailed(const std::string& key, const PlayFab::PlayFabError& error);
  void ShowBalanceChange(const std::string& currencyCode, int balance, std::int64_t previousBalance);
  void RefreshBalance();
  void HoldForDailyLimit(CoinCredit& credit);
  void Finish(const std::string& key, CreditOutcome outcome);
  void LoadGameScene();
  double Now() const;
  std::int64_t UtcNow() const;

  int coinsBalance = 0;
  std::string lastWonPlay;
  int previousCoinBalance = 0;
  bool isTheInstance = false;
  bool everLoggedIn = false;
  bool silentLoginRunning = false;
  double silentLoginNotBefore = 0.0;
  int silentLoginFailures = 0;
  int rateLimitAnswers = 0;  // in a row
  double nextSaveAttempt = 0.0;
  // Outcomes of credits that left the outbox in this run (the latest few).
  std::vector<std::pair<std::string, CreditOutcome>> finished;
  std::unique_ptr<PlayFab::PlayFabClient> client;
  std::unique_ptr<CoinOutbox> outbox;
  std::vector<PlayFab::ItemInstance> inventoryItems;
  bool inventoryItemsKnown = false;
  std::vector<std::pair<std::string, std::vector<PlayFab::CatalogItem>>> catalogs;
};
