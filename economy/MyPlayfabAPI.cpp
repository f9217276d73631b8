#include "economy/MyPlayfabAPI.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "economy/CurrencyManager.h"
#include "platform/backend/PlayFabClient.h"
#include "platform/device/Device.h"
#include "platform/device/ServiceSettings.h"
#include "platform/net/HttpService.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/PreferenceStore.h"
#include "services/Multilanguage.h"
#include "services/RemoteSettings.h"
#include "services/SceneLoader.h"


namespace {

// Balances before a change are computed in 64 bits, because adding a debit back can leave the int
// range: 2147483600 + 300 is stored as 2147483647 instead of overflowing.
int ClampToInt(std::int64_t value) {
  return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}

// Kept apart from the other failures because waiting does not cure it; CreditFailed answers it
// with a new login.
bool IsSessionRefusal(const PlayFab::PlayFabError& error) {
  return error.Is(PlayFab::PlayFabErrorCode::NotAuthenticated) ||
         error.Is(PlayFab::PlayFabErrorCode::InvalidSessionTicket);
}

// Worth sending again: no answer, a server fault, a rate limit, or an answer we could not read
// (the credit may have been applied; its idempotency key makes a resend safe).
bool IsWorthResending(const PlayFab::PlayFabError& error) {
  return PlayFab::IsRetryable(error) || error.Is(PlayFab::PlayFabErrorCode::UnexpectedResponse);
}

// Any one of three signs is enough: the error code, the error's name as text, or HTTP status 429.
// CreditFailed asks this before IsWorthResending, so that a rate limit pauses the whole outbox and
// not just one entry.
bool IsRateLimit(const PlayFab::PlayFabError& error) {
  return error.Is(PlayFab::PlayFabErrorCode::APIClientRequestRateLimitExceeded) ||
         error.Error == "APIClientRequestRateLimitExceeded" || error.HttpCode == 429;
}

// The economy policy's refusal for a source's daily limit: InvalidParams marked "DailyLimit"
// in its details (a backend from before that mark: on the grant source, whose message speaks
// of the amount paid "per player and day"). Every other policy refusal (per-grant cap, a
// source that pays once, an unknown source) is final.
bool IsDailyLimitRefusal(const PlayFab::PlayFabError& error) {
  if (!error.Is(PlayFab::PlayFabErrorCode::InvalidParams)) return false;
  if (error.ErrorDetails.count("DailyLimit") > 0) return true;
  // Without the mark, only a message listed under GrantSource can still tell a daily limit from a
  // final refusal.
  auto source = error.ErrorDetails.find("GrantSource");
  if (source == error.ErrorDetails.end()) return false;
  return std::any_of(source->second.begin(), source->second.end(),
                     [](const std::string& message) { return message.find("per player and day") != std::string::npos; });
}

// The machine's identity beyond the login's own id, for the backend's limit on new accounts
// per device.
void NameTheDevice(PlayFab::CustomTagMap& tags) {
  if (std::string identity = Engine::Device::HardwareIdentity(); !identity.empty()) tags["DeviceIdentity"] = identity;
}

// A credit that reached the backend before the outside proof it names did (a provider's
// postback, an ad network's reward callback): that server may still be sending it, so the
// credit waits and is sent again.
bool IsProofPending(const PlayFab::PlayFabError& error) {
  return error.Is(PlayFab::PlayFabErrorCode::InvalidParams) &&
         (error.ErrorDetails.count("PostbackPending") > 0 || error.ErrorDetails.count("AdRewardPending") > 0);
}

// "5 h 12 min", "40 min", "1 min" in the player's language.
std::string Duration(std::int64_t seconds) {
  std::int64_t minutes = std::max<std::int64_t>(1, (seconds + 59) / 60);
  if (minutes < 60) return Corvane::Multilanguage::GetWord("time.minutes", std::to_string(minutes));
  return Corvane::Multilanguage::FormatWord(Corvane::Multilanguage::GetWord("time.hours_minutes"),
                                            {std::to_string(minutes / 60), std::to_string(minutes % 60)});
}

// How many finished outcomes CreditStatus can still report. The 65th pushes out the oldest, whose
// key then reads as Unknown.
constexpr std::size_t FINISHED_KEPT = 64;

}  // namespace

