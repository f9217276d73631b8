/*
 * Answers ad requests on the desktop with drawn cards, strips and icons. Loads, banners, native
 * and icon ads are only noted when asked for; Pump, run before each frame, decides their outcome,
 * partly by a random draw, and raises the events. Interstitials and rewarded videos share one
 * full-screen card, which OpenCard builds and CloseCard ends, whether a person or SimulateUser
 * closes it. A rewarded video may first be reported to a server, in which case FinishReport
 * completes it after the answer or a deadline.
 */
#include "platform/ads/StandInAdNetwork.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "platform/runtime/GameObject.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/SpriteFactory.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiFactory.h"

namespace Engine::Ads {

namespace {

const glm::vec4 WHITE{1.0f};
const glm::vec4 INK{0.12f, 0.13f, 0.20f, 1.0f};
const glm::vec4 MUTED{0.42f, 0.45f, 0.55f, 1.0f};
const glm::vec4 GOLD{1.0f, 0.78f, 0.16f, 1.0f};
const glm::vec4 NAVY{0.06f, 0.07f, 0.15f, 1.0f};
const glm::vec4 VIOLET{0.45f, 0.30f, 0.92f, 1.0f};
const glm::vec4 TEAL{0.05f, 0.42f, 0.48f, 1.0f};
const glm::vec4 GREEN{0.24f, 0.78f, 0.36f, 1.0f};
const glm::vec4 CLOSE_GREY{0.20f, 0.21f, 0.27f, 0.92f};
const char* CLOSE_MARK = "\xE2\x9C\x95";  // ✕

UI::Text* Label(Transform* parent, const std::string& name, const std::string& text, float size, glm::vec4 color,
                bool bold) {
  UI::Text* label = UI::CreateText(parent, name, text, size, color);
  if (bold) label->font = UI::Font::DefaultBold();
  return label;
}

// Builds interface objects without waking them one by one, so canvases register with their
// final sorting order; the build ends (and everything wakes) when this goes out of scope.
class BuildScope {
 public:
  // Tying the end of the build to the scope means an early return still ends it. The runtime is
  // borrowed, not owned.
  explicit BuildScope(Runtime& runtime) : runtime(runtime) { runtime.BeginBuild(); }
  ~BuildScope() { runtime.EndBuild(); }

