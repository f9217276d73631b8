/*
 * Drives the ad dispatcher by hand and mirrors the log on screen. Awake starts a log capture,
 * Update moves new messages from it into a bounded queue and rebuilds the label, and OnDestroy
 * ends the capture. The button methods look up the network afresh on each press.
 */
#include "services/AdsManagerExampleScript.h"

#include "platform/runtime/Log.h"
#include "platform/ui/Text.h"
#include "services/AdsManager.h"

namespace Corvane {

namespace {
// Returns a copy; with no manager or settings it falls back to the defaults, which name AdMob for
// each ad kind.
AdsData Kinds() {
  std::shared_ptr<AdsData> settings = AdsManager::Settings();
  return settings ? *settings : AdsData{};
}
}  // namespace

// Defined here because the header only forward-declares LogCapture, and unique_ptr needs the full
// type to delete it.
AdsManagerExampleScript::AdsManagerExampleScript() = default;
AdsManagerExampleScript::~AdsManagerExampleScript() = default;

void AdsManagerExampleScript::Awake() { capture = std::make_unique<Engine::LogCapture>(Engine::LogLevel::Info); }

void AdsManagerExampleScript::OnDestroy() { capture.reset(); }

void AdsManagerExampleScript::Update() {
  if (!capture) return;
  const auto& entries = capture->Entries();
  if (taken == entries.size()) return;
  for (; taken < entries.size(); ++taken) {
    lines.push_back(entries[taken].message);
    // A 41st line pushes out the oldest, leaving 40.
    if (lines.size() > MAX_LINES) lines.pop_front();
  }
  // Nothing else reads the capture: what was shown need not be kept twice.
  capture->Clear();
  // The index must restart with the emptied capture, or the next messages would be skipped.
  taken = 0;
  if (logText) logText->SetText(LogTextNow());
}

std::string AdsManagerExampleScript::LogTextNow() const {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

void AdsManagerExampleScript::ShowBanner() { AdsManager::ShowBanner(Kinds().bannerType); }
void AdsManagerExampleScript::DestroyBanner() { AdsManager::DestroyBanner(Kinds().bannerType); }
void AdsManagerExampleScript::RequestInterstitial() { AdsManager::RequestInterstitial(Kinds().interstitialType); }
void AdsManagerExampleScript::ShowInterstitial() { AdsManager::ShowInterstitial(Kinds().interstitialType); }
void AdsManagerExampleScript::RequestVideo() { AdsManager::RequestRewardBasedVideo(Kinds().rewardedVideoType); }

void AdsManagerExampleScript::ShowVideo() {
  AdsManager::ShowRewardBasedVideo(Kinds().rewardedVideoType, [](bool hasReward) {
    Engine::Log::Info(hasReward ? "You get REWARD!" : "NO REWARD!");
  });
}

}  // namespace Corvane