// Defined here and not in the header, where PlayFabClient is only declared: the unique_ptr member
// needs the complete type to delete it.
MyPlayfabAPI::MyPlayfabAPI() = default;
MyPlayfabAPI::~MyPlayfabAPI() = default;

// ---- lifecycle ----------------------------------------------------------------------------

void MyPlayfabAPI::Awake() { MakeThisTheOnlyMyPlayfabAPI(); }

// The first instance claims the slot and builds the client and the outbox; a later one gets
// neither, which is why the other methods test isTheInstance, client or outbox before using them.
// A second call on the instance that holds the slot changes nothing.
void MyPlayfabAPI::MakeThisTheOnlyMyPlayfabAPI() {
  if (instance == nullptr) {
    Engine::GameObject::DontDestroyOnLoad(&gameObject());
    instance.Set(this);
    isTheInstance = true;
    const Engine::ServiceSettings& settings = Engine::ServiceSettings::Current();
    client = std::make_unique<PlayFab::PlayFabClient>(
        Engine::HttpService::Of(Engine::Runtime::Current()).Client(), settings.EffectivePlayFabBaseUrl());
    outbox = std::make_unique<CoinOutbox>(Engine::PreferenceStore::Current());
    // RemoteSettings receives a plain pointer while this object keeps ownership, so OnDestroy has
    // to take it back before the client is deleted.
    Corvane::RemoteSettings::Current().UseClient(client.get());
  } else if (instance != this) {
    Engine::GameObject::Destroy(this);
  }
}

void MyPlayfabAPI::Start() {
  if (!isTheInstance) return;
  Initialize();
}

void MyPlayfabAPI::Initialize() {
  // The desktop main loop already runs at the display's 60 frames per second with vsync and
  // keeps the screen awake while the window is shown; what is left is the title id.
  SetTitleId(Engine::ServiceSettings::Current().titleId);
}

void MyPlayfabAPI::Update() {
  // A duplicate has no outbox, and the lines below use it unchecked.
  if (!isTheInstance) return;
  if (!outbox->SavedToDisk() && Now() >= nextSaveAttempt) {
    // Set before the attempt, so a write that fails again waits the full interval instead of being
    // repeated every frame.
    nextSaveAttempt = Now() + SAVE_RETRY_SECONDS;
    outbox->RetrySave();
  }
  // With nothing to deliver there is no reason to renew a lost session, so an idle game makes no
  // silent logins.
  if (outbox->Empty()) return;
  if (IsLoggedIn()) {
    SendDueCredits();
  } else if (everLoggedIn) {
    // Reached only after a login has succeeded in this run; the first one is left to Login or
    // LoginWithCustomId. Calling it every frame is fine because LoginSilently limits itself.
    LoginSilently();
  }
}

void MyPlayfabAPI::OnDestroy() {
  // A duplicate must skip this, or its removal would take the client away from the instance that
  // stays.
  if (isTheInstance) {
    instance.Leave(this);
    Corvane::RemoteSettings::Current().UseClient(nullptr);
  }
  // The request callbacks capture this, so open requests are cancelled before the object goes. A
  // duplicate has no client to cancel.
  if (client) client->CancelAll();
}

bool MyPlayfabAPI::IsLoggedIn() const { return client && client->IsClientLoggedIn(); }

double MyPlayfabAPI::Now() const { return Engine::HttpService::Of(Engine::Runtime::Current()).Now(); }

std::int64_t MyPlayfabAPI::UtcNow() const { return Engine::HttpService::Of(Engine::Runtime::Current()).UtcNow(); }

// ---- preference keys ----------------------------------------------------------------------

void MyPlayfabAPI::SetTitleId(const std::string& titleId) {
  Engine::PreferenceStore& store = Engine::PreferenceStore::Current();
  store.SetString(TITLE_ID_KEY, titleId);
  store.Flush();
}

std::string MyPlayfabAPI::GetTitleId() const { return Engine::PreferenceStore::Current().GetString(TITLE_ID_KEY); }

void MyPlayfabAPI::SetPlayfabId(const std::string& playfabId) {
  Engine::PreferenceStore& store = Engine::PreferenceStore::Current();
  store.SetString(PLAYFAB_ID_KEY, playfabId);
  store.Flush();
}