 private:
  Runtime& runtime;
};

}  // namespace

StandInAdNetwork::StandInAdNetwork(Runtime& runtime) : runtime(runtime), options(StandInAdOptions::Load()) {
  // Seed 0 asks for a random seed; any other value makes the sequence of fill draws repeatable.
  rng.seed(options.seed != 0 ? options.seed : std::random_device{}());
  pumpSystem = runtime.AddSystem(FramePhase::BeforeFrame, SystemOrder::STAND_IN_ADS, [this] { Pump(); });
}

// The registered system's lambda captures this, so it has to be removed before the object goes.
StandInAdNetwork::~StandInAdNetwork() { runtime.RemoveSystem(pumpSystem); }

StandInAdNetwork& StandInAdNetwork::Current() { return Runtime::Current().Service<StandInAdNetwork>(); }

void StandInAdNetwork::SetOptions(const StandInAdOptions& value) {
  // Compared before options is overwritten. Reseeding only on a changed seed lets the other
  // options change in mid-run without restarting the sequence of draws.
  bool reseed = value.seed != options.seed;
  options = value;
  if (reseed) rng.seed(options.seed != 0 ? options.seed : std::random_device{}());
}

// Availability queries are recorded along with loads and shows; hides and initialize are not.
void StandInAdNetwork::Record(const char* operation, PlaceholderName placement) {
  requests.push_back({operation, placement, runtime.RealTime()});
}

// Rates of 1 and above or 0 and below are certain and use up no random number. In between, a rate
// of 0.7 fills when the draw from [0, 1) falls below 0.7.
bool StandInAdNetwork::DrawFill() {
  if (options.fillRate >= 1.0) return true;
  if (options.fillRate <= 0.0) return false;
  return std::uniform_real_distribution<double>(0.0, 1.0)(rng) < options.fillRate;
}

// ---------------------------------------------------------------- initialization

void StandInAdNetwork::initialize(bool /*userConsent*/) {
  // A repeated call must not push initializedAt further away. isInitialized itself is raised
  // later, by Pump, once that time has passed.
  if (isInitialized || initializing) return;
  initializing = true;
  initializedAt = runtime.RealTime() + options.initializeSeconds;
  Log::Info("[Ads] Stand-in ad network initializing");
}

// ---------------------------------------------------------------- loads

void StandInAdNetwork::StartLoad(Slot& slot, PlaceholderName placement) {
  // A repeat would restart the wait of a load under way or load over an ad that is ready to show.
  if (slot.loading || slot.loaded) return;
  slot.loading = true;
  slot.placement = placement;
  // Before initialization the request fails on the next frame, as an SDK that is not ready does.
  slot.readyAt = runtime.RealTime() + (isInitialized ? options.loadSeconds : 0.0);
}

void StandInAdNetwork::FinishLoad(Slot& slot, Event<PlaceholderName>& loaded, Event<PlaceholderName>& failed) {
  // Cleared before either event is raised, so a handler that asks for the next load after a
  // failure is accepted by StartLoad instead of being ignored.
  slot.loading = false;
  // Initialization is tested first, so a request made too early fails without using up a draw.
  if (isInitialized && DrawFill()) {
    slot.loaded = true;
    loaded.Invoke(slot.placement);
  } else {
    failed.Invoke(slot.placement);
  }
}

void StandInAdNetwork::LoadInterstitial(PlaceholderName placement) {
  Record("LoadInterstitial", placement);
  StartLoad(interstitial, placement);
}

bool StandInAdNetwork::IsInterstitialAvailable(PlaceholderName placement) {
  Record("IsInterstitialAvailable", placement);
  // There is one slot per format, so the answer does not depend on the placement asked about.
  return interstitial.loaded;
}

void StandInAdNetwork::ShowInterstitial(PlaceholderName placement) {
  Record("ShowInterstitial", placement);
  // A refused show leaves the loaded ad in its slot, ready for a later call.
  if (!interstitial.loaded || card != Card::None) return;
  // The ad is used up before the shown event is raised, so a handler of that event can already
  // load the next one.
  interstitial.loaded = false;
  OpenCard(Card::Interstitial, placement);
  onInterstitialAdShownEvent.Invoke(placement);
}

void StandInAdNetwork::LoadRewarded(PlaceholderName placement) {
  Record("LoadRewarded", placement);
  StartLoad(rewarded, placement);
}

bool StandInAdNetwork::IsRewardedVideoAvailable(PlaceholderName placement) {
  Record("IsRewardedVideoAvailable", placement);
  return rewarded.loaded;
}

void StandInAdNetwork::ShowRewardedVideo(PlaceholderName placement) {
  Record("ShowRewardedVideo", placement);
  // Both formats share the one card, so a video cannot open over an interstitial or the other way
  // round.
  if (!rewarded.loaded || card != Card::None) return;
  rewarded.loaded = false;
  OpenCard(Card::RewardedVideo, placement);
  onRewardedVideoAdShownEvent.Invoke(placement);
}

// ---------------------------------------------------------------- banner

void StandInAdNetwork::ShowBanner(ConsoliAdsBannerView& view, PlaceholderName placement) {
  Record("ShowBanner", placement);
  // Asking again for a banner that is visible or on its way must not restart its wait. After a
  // failure both flags are false, so the same view can try again.
  if (bannerViewId == view.Id() && (bannerVisible || bannerPending)) return;
  if (bannerViewId != view.Id() && bannerViewId != 0) {
    // One banner slot: a new view takes the strip over.
    bannerVisible = false;
    if (GameObject* strip = bannerRoot.Get()) strip->SetActive(false);
  }
  bannerViewId = view.Id();
  bannerPlacement = placement;
  bannerPending = true;
  bannerReadyAt = runtime.RealTime() + (isInitialized ? options.loadSeconds : 0.0);
}

void StandInAdNetwork::HideBanner(ConsoliAdsBannerView& view) {
  // A view that has lost the strip to a newer one cannot hide the newer one's banner.
  if (view.Id() != bannerViewId) return;
  // Cancels a banner still on its way; otherwise Pump would show it after it was hidden.
  bannerPending = false;
  bannerVisible = false;
  if (GameObject* strip = bannerRoot.Get()) strip->SetActive(false);
}

bool StandInAdNetwork::IsBannerVisible(const ConsoliAdsBannerView& view) const {
  return bannerVisible && view.Id() == bannerViewId;
}

GameObject* StandInAdNetwork::BannerStrip() const { return bannerVisible ? bannerRoot.Get() : nullptr; }

// The strip is built on the first fill and afterwards only switched on and off. If its object has
// gone, the handle tests false and the strip is built again.
void StandInAdNetwork::EnsureBanner() {
  if (bannerRoot) return;
  BuildScope scope(runtime);
  UI::Canvas* canvas = UI::CreateCanvas("Stand-in Ad Banner");
  canvas->sortingOrder = BANNER_SORTING_ORDER;
  // Kept across scene loads, so the strip does not go with the scene that asked for it.
  GameObject::DontDestroyOnLoad(&canvas->gameObject());
  bannerRoot = &canvas->gameObject();

  // The strip takes presses itself, as a real banner does, so they do not reach the game.
  UI::Image* strip = UI::CreateImage(&canvas->transform(), "Banner Strip", TEAL);
  UI::RectTransform* rect = UI::RectOf(strip);
  // The anchors span the full width at the bottom edge, so the width of 0 in sizeDelta adds
  // nothing to that span and only the height is a size of its own.
  rect->anchorMin = {0.0f, 0.0f};
  rect->anchorMax = {1.0f, 0.0f};
  rect->pivot = {0.5f, 0.0f};
  rect->anchoredPosition = {0.0f, 0.0f};
  rect->sizeDelta = {0.0f, BANNER_HEIGHT};

  UI::Image* badge = UI::CreateImage(&strip->transform(), "Badge", GOLD, UI::SpriteFactory::RoundedRect(16));
  UI::RectOf(badge)->Place({0.0f, 0.5f}, {0.0f, 0.5f}, {30.0f, 0.0f}, {96.0f, 64.0f});
  UI::RectOf(Label(&badge->transform(), "Badge Text", "AD", 38, INK, true))->Stretch();
  UI::Text* text = Label(&strip->transform(), "Banner Text", "Ringfall test banner", 46, WHITE, true);
  UI::RectOf(text)->Stretch(150, 0, 30, 0);
}

// ---------------------------------------------------------------- native and icon ads

void StandInAdNetwork::ShowNativeAd(GameObject* area, PlaceholderName placement) {
  Record("ShowNativeAd", placement);
  nativePending = true;
  nativePlacement = placement;
  nativeArea = area;
  // Remembered separately because the handle may read null later for another reason: the area was
  // destroyed. With no area given the ad is still served, without a view; with an area that has
  // gone it fails.
  nativeHasArea = area != nullptr;
}

void StandInAdNetwork::HideNative() {
  // Also withdraws a request that Pump has not served yet.
  nativePending = false;
  nativeVisible = false;
  nativeCreative = -1;
  if (GameObject* view = nativeView.Get()) {
    view->SetActive(false);  // off this very frame; the objects go at its end
    GameObject::Destroy(view);
  }
  nativeView.Reset();
}

const HouseCreative* StandInAdNetwork::ShownNativeCreative() const {
  if (!nativeVisible || nativeCreative < 0) return nullptr;
  return &HouseCreatives()[static_cast<std::size_t>(nativeCreative)];
}

void StandInAdNetwork::ShowIconAd(GameObject* area, PlaceholderName placement, IconAnimationType animation,
                                  bool isAnimationInfinite) {
  Record("ShowIconAd", placement);
  // Requests are served in order, so of two for the same area the later one replaces the earlier.
  pendingIcons.push_back({area, placement, animation, isAnimationInfinite});
}

void StandInAdNetwork::DestroyIconAd(GameObject* area) {
  // Waiting requests go first, so an area disabled before the next Pump does not receive an icon
  // afterwards.
  std::erase_if(pendingIcons, [area](const IconRequest& r) { return r.area.Get() == area; });
  std::erase_if(icons, [area](const IconShown& shown) {
    // An entry stays only if it belongs to another area that still exists. Entries whose area has
    // gone are swept out here as well, together with their views.
    if (shown.area.Get() != area && shown.area) return false;
    if (GameObject* view = shown.view.Get()) {
      view->SetActive(false);
      GameObject::Destroy(view);
    }
    return true;
  });
}

GameObject* StandInAdNetwork::IconView(const GameObject* area) const {
  for (const IconShown& shown : icons)
    if (shown.area.Get() == area) return shown.view.Get();
  return nullptr;
}

GameObject* StandInAdNetwork::Paint(GameObject* area, CreativeKind kind, const HouseCreative& creative) {
  // Whichever painter draws the creative, its parts wake together when the scope ends. The view
  // may be null, so callers check it before adding to it.
  BuildScope scope(runtime);
  return creativePainter ? creativePainter(area, kind, creative) : PaintPlainCreative(area, kind, creative);
}

void StandInAdNetwork::ShowPendingIcons() {
  std::vector<IconRequest> requests;
  // The queue is emptied before any event is raised. A handler that asks for another icon then
  // adds to pendingIcons for a later pass, and the list being walked does not change.
  requests.swap(pendingIcons);
  for (IconRequest& request : requests) {
    GameObject* area = request.area.Get();
    // An area that went meanwhile, or no inventory: the icon ad fails to show.
    if (!area || !isInitialized || !DrawFill()) {
      onIconAdFailedToShowEvent.Invoke(request.placement);
      continue;
    }
    DestroyIconAd(area);  // one icon ad per area: a new one takes the old one's place
    const auto& set = HouseCreatives();
    // The counter is shared with native ads, so both move through the same rotation. In a set of
    // three, counts 0, 1, 2, 3 pick creatives 0, 1, 2, 0.
    const HouseCreative& creative = set[static_cast<std::size_t>(nextCreative++) % set.size()];
    GameObject* view = Paint(area, CreativeKind::Icon, creative);
    if (view) {
      auto* motion = view->AddComponent<IconAdMotion>();
      motion->animation = request.animation;
      motion->infinite = request.infinite;
    }
    icons.push_back({area, view});
    onIconAdShownEvent.Invoke(request.placement);
  }
}

// ---------------------------------------------------------------- cards

int StandInAdNetwork::RewardedSecondsLeft() const {
  if (card != Card::RewardedVideo || videoCompleted) return 0;
  // Rounding up keeps the last second showing as 1: with 4.2 seconds left it shows 5. The 1e-9
  // stops rounding noise from lifting an exact 5 to 6, and the lower bound holds 0 while a report
  // is awaited past the end.
  return std::max(0, static_cast<int>(std::ceil(videoEndsAt - runtime.RealTime() - 1e-9)));
}

UI::Button* StandInAdNetwork::CloseButton() const { return card == Card::None ? nullptr : closeButton.Get(); }

void StandInAdNetwork::OpenCard(Card kind, PlaceholderName placement) {
  card = kind;
  cardPlacement = placement;
  cardShownAt = runtime.RealTime();
  videoEndsAt = cardShownAt + options.rewardedSeconds;
  videoCompleted = false;
  // Copied as the card opens, so options set while this video plays apply to the next one.
  videoVerification = verification;
  BuildCard(kind);
  // BuildCard leaves the countdown and status texts empty; this fills them at once instead of
  // waiting for the next Pump.
  if (kind == Card::RewardedVideo) RefreshVideoCard();
}

void StandInAdNetwork::CloseCard() {
  if (card == Card::None) return;
  Card closing = card;
  // Cleared before the closed event is raised, because the show methods refuse while a card is
  // open; a handler of that event may therefore show another ad. The kind is kept in closing to
  // choose the event.
  card = Card::None;
  if (GameObject* root = cardRoot.Get()) {
    root->SetActive(false);  // off this very frame; the objects go at its end
    GameObject::Destroy(root);
  }
  cardRoot.Reset();
  if (closing == Card::Interstitial) {
    onInterstitialAdClosedEvent.Invoke(cardPlacement);
  } else if (reportPending) {
    closeAfterReport = true;  // a watched video completes before it closes
  } else {
    onRewardedVideoAdClosedEvent.Invoke(cardPlacement);
  }
}

void StandInAdNetwork::BuildCard(Card kind) {
  if (GameObject* old = cardRoot.Get()) GameObject::Destroy(old);
  BuildScope scope(runtime);
  auto rounded = UI::SpriteFactory::RoundedRect(48);
  auto circle = UI::SpriteFactory::Circle(128);

  UI::Canvas* canvas =
      UI::CreateCanvas(kind == Card::Interstitial ? "Stand-in Interstitial" : "Stand-in Rewarded Video");
  canvas->sortingOrder = CARD_SORTING_ORDER;
  GameObject::DontDestroyOnLoad(&canvas->gameObject());
  cardRoot = &canvas->gameObject();
  Transform* root = &canvas->transform();

  // A full-screen backdrop that takes every press, so nothing under the ad can be touched.
  UI::Image* backdrop =
      UI::CreateImage(root, "Backdrop", kind == Card::Interstitial ? glm::vec4(0, 0, 0, 0.82f) : NAVY);
  backdrop->raycastTarget = true;
  UI::RectOf(backdrop)->Stretch();

  UI::Button* close = nullptr;
  if (kind == Card::Interstitial) {
    UI::Image* body = UI::CreateImage(root, "Card", WHITE, rounded);
    UI::RectOf(body)->Place({0.5f, 0.5f}, {0.0f, 0.0f}, {900.0f, 1320.0f});
    Transform* b = &body->transform();

    UI::Image* hero = UI::CreateImage(b, "Hero", VIOLET, rounded);
    UI::RectOf(hero)->Place({0.5f, 1.0f}, {0.5f, 1.0f}, {0.0f, -40.0f}, {820.0f, 640.0f});
    UI::Image* coin = UI::CreateImage(&hero->transform(), "Coin", GOLD, circle);
    UI::RectOf(coin)->Place({0.5f, 0.5f}, {0.0f, 40.0f}, {300.0f, 300.0f});
    UI::RectOf(Label(&coin->transform(), "Coin Mark", "$", 170, glm::vec4(0.72f, 0.48f, 0.05f, 1.0f), true))->Stretch();
    UI::Text* heroText = Label(&hero->transform(), "Hero Text", "RINGFALL", 72, WHITE, true);
    UI::RectOf(heroText)->Place({0.5f, 0.0f}, {0.5f, 0.0f}, {0.0f, 40.0f}, {800.0f, 110.0f});

    UI::Image* badge = UI::CreateImage(b, "Badge", GOLD, UI::SpriteFactory::RoundedRect(16));
    UI::RectOf(badge)->Place({0.0f, 1.0f}, {0.0f, 1.0f}, {60.0f, -60.0f}, {100.0f, 64.0f});
    UI::RectOf(Label(&badge->transform(), "Badge Text", "AD", 38, INK, true))->Stretch();

    UI::Text* title = Label(b, "Title", "Test advertisement", 70, INK, true);
    UI::RectOf(title)->Place({0.5f, 1.0f}, {0.5f, 1.0f}, {0.0f, -720.0f}, {820.0f, 100.0f});
    UI::Text* text =
        Label(b, "Body", "This card stands in for a full-screen ad on the desktop. Close it to go back to the game.",
              44, MUTED, false);
    text->wrap = true;
    UI::RectOf(text)->Place({0.5f, 1.0f}, {0.5f, 1.0f}, {0.0f, -830.0f}, {780.0f, 220.0f});

    // An inert call-to-action, for the look of an ad.
    UI::Image* cta = UI::CreateImage(b, "Call To Action", GREEN,
                                     UI::SpriteFactory::RoundedRect(40, UI::SpriteFactory::Shading::Raised));
    cta->raycastTarget = false;
    UI::RectOf(cta)->Place({0.5f, 0.0f}, {0.5f, 0.0f}, {0.0f, 70.0f}, {600.0f, 150.0f});
    UI::RectOf(Label(&cta->transform(), "Label", "PLAY NOW", 58, WHITE, true))->Stretch();

    close = UI::CreateButton(b, "Close Button", CLOSE_MARK, circle, CLOSE_GREY, 56);
    UI::RectOf(close)->Place({1.0f, 1.0f}, {0.5f, 0.5f}, {-20.0f, -20.0f}, {120.0f, 120.0f});
    // These parts exist only on the video card, so the handles are cleared rather than left on an
    // earlier one.
    countdownText.Reset();
    videoStatusText.Reset();
    progressFill.Reset();
  } else {
    UI::Image* badge = UI::CreateImage(root, "Badge", GOLD, UI::SpriteFactory::RoundedRect(16));
    UI::RectOf(badge)->Place({0.0f, 1.0f}, {0.0f, 1.0f}, {50.0f, -80.0f}, {100.0f, 64.0f});
    UI::RectOf(Label(&badge->transform(), "Badge Text", "AD", 38, INK, true))->Stretch();

    UI::Text* title = Label(root, "Title", "Rewarded video", 80, WHITE, true);
    UI::RectOf(title)->Place({0.5f, 1.0f}, {0.5f, 1.0f}, {0.0f, -360.0f}, {960.0f, 120.0f});

    UI::Image* track =
        UI::CreateImage(root, "Countdown Track", glm::vec4(1, 1, 1, 0.14f), UI::SpriteFactory::Ring(256, 30));
    UI::RectOf(track)->Place({0.5f, 0.5f}, {0.0f, 80.0f}, {560.0f, 560.0f});
    // The same ring as the track, laid over it and revealed from the top by its fill amount, which
    // RefreshVideoCard raises from 0 to 1.
    UI::Image* fill = UI::CreateImage(&track->transform(), "Countdown Fill", GOLD, UI::SpriteFactory::Ring(256, 30));
    fill->sliced = false;
    fill->fillMethod = UI::FillMethod::Radial360;
    fill->fillOrigin = UI::FillOrigin::Top;
    fill->SetFillAmount(0.0f);
    UI::RectOf(fill)->Stretch();
    progressFill = fill;
    UI::Text* count = Label(&track->transform(), "Countdown", "", 200, WHITE, true);
    UI::RectOf(count)->Stretch();
    countdownText = count;

    UI::Text* status = Label(root, "Status", "", 50, glm::vec4(0.85f, 0.87f, 0.95f, 1.0f), false);
    status->wrap = true;
    UI::RectOf(status)->Place({0.5f, 0.5f}, {0.0f, -330.0f}, {900.0f, 160.0f});
    videoStatusText = status;

    close = UI::CreateButton(root, "Close Button", CLOSE_MARK, circle, CLOSE_GREY, 56);
    UI::RectOf(close)->Place({1.0f, 1.0f}, {1.0f, 1.0f}, {-50.0f, -60.0f}, {120.0f, 120.0f});
  }
  closeButton = close;
  // A person's press and SimulateUser both end in CloseCard, so the two follow the same order of
  // events. The button works during the whole video, not just after its end.
  close->onClick.Subscribe([this] { CloseCard(); });
}

void StandInAdNetwork::RefreshVideoCard() {
  // The small minimum keeps the division below valid when rewardedSeconds is 0.
  double total = std::max(options.rewardedSeconds, 1e-6);
  // With a total of 5 seconds, 2 seconds in gives a ring filled to 0.4; past the end it stays at
  // 1.
  double elapsed = std::clamp(runtime.RealTime() - cardShownAt, 0.0, total);
  if (UI::Image* fill = progressFill.Get()) fill->SetFillAmount(static_cast<float>(elapsed / total));
  if (UI::Text* count = countdownText.Get())
    count->text = videoCompleted ? "\xE2\x9C\x93" : std::to_string(RewardedSecondsLeft());
  if (UI::Text* status = videoStatusText.Get()) {
    status->text = videoCompleted  ? "Reward earned! Close the video to collect it."
                   : reportPending ? "Confirming your reward..."
                                   : "Watch to the end to earn your reward. Closing now gives nothing.";
  }
  if (videoCompleted) {
    if (UI::Image* fill = progressFill.Get()) fill->color = GREEN;
    if (UI::Button* close = closeButton.Get()) {
      if (auto* image = close->GetComponent<UI::Image>()) image->color = GREEN;
    }
  }
}

void StandInAdNetwork::SimulateUser() {
  if (card == Card::None || options.user == StandInAdOptions::User::Person) return;
  double now = runtime.RealTime();
  // The closing time for interstitials and for users who leave a video early. If the setting would
  // let such a user see the end, half the video's length is used instead: 8 seconds against a
  // 5-second video closes it at 2.5.
  double closeAt = cardShownAt + options.userSeconds;
  if (card == Card::RewardedVideo) {
    if (options.user == StandInAdOptions::User::WatchesToEnd) {
      // Waits for the completion and not just for the end time, so a report still pending holds
      // this user back too.
      if (!videoCompleted) return;
      // Counted from the video's end, not from its completion: with the end at 5 seconds and
      // userSeconds at 1, it closes at 6, or as soon as the video completes if a report took
      // longer than that.
      closeAt = videoEndsAt + options.userSeconds;
    } else if (options.userSeconds >= options.rewardedSeconds) {
      // An early close must come before the end, whatever the settings say.
      closeAt = cardShownAt + options.rewardedSeconds * 0.5;
    }
  }
  if (now >= closeAt) CloseCard();
}

// ---------------------------------------------------------------- the frame

double StandInAdNetwork::ReportNow() const { return reportClock ? reportClock() : runtime.RealTime(); }

// Reached from Pump on the server's answer or on the deadline; the video completes either way, and
// a missing answer is only logged. The card may have been closed during the wait, in which case
// the events are still raised.
void StandInAdNetwork::FinishReport() {
  reportPending = false;
  if (*reportAnswered != reportsSent)
    Log::Warning("[Ads] The stand-in network's server has not answered the video's report; it completes all the same");
  if (card == Card::RewardedVideo) {
    videoCompleted = true;
    RefreshVideoCard();
  }
  // Uses the placement saved with the report, because a card opened since then would have changed
  // cardPlacement.
  onRewardedVideoAdCompletedEvent.Invoke(reportPlacement);
  // The flag is cleared before the event is raised, so a close held back by CloseCard is delivered
  // once, and after the completed event.
  if (std::exchange(closeAfterReport, false)) onRewardedVideoAdClosedEvent.Invoke(reportPlacement);
}

void StandInAdNetwork::ReportVideo() {
  reportPending = true;
  closeAfterReport = false;
  // Taken from the same clock that Pump checks it against, so a replaced reportClock governs the
  // whole wait.
  reportDeadline = ReportNow() + REPORT_WAIT_SECONDS;
  reportPlacement = cardPlacement;
  // Each report has its own number, and Pump accepts an answer only if it matches the latest.
  // While report 2 is waiting, a late answer to report 1 stores 1 and does not count for it.
  const std::uint64_t report = ++reportsSent;
  // The callback holds a weak reference and not this, since an answer may arrive after the network
  // is destroyed; the lock then fails and the answer is dropped.
  std::weak_ptr<std::uint64_t> answered = reportAnswered;
  // The pending state is complete before this call, so a reporter that answers inside it is
  // handled by the check at the end of the same Pump.
  rewardReporter({videoVerification, cardPlacement}, [answered, report] {
    if (auto state = answered.lock()) *state = report;
  });
}

void StandInAdNetwork::Pump() {
  double now = runtime.RealTime();
  // Initialization comes first, so a load or banner due in the same pass already finds the network
  // ready.
  if (initializing && now >= initializedAt) {
    initializing = false;
    isInitialized = true;
    Log::Info("[Ads] Stand-in ad network ready");
    onConsoliAdsInitializationSuccess.Invoke();
  }
  if (interstitial.loading && now >= interstitial.readyAt)
    FinishLoad(interstitial, onInterstitialAdLoadedEvent, onInterstitialAdFailToLoadEvent);
  if (rewarded.loading && now >= rewarded.readyAt)
    FinishLoad(rewarded, onRewardedVideoAdLoadedEvent, onRewardedVideoAdFailToLoadEvent);

  if (bannerPending && now >= bannerReadyAt) {
    // Cleared before the events, so a handler of the failure can call ShowBanner again for the
    // same view without being turned away as pending.
    bannerPending = false;
    if (isInitialized && DrawFill()) {
      EnsureBanner();
      bannerRoot->SetActive(true);
      bannerVisible = true;
      onBannerAdShownEvent.Invoke(bannerPlacement);
    } else {
      onBannerAdFailToShowEvent.Invoke(bannerPlacement);
    }
  }
  if (nativePending) {
    nativePending = false;
    GameObject* area = nativeArea.Get();
    // The draw comes last and is used up only when everything else allows an ad. On a failure, a
    // native ad already on screen is left as it is.
    if (isInitialized && options.nativeFills && (area || !nativeHasArea) && DrawFill()) {
      // Each refresh serves the next creative of the set, drawn where the last one was.
      if (GameObject* old = nativeView.Get()) {
        old->SetActive(false);
        GameObject::Destroy(old);
      }
      const auto& set = HouseCreatives();
      // Stored as an index into the set, from which ShownNativeCreative looks the creative up.
      nativeCreative = nextCreative++ % static_cast<int>(set.size());
      nativeView = area ? Paint(area, CreativeKind::Native, set[static_cast<std::size_t>(nativeCreative)]) : nullptr;
      nativeVisible = true;
      onNativeAdShownEvent.Invoke(nativePlacement);
    } else {
      onNativeAdFailedToShownEvent.Invoke(nativePlacement);
    }
  }
  if (!pendingIcons.empty()) ShowPendingIcons();

  if (card == Card::RewardedVideo) {
    // Both flags are needed to complete a video once: without them, each later frame past the end
    // would report or complete it again.
    if (!videoCompleted && !reportPending && now >= videoEndsAt) {
      // A report needs both someone to send it and a reward id to name. Otherwise the video
      // completes at once, on the network's own word.
      if (rewardReporter && !videoVerification.customData.empty()) {
        ReportVideo();  // it completes once the network's server has the reward
        RefreshVideoCard();
      } else {
        videoCompleted = true;
        RefreshVideoCard();
        onRewardedVideoAdCompletedEvent.Invoke(cardPlacement);
      }
    } else {
      RefreshVideoCard();
    }
  }
  // Stands outside the card's block because the card may already be closed while its report waits.
  // The deadline keeps a silent server from holding the reward back for good.
  if (reportPending && (*reportAnswered == reportsSent || ReportNow() >= reportDeadline)) FinishReport();
  // The card may have been removed with the runtime's objects (a shutdown); nothing is left
  // to close then.
  if (card != Card::None && !cardRoot) card = Card::None;
  // Runs last so that the simulated user sees this pass's completion: with userSeconds at 0, one
  // who watches to the end closes the video in the same pass that completes it.
  SimulateUser();
}

}  // namespace Engine::Ads
