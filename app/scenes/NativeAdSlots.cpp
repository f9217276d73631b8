// The game scene's ad areas: the native ad that takes the banner's place, along the bottom of
// the screen (the object the app system controller moves out of the way, tagged
// "MyConsoliAdsNativeBannerAd": anchored at the bottom-left corner with its top-left as pivot,
// shown at (30, 360), moved to (30, -1000) to hide), and an icon ad on the left under the settings button. They sit on a canvas of their own, above the play HUD and under every
// page, so a page always covers them.

#include "app/SceneCatalog.h"
#include "app/ui/Builders.h"
#include "monetization/MyBannerNativeAdsScript.h"
#include "platform/ads/ConsoliAdsIconAd.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Scene.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiFactory.h"

namespace {

namespace UI = Engine::UI;

constexpr int NATIVE_ADS_SORTING_ORDER = 5;  // over the HUD (0), under the economy's pages (10)
constexpr const char* NATIVE_BANNER_TAG = "MyConsoliAdsNativeBannerAd";

void BuildNativeAdSlots(Engine::Scene&) {
  UI::Canvas* canvas = UI::CreateCanvas("Native Ads Canvas");
  canvas->sortingOrder = NATIVE_ADS_SORTING_ORDER;
  Engine::Transform* root = &canvas->transform();

  // An empty area: the network draws the ad into it. NativeAdRefreshSeconds 0: every 30 s.
  Engine::GameObject* banner = UI::CreateUiObject("Native Banner Ad", root);
  // At the app system controller's shown position (its top edge 360 units up).
  UI::RectOf(banner->GetComponent<UI::RectTransform>())->Place({0.0f, 0.0f}, {0.0f, 1.0f}, {30.0f, 360.0f}, {1020.0f, 170.0f});
  banner->SetTag(NATIVE_BANNER_TAG);
  banner->AddComponent<MyBannerNativeAdsScript>();

  // Marked with a placeholder image for the layout; the icon-ad component removes it as it wakes.
  UI::Image* icon = Kit::Deco(root, "Icon Ad", Kit::WithAlpha(Kit::Colors().white, 0.2f), Kit::Shape().button);
  // Under the settings button, clear of the level progress.
  UI::RectOf(icon)->Place({0.0f, 1.0f}, {0.0f, 1.0f}, {40.0f, -580.0f}, {130.0f, 130.0f});
  auto* iconAd = icon->gameObject().AddComponent<Engine::Ads::ConsoliAdsIconAd>();
  iconAd->animationType = Engine::Ads::IconAnimationType::PULSE;
  iconAd->isAnimationInfinite = false;
}

}  // namespace

RINGFALL_SCENE_EXTENSION("Game", 40, BuildNativeAdSlots);