std::string MyPlayfabAPI::GetPlayfabId() const {
  return Engine::PreferenceStore::Current().GetString(PLAYFAB_ID_KEY);
}

// ---- logins -------------------------------------------------------------------------------

void MyPlayfabAPI::Login() { LoginWithAndroidId(); }

void MyPlayfabAPI::LoginWithAndroidId() {
  if (!client) return;
  androidId = Engine::Device::AndroidId();
  PlayFab::LoginWithAndroidDeviceIDRequest request;
  request.TitleId = GetTitleId();
  request.AndroidDeviceId = androidId;
  request.CreateAccount = true;
  NameTheDevice(request.CustomTags);
  client->LoginWithAndroidDeviceID(
      request,
      [this](const PlayFab::LoginResult& result) {
        SetPlayfabId(result.PlayFabId);
        LoggedIn(result.PlayFabId);
        LoadGameScene();
      },
      [this](const PlayFab::PlayFabError& error) {
        Engine::Log::Info("[MyPlayfabAPI] Login failed: " + error.GenerateErrorReport());
        onLoginFailed.Invoke(error);
      });
}

void MyPlayfabAPI::LoginWithCustomId() {
  if (!client) return;
  LoadGameScene();
  PlayFab::LoginWithCustomIDRequest request;
  request.TitleId = GetTitleId();
  request.CustomId = Engine::ServiceSettings::Current().customId;
  request.CreateAccount = true;
  NameTheDevice(request.CustomTags);
  client->LoginWithCustomID(
      request,
      [this](const PlayFab::LoginResult& result) {
        SetPlayfabId(result.PlayFabId);
        LoggedIn(result.PlayFabId);
        LoadGameScene();
      },
      [](const PlayFab::PlayFabError& error) {
        Engine::Log::Info("[MyPlayfabAPI] Login failed: " + error.GenerateErrorReport());
      });
}

// A login made only to deliver waiting credits after the session was lost: no scene change.
void MyPlayfabAPI::LoginSilently() {
  if (!client || silentLoginRunning || Now() < silentLoginNotBefore) return;
  silentLoginRunning = true;
  if (androidId.empty()) androidId = Engine::Device::AndroidId();
  PlayFab::LoginWithAndroidDeviceIDRequest request;
  request.TitleId = GetTitleId();
  request.AndroidDeviceId = androidId;
  request.CreateAccount = true;
  NameTheDevice(request.CustomTags);
  client->LoginWithAndroidDeviceID(
      request,
      [this](const PlayFab::LoginResult& result) {
        silentLoginRunning = false;
        silentLoginFailures = 0;
        SetPlayfabId(result.PlayFabId);
        LoggedIn(result.PlayFabId);
      },
      [this](const PlayFab::PlayFabError& error) {
        silentLoginRunning = false;
        ++silentLoginFailures;
        silentLoginNotBefore = Now() + CoinOutbox::BackoffSeconds(silentLoginFailures);
        Engine::Log::Info("[MyPlayfabAPI] Login for waiting credits failed: " + error.GenerateErrorReport());
      });
}

// Shared by all three logins. Handlers of onLoggedIn run before the waiting credits are sent, and
// setting everLoggedIn is what allows Update to log in silently later.
void MyPlayfabAPI::LoggedIn(const std::string& playFabId) {
  everLoggedIn = true;
  // Credits from before (an earlier run, or a lost session) go out now rather than at the end
  // of their back-off.
  outbox->MakeAllDue();
  onLoggedIn.Invoke(playFabId);
  SendDueCredits();
  // The remote settings of this start (the game scene asks again when it opens).
  Corvane::RemoteSettings::Current().Refresh();
}

void MyPlayfabAPI::LoadGameScene() {
  Corvane::SceneLoader::LoadScene(Corvane::Scenes::Game, Corvane::SceneLoader::SceneTransition::Fade);
}

// ---- currency -----------------------------------------------------------------------------

std::string MyPlayfabAPI::IncrementVirtualCurrency(const std::string& currencyCode, int amount) {
  return IncrementVirtualCurrency(currencyCode, amount, {});
}

