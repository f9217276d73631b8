#pragma once
// The desktop stand-in ad network: our own small network that answers the mediation boundary
// with placeholder ads, so every ad path of the game can be played and tested without the
// device SDK.
//
// - Loads finish loadSeconds of real time after the request; each fills with fillRate.
// - An interstitial is a full-screen card with a close button.
// - A rewarded video is a full-screen countdown of rewardedSeconds; the completed event fires
//   only when the countdown reached its end; closing earlier raises only the closed event.
//   With a reward reporter installed (the network's server side, which signs the reward
//   callback for the app's backend), a video that ran to its end is reported first, and it
//   counts as watched, with its completed event, once the report is answered (or after
//   REPORT_WAIT_SECONDS without an answer: the reporter keeps its own, shorter time-out), so
//   the backend knows the video before the app credits it. The card says it is confirming the
//   reward meanwhile; closed then, it goes off the screen at once and its closed event follows
//   the completed one.
// - The banner is a strip along the bottom of the screen.
// - Native and icon ads are house creatives (StandInCreatives.h), a small set served in turn
//   and drawn over the area object they were asked for (as children of it, so they move and
//   hide with it). Native ads fail to show unless nativeFills (the content settings turn it on);
//   icon ads fill like every other format (fillRate).
// The cards are drawn with the interface toolkit on canvases above every other one, and block
// presses to what lies beneath. All timing runs on the runtime's real-time clock, so an ad
// plays on while the game clock is paused.
//
// One stand-in exists per runtime (a runtime service); ConsoliAds::Instance() returns it when
// no other network is installed. Tests reach it with StandInAdNetwork::Current().

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/ads/ConsoliAds.h"
#include "platform/ads/StandInAdOptions.h"
#include "platform/ads/StandInCreatives.h"
#include "platform/runtime/Ref.h"

namespace Engine {
class Runtime;
class GameObject;
namespace UI {
class Button;
class Image;
class Text;
}  // namespace UI
}  // namespace Engine

namespace Engine::Ads {

class StandInAdNetwork : public ConsoliAds {
 public:
  // Canvas orders: the banner under the full-screen cards, both above the game's interface.
  static constexpr int BANNER_SORTING_ORDER = 32000;
  static constexpr int CARD_SORTING_ORDER = 32100;
  // Height of the banner strip in reference units (1080 x 1920 portrait).
  static constexpr float BANNER_HEIGHT = 160.0f;
  // Longest wait of a completed event for its report's answer (real seconds), should the
  // reporter never answer.
  static constexpr double REPORT_WAIT_SECONDS = 30.0;

  // A rewarded video watched to its end, as the SDK tells its network's server about it.
  struct RewardReport {
    ServerSideVerificationOptions verification;
    PlaceholderName placement = PlaceholderName::Default;
  };
  // Sends a report; calls `answered` (on the main thread, at most once) when the server has
  // answered or the report failed.
  using RewardReporter = std::function<void(const RewardReport& report, std::function<void()> answered)>;

  explicit StandInAdNetwork(Runtime& runtime);
  ~StandInAdNetwork() override;
  StandInAdNetwork(const StandInAdNetwork&) = delete;
  StandInAdNetwork& operator=(const StandInAdNetwork&) = delete;

  // The live runtime's stand-in.
  static StandInAdNetwork& Current();

  const StandInAdOptions& Options() const { return options; }
  // Takes effect for requests made from now on (a load in flight keeps its outcome time).
  void SetOptions(const StandInAdOptions& value);

  // ---- the boundary ----
  void initialize(bool userConsent) override;
  void LoadInterstitial(PlaceholderName placement) override;
  bool IsInterstitialAvailable(PlaceholderName placement) override;
  void ShowInterstitial(PlaceholderName placement) override;
  void LoadRewarded(PlaceholderName placement) override;
  bool IsRewardedVideoAvailable(PlaceholderName placement) override;
  void ShowRewardedVideo(PlaceholderName placement) override;
  void ShowBanner(ConsoliAdsBannerView& view, PlaceholderName placement) override;
  void HideBanner(ConsoliAdsBannerView& view) override;
  bool IsBannerVisible(const ConsoliAdsBannerView& view) const override;
  void ShowNativeAd(GameObject* area, PlaceholderName placement) override;
  void HideNative() override;
  void ShowIconAd(GameObject* area, PlaceholderName placement, IconAnimationType animation,
                  bool isAnimationInfinite) override;
  void DestroyIconAd(GameObject* area) override;

  // ---- what is on screen ----
  enum class Card { None, Interstitial, RewardedVideo };
  Card ShowingCard() const { return card; }
  bool IsInterstitialLoading() const { return interstitial.loading; }
  bool IsRewardedLoading() const { return rewarded.loading; }
  // The playing video has run to its end and counts as watched (its completed event has fired).
  bool RewardedWatchedToEnd() const { return videoCompleted; }
  // Whole seconds left on the playing video's countdown (rounded up), 0 when none plays.
  int RewardedSecondsLeft() const;
  bool NativeAdVisible() const { return nativeVisible; }
  // The house creative of the native ad on screen (null when none is).
  const HouseCreative* ShownNativeCreative() const;
  // The drawn native ad (a child of its area), null when none is drawn.
  GameObject* NativeView() const { return nativeView.Get(); }
  // The drawn icon ad of `area`, null when it has none.
  GameObject* IconView(const GameObject* area) const;