std::string MyPlayfabAPI::IncrementVirtualCurrency(const std::string& currencyCode, int amount,
                                                   std::string_view grantSource, std::string_view postback,
                                                   std::string_view adReward) {
  if (!outbox) return {};
  if (amount <= 0) {
    Engine::Log::Warning(fmt::format("[MyPlayfabAPI] Ignored a credit of {} {}: only positive amounts are credited",
                                     amount, currencyCode));
    return {};
  }
  if (currencyCode == COINS_CURRENCY && grantSource.empty())
    Engine::Log::Warning("[MyPlayfabAPI] A coin credit without a grant source; the backend will refuse it");
  // Stored (and on disk) before it is sent: from here on the credit survives anything.
  const bool paidByWin = grantSource == SOURCE_LEVEL || grantSource == SOURCE_WHEEL || grantSource == SOURCE_BIG_REWARD;
  std::string key =
      outbox->Add(currencyCode, amount, grantSource, paidByWin ? lastWonPlay : std::string(), postback, adReward)
          .idempotencyKey;
  if (!outbox->SavedToDisk()) {
    // It goes out from memory all the same; only a crash before it is answered could lose it.
    nextSaveAttempt = Now() + SAVE_RETRY_SECONDS;
    if (currencyCode == COINS_CURRENCY)
      Engine::Device::ShowToast(Corvane::Multilanguage::GetWord("toast.storage_full", std::to_string(amount)),
                                Engine::ToastLength::Long);
  }
  SendDueCredits();  // goes out now unless older credits are still waiting (or after the next login)
  return key;
}

MyPlayfabAPI::CreditOutcome MyPlayfabAPI::CreditStatus(const std::string& key) const {
  if (outbox) {
    for (const CoinCredit& credit : outbox->Entries()) {
      if (credit.idempotencyKey != key) continue;
      // A survey or offerwall credit held for its provider's postback is on its way, not refused.
      if (credit.heldUntilUtc > UtcNow())
        return credit.postback.empty() ? CreditOutcome::HeldForDailyLimit : CreditOutcome::Waiting;
      if (credit.attempts == 0 && IsLoggedIn() && Now() >= outbox->PausedUntil()) return CreditOutcome::Sending;
      return CreditOutcome::Waiting;
    }
  }
  for (const auto& [doneKey, outcome] : finished)
    if (doneKey == key) return outcome;
  return CreditOutcome::Unknown;
}

// Ends an entry's life: pointers and references to it are invalid after Remove, so callers copy
// what they still need first. The outcome is kept in memory for CreditStatus.
void MyPlayfabAPI::Finish(const std::string& key, CreditOutcome outcome) {
  outbox->Remove(key);
  finished.emplace_back(key, outcome);
  if (finished.size() > FINISHED_KEPT) finished.erase(finished.begin());
}

// Fills the free send slots with entries that are due. With one slot, a call made while an entry
// is in flight sends nothing; the answer to that entry calls this again, and so the queue drains
// one by one.
void MyPlayfabAPI::SendDueCredits() {
  if (!IsLoggedIn()) return;
  std::size_t inFlight = std::count_if(outbox->Entries().begin(), outbox->Entries().end(),
                                       [](const CoinCredit& credit) { return credit.inFlight; });
  while (inFlight < MAX_CREDITS_IN_FLIGHT) {
    // Next gets both clocks, one for back-off and pause and one for daily holds. Null means
    // nothing may go out now, and Update will ask again.
    CoinCredit* credit = outbox->Next(Now(), UtcNow());
    if (!credit) break;
    SendCredit(*credit);
    ++inFlight;
  }
}