  // Who draws the house creatives: the app installs the interface kit's painter; without one
  // the network draws them plainly itself. Takes effect for ads drawn from now on.
  void SetCreativePainter(CreativePainter painter) { creativePainter = std::move(painter); }
  // Installs the network's server side (none: videos are not reported, and complete at once).
  // `clock` (seconds) is the one the report's wait is measured on: the clock the reporter's
  // requests take their time on (empty: the runtime's real time).
  void SetRewardReporter(RewardReporter reporter, std::function<double()> clock = {}) {
    rewardReporter = std::move(reporter);
    reportClock = std::move(clock);
  }
  // A completed video waits for its report's answer.
  bool RewardReportPending() const { return reportPending; }

  // The user closing the card on screen, as its close button does it.
  void CloseCard();
  // The card's close button and the banner strip (null while not on screen), for pointer
  // tests and screenshots.
  UI::Button* CloseButton() const;
  GameObject* BannerStrip() const;

  // Every boundary call as it came, with its placement (hides have none and are not listed).
  struct Request {
    std::string operation;  // "LoadInterstitial", "ShowRewardedVideo", ...
    PlaceholderName placement;
    double realTime;
  };
  const std::vector<Request>& Requests() const { return requests; }
  void ClearRequests() { requests.clear(); }

 private:
  struct Slot {
    bool loading = false;
    bool loaded = false;
    double readyAt = 0;
    PlaceholderName placement = PlaceholderName::Default;
  };

  void Pump();
  void Record(const char* operation, PlaceholderName placement);
  bool DrawFill();
  void StartLoad(Slot& slot, PlaceholderName placement);
  void FinishLoad(Slot& slot, Event<PlaceholderName>& loaded, Event<PlaceholderName>& failed);
  void OpenCard(Card kind, PlaceholderName placement);
  void BuildCard(Card kind);
  void RefreshVideoCard();
  void SimulateUser();
  void EnsureBanner();

  Runtime& runtime;
  StandInAdOptions options;
  std::mt19937_64 rng;
  std::uint64_t pumpSystem = 0;
  std::vector<Request> requests;

  bool initializing = false;
  double initializedAt = 0;

  Slot interstitial, rewarded;

  Card card = Card::None;
  PlaceholderName cardPlacement = PlaceholderName::Default;
  double cardShownAt = 0;
  double videoEndsAt = 0;
  bool videoCompleted = false;
  Ref<GameObject> cardRoot;
  Ref<UI::Button> closeButton;
  Ref<UI::Text> countdownText, videoStatusText;
  Ref<UI::Image> progressFill;

  int bannerViewId = 0;  // the view the strip belongs to
  bool bannerPending = false;
  bool bannerVisible = false;
  double bannerReadyAt = 0;
  PlaceholderName bannerPlacement = PlaceholderName::Default;
  Ref<GameObject> bannerRoot;

  bool nativePending = false;
  bool nativeVisible = false;
  PlaceholderName nativePlacement = PlaceholderName::Default;
  Ref<GameObject> nativeArea;
  bool nativeHasArea = false;  // asked for with an area (null means "no area", not "area gone")
  Ref<GameObject> nativeView;
  int nativeCreative = -1;   // index of the creative on screen
  int nextCreative = 0;      // the set is served in turn

  struct IconRequest {
    Ref<GameObject> area;
    PlaceholderName placement = PlaceholderName::Default;
    IconAnimationType animation = IconAnimationType::NONE;
    bool infinite = false;
  };
  std::vector<IconRequest> pendingIcons;
  struct IconShown {
    Ref<GameObject> area;
    Ref<GameObject> view;
  };
  std::vector<IconShown> icons;
  CreativePainter creativePainter;

  RewardReporter rewardReporter;
  std::function<double()> reportClock;
  double ReportNow() const;
  ServerSideVerificationOptions videoVerification;  // of the video on screen
  bool reportPending = false;
  double reportDeadline = 0;
  PlaceholderName reportPlacement = PlaceholderName::Default;
  bool closeAfterReport = false;  // the card was closed while its report was out
  // The report answered last; shared with the answer's callback, which may outlive nothing.
  std::shared_ptr<std::uint64_t> reportAnswered = std::make_shared<std::uint64_t>(0);
  std::uint64_t reportsSent = 0;
  void ReportVideo();
  void FinishReport();

  GameObject* Paint(GameObject* area, CreativeKind kind, const HouseCreative& creative);
  void ShowPendingIcons();
};

}  // namespace Engine::Ads