void MyPlayfabAPI::SendCredit(CoinCredit& credit) {
  credit.inFlight = true;
  ++credit.sends;
  if (credit.IsPurchase()) {
    SendPurchase(credit);
    return;
  }
  if (credit.IsProof()) {
    SendProof(credit);
    return;
  }
  PlayFab::AddUserVirtualCurrencyRequest request;
  request.VirtualCurrency = credit.currency;
  request.Amount = credit.amount;
  request.CustomTags[IDEMPOTENCY_TAG] = credit.idempotencyKey;
  if (!credit.source.empty()) request.CustomTags[GRANT_SOURCE_TAG] = credit.source;
  if (!credit.play.empty()) request.CustomTags[PLAY_TAG] = credit.play;
  if (!credit.postback.empty()) request.CustomTags[POSTBACK_TAG] = credit.postback;
  if (!credit.adReward.empty()) request.CustomTags[AD_REWARD_TAG] = credit.adReward;
  std::string key = credit.idempotencyKey;
  client->AddUserVirtualCurrency(
      request,
      [this, key](const PlayFab::ModifyUserVirtualCurrencyResult& result) { CreditAnswered(key, result); },
      [this, key](const PlayFab::PlayFabError& error) { CreditFailed(key, error); });
}

void MyPlayfabAPI::CreditAnswered(const std::string& key, const PlayFab::ModifyUserVirtualCurrencyResult& result) {
  CoinCredit* credit = outbox->Find(key);
  if (!credit) return;
  // The count means rate-limit answers in a row, so a success ends the row.
  rateLimitAnswers = 0;
  // Copied now, because Finish removes the entry that credit points to.
  std::string code = credit->currency;
  int amount = credit->amount;
  bool mayBeReplayed = credit->MayBeReplayed();
  Finish(key, CreditOutcome::Applied);
  if (mayBeReplayed) {
    // A resend may be answered with the answer stored when the credit was first applied: its
    // balance can be older than what the game has learned since (a purchase in between).
    if (code == COINS_CURRENCY) RefreshBalance();
  } else {
    // The label counts up from the balance before the credit: an answer of 350 for a credit of 50
    // counts from 300 to 350.
    ShowBalanceChange(code, result.Balance, std::int64_t{result.Balance} - amount);
  }
  SendDueCredits();
}

void MyPlayfabAPI::CreditFailed(const std::string& key, const PlayFab::PlayFabError& error) {
  CoinCredit* credit = outbox->Find(key);
  if (!credit) return;
  std::string what = credit->IsProof()      ? std::string("the proof of a won level")
                     : credit->IsPurchase() ? fmt::format("purchase of \"{}\" for {} {}", credit->itemId, credit->amount,
                                                          credit->currency)
                                            : fmt::format("{} {}{}", credit->amount, credit->currency,
                                       credit->source.empty() ? "" : " (" + credit->source + ")");
  if (IsSessionRefusal(error)) {
    // The session is gone (expired ticket): log in again quietly, then the credit goes out.
    outbox->ScheduleRetry(key, Now());
    client->ForgetSession();
    Engine::Log::Info("[MyPlayfabAPI] Credit of " + what + " waits for a new login");
    LoginSilently();
    return;
  }
  if (IsRateLimit(error)) {
    // Too many grants: every credit waits, not just this one, for as long as the server asked.
    ++rateLimitAnswers;
    double pause = error.RetryAfterSeconds > 0.0 ? error.RetryAfterSeconds : CoinOutbox::BackoffSeconds(rateLimitAnswers);
    outbox->ScheduleRetry(key, Now());
    if (CoinCredit* waiting = outbox->Find(key)) waiting->nextAttemptAt = Now() + pause;
    outbox->PauseUntil(Now() + pause);
    Engine::Log::Info(fmt::format("[MyPlayfabAPI] Credit of {} not delivered yet ({}); every credit waits {} s", what,
                                  error.GenerateErrorReport(), pause));
    return;
  }
  if (IsWorthResending(error)) {
    outbox->ScheduleRetry(key, Now());
    const CoinCredit* waiting = outbox->Find(key);
    Engine::Log::Info(fmt::format("[MyPlayfabAPI] Credit of {} not delivered yet ({}); next try in {} s", what,
                                  error.GenerateErrorReport(), CoinOutbox::BackoffSeconds(waiting->attempts)));
    return;
  }
  if (credit->IsPurchase()) {
    Engine::Log::Info("[MyPlayfabAPI] The backend refused the " + what + ": " + error.GenerateErrorReport());
    const CoinCredit refused = *credit;
    PurchaseRefused(refused, error);
    Finish(key, CreditOutcome::Refused);
    SendDueCredits();
    return;
  }
  if (IsProofPending(error) && credit->attempts < POSTBACK_WAITS) {
    // Held, not in line: the credits behind it go on meanwhile.
    const std::int64_t wait = std::min<std::int64_t>(POSTBACK_FIRST_WAIT_SECONDS << std::min(credit->attempts, 16),
                                                     POSTBACK_MAX_WAIT_SECONDS);
    ++credit->attempts;
    Engine::Log::Info(fmt::format("[MyPlayfabAPI] Credit of {} waits {} s for its postback or video callback: {}", what, wait,
                                  error.GenerateErrorReport()));
    outbox->Hold(key, UtcNow() + wait);
    SendDueCredits();
    return;
  }
  if (IsDailyLimitRefusal(error)) {
    Engine::Log::Info("[MyPlayfabAPI] Credit of " + what + " waits for the next UTC day: " + error.GenerateErrorReport());
    HoldForDailyLimit(*credit);
    SendDueCredits();
    return;
  }
  // The backend refused it for good (its economy policy, or a request it cannot apply).
  Engine::Log::Warning("[MyPlayfabAPI] Credit of " + what + " refused by the backend, dropped: " +
                       error.GenerateErrorReport());
  if (credit->currency == COINS_CURRENCY)
    Engine::Device::ShowToast(Corvane::Multilanguage::GetWord("toast.credit_refused", std::to_string(credit->amount)),
                              Engine::ToastLength::Long);
  Finish(key, CreditOutcome::Refused);
  SendDueCredits();
}

// ---- purchases ----------------------------------------------------------------------------

std::string MyPlayfabAPI::PurchaseItem(const std::string& catalogVersion, const std::string& itemId, int price,
                                       const std::string& currencyCode, const std::string& idempotencyKey) {
  if (!outbox) return {};
  if (itemId.empty() || price <= 0) {
    Engine::Log::Warning(fmt::format("[MyPlayfabAPI] Ignored a purchase of \"{}\" for {} {}: it needs an item and "
                                     "a positive price",
                                     itemId, price, currencyCode));
    return {};
  }
  if (!idempotencyKey.empty() && outbox->Find(idempotencyKey)) return idempotencyKey;
  std::string key = outbox->AddPurchase(currencyCode, price, catalogVersion, itemId, idempotencyKey).idempotencyKey;
  if (!outbox->SavedToDisk()) nextSaveAttempt = Now() + SAVE_RETRY_SECONDS;
  SendDueCredits();
  return key;
}

void MyPlayfabAPI::SendPurchase(CoinCredit& purchase) {
  PlayFab::PurchaseItemRequest request;
  request.ItemId = purchase.itemId;
  request.Price = purchase.amount;
  request.VirtualCurrency = purchase.currency;
  // An empty version is left out of the request instead of being sent as an empty string.
  if (!purchase.catalogVersion.empty()) request.CatalogVersion = purchase.catalogVersion;
  request.CustomTags[IDEMPOTENCY_TAG] = purchase.idempotencyKey;
  std::string key = purchase.idempotencyKey;
  // Only the success path is special to purchases; errors go through CreditFailed and so get the
  // same retry, pause and login rules as credits.
  client->PurchaseItem(
      request, [this, key](const PlayFab::PurchaseItemResult& result) { PurchaseAnswered(key, result); },
      [this, key](const PlayFab::PlayFabError& error) { CreditFailed(key, error); });
}

void MyPlayfabAPI::PurchaseAnswered(const std::string& key, const PlayFab::PurchaseItemResult& result) {
  CoinCredit* purchase = outbox->Find(key);
  if (!purchase) return;
  rateLimitAnswers = 0;
  PurchaseAnswer answer;
  answer.idempotencyKey = key;
  answer.catalogVersion = purchase->catalogVersion;
  answer.itemId = purchase->itemId;
  answer.price = purchase->amount;
  answer.bought = true;
  answer.items = result.Items;
  const bool coins = purchase->currency == COINS_CURRENCY;
  // What the backend confirmed is owned from now on, before the next inventory answer lists it.
  for (const PlayFab::ItemInstance& item : result.Items) {
    const bool known = std::any_of(inventoryItems.begin(), inventoryItems.end(), [&](const PlayFab::ItemInstance& had) {
      return had.ItemInstanceId == item.ItemInstanceId;
    });
    if (!known) inventoryItems.push_back(item);
  }
  // A purchase answer carries no balance: the backend's comes with the inventory.
  if (coins) RefreshBalance();
  onPurchaseAnswered.Invoke(answer);
  Finish(key, CreditOutcome::Applied);
  SendDueCredits();
}

// Runs after Finish on a copy of the entry, so CreditStatus already says Refused when the handlers
// are called. The answer's bought flag keeps its default of false.
void MyPlayfabAPI::PurchaseRefused(const CoinCredit& purchase, const PlayFab::PlayFabError& error) {
  PurchaseAnswer answer;
  answer.idempotencyKey = purchase.idempotencyKey;
  answer.catalogVersion = purchase.catalogVersion;
  answer.itemId = purchase.itemId;
  answer.price = purchase.amount;
  answer.error = error;
  answer.insufficientFunds = error.Is(PlayFab::PlayFabErrorCode::InsufficientFunds);
  // The balance the game showed was not the backend's (it refused for funds or price): fetch it.
  if (purchase.currency == COINS_CURRENCY) RefreshBalance();
  onPurchaseAnswered.Invoke(answer);
}

// Replaces the whole list instead of merging. The flag tells a player without items from a list
// that has not arrived yet, and it is set before the event so that handlers see both.
void MyPlayfabAPI::StoreInventoryItems(const std::vector<PlayFab::ItemInstance>& items) {
  inventoryItems = items;
  inventoryItemsKnown = true;
  onInventoryItemsLoaded.Invoke();
}

void MyPlayfabAPI::GetCatalogItems(const std::string& catalogVersion) {
  if (!client) return;
  PlayFab::GetCatalogItemsRequest request;
  if (!catalogVersion.empty()) request.CatalogVersion = catalogVersion;
  client->GetCatalogItems(
      request,
      [this, catalogVersion](const PlayFab::GetCatalogItemsResult& result) {
        // Keeps one entry per version: a repeated fetch replaces the items in place, and a new
        // version is appended. The version asked for is the lookup key, so a catalogue fetched
        // with an empty version is found again only with an empty version.
        auto stored = std::find_if(catalogs.begin(), catalogs.end(),
                                   [&](const auto& entry) { return entry.first == catalogVersion; });
        if (stored == catalogs.end())
          catalogs.emplace_back(catalogVersion, result.Catalog);
        else
          stored->second = result.Catalog;
        onCatalogLoaded.Invoke(catalogVersion);
      },
      [catalogVersion](const PlayFab::PlayFabError& error) {
        Engine::Log::Info("[MyPlayfabAPI] Catalogue \"" + catalogVersion + "\" fetch failed: " +
                          error.GenerateErrorReport());
      });
}

// Use the pointer at once and do not store it: a later catalogue answer can replace the items or,
// by adding an entry, move the vector it points to.
const std::vector<PlayFab::CatalogItem>* MyPlayfabAPI::CatalogItems(const std::string& catalogVersion) const {
  for (const auto& [version, items] : catalogs)
    if (version == catalogVersion) return &items;
  return nullptr;
}

void MyPlayfabAPI::HoldForDailyLimit(CoinCredit& credit) {
  const std::int64_t now = UtcNow();
  const std::int64_t nextDay = (now / SECONDS_PER_DAY + 1) * SECONDS_PER_DAY;
  const int amount = credit.amount;
  // Said once per credit: a device clock that runs early brings it back before the backend's
  // day has turned, and it is simply held again.
  const bool tell = credit.currency == COINS_CURRENCY && credit.heldUntilUtc == 0;
  outbox->Hold(credit.idempotencyKey, nextDay);
  if (tell)
    Engine::Device::ShowToast(Corvane::Multilanguage::FormatWord(Corvane::Multilanguage::GetWord("toast.daily_limit"),
                                                                 {std::to_string(amount), Duration(nextDay - now)}),
                              Engine::ToastLength::Long);
}

// A debit is not queued: it has no idempotency key and is not sent again, and a failure is only
// logged and leaves the local balance as it was.
void MyPlayfabAPI::DecrementVirtualCurrency(const std::string& currencyCode, int amount) {
  if (!client) return;
  PlayFab::SubtractUserVirtualCurrencyRequest request;
  request.VirtualCurrency = currencyCode;
  request.Amount = amount;
  client->SubtractUserVirtualCurrency(
      request,
      [this, currencyCode, amount](const PlayFab::ModifyUserVirtualCurrencyResult& result) {
        // The reverse of a credit: a balance of 700 after a debit of 300 counts from 1000 down to
        // 700.
        ShowBalanceChange(currencyCode, result.Balance, std::int64_t{result.Balance} + amount);
      },
      [](const PlayFab::PlayFabError& error) {
        Engine::Log::Info("[MyPlayfabAPI] Debit failed: " + error.GenerateErrorReport());
      });
}

void MyPlayfabAPI::ShowBalanceChange(const std::string& currencyCode, int balance, std::int64_t previousBalance) {
  // Looked up for every answer, because a scene change may have replaced the display. When there
  // is none the balances are still stored and only the label is skipped.
  currencyManager = Engine::Runtime::Current().FindObjectOfType<CurrencyManager>();
  if (currencyCode == COINS_CURRENCY) {
    coinsBalance = balance;
    previousCoinBalance = ClampToInt(previousBalance);
  }
  if (CurrencyManager* display = currencyManager.Get())
    display->UpdateCurrencyText(currencyCode, previousCoinBalance, coinsBalance);
}

// The balance from an inventory fetch, counted on the label from the balance shown so far; the
// rest of what an inventory answer triggers (the rating screen) belongs to the scene's own fetch.
void MyPlayfabAPI::RefreshBalance() {
  if (!client) return;
  client->GetUserInventory(
      PlayFab::GetUserInventoryRequest{},
      [this](const PlayFab::GetUserInventoryResult& result) {
        // Stored before the coin check, so the items are updated even when the answer lists no
        // coins.
        StoreInventoryItems(result.Inventory);
        auto coins = result.VirtualCurrency.find(COINS_CURRENCY);
        if (coins == result.VirtualCurrency.end()) return;
        // The old balance is passed by value and so survives the overwrite inside
        // ShowBalanceChange: with 500 shown and 450 returned, the label counts from 500 to 450.
        ShowBalanceChange(COINS_CURRENCY, coins->second, coinsBalance);
      },
      [](const PlayFab::PlayFabError& error) {
        Engine::Log::Info("[MyPlayfabAPI] Balance fetch failed: " + error.GenerateErrorReport());
      });
}

// The scene's full fetch. Unlike RefreshBalance it also takes the rating count and raises
// onUserInventoryLoaded, and it passes the same number as start and end, so the label shows the
// balance without counting from an older one.
void MyPlayfabAPI::GetUserInventoryData() {
  if (!client) return;
  client->GetUserInventory(
      PlayFab::GetUserInventoryRequest{},
      [this](const PlayFab::GetUserInventoryResult& result) {
        currencyManager = Engine::Runtime::Current().FindObjectOfType<CurrencyManager>();
        auto coins = result.VirtualCurrency.find(COINS_CURRENCY);
        auto rating = result.VirtualCurrency.find(RATING_CURRENCY);
        if (coins == result.VirtualCurrency.end() || rating == result.VirtualCurrency.end())
          Engine::Log::Warning("[MyPlayfabAPI] The inventory lacks \"CO\" or \"RS\"; the title must define both");
        // A currency absent from the answer keeps its last known value instead of falling to 0.
        if (coins != result.VirtualCurrency.end()) coinsBalance = coins->second;
        if (CurrencyManager* display = currencyManager.Get())
          display->UpdateCurrencyText(COINS_CURRENCY, coinsBalance, coinsBalance);
        if (rating != result.VirtualCurrency.end()) ratingScreenCount = rating->second;
        StoreInventoryItems(result.Inventory);
        // Raised last, so its handlers find the balance, the rating count and the items already
        // updated; onInventoryItemsLoaded has run just before it.
        onUserInventoryLoaded.Invoke();
      },
      [](const PlayFab::PlayFabError& error) {
        Engine::Log::Info("[MyPlayfabAPI] Inventory fetch failed: " + error.GenerateErrorReport());
      });
}
