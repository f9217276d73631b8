#pragma once
// The native ad that takes the banner's place: while its object is active it keeps a native ad
// drawn over its area and asks for a fresh one every NativeAdRefreshSeconds (0 means 30). When
// the network cannot show one, the loop stops and the ordinary banner of the advertising front
// shows instead; the next native ad that is shown hides the banner again. The first request
// waits 5 seconds when the SDK is not ready yet, and a frame when it is.
//
// The app system controller moves this object off screen and back; it calls HideNativeAd and
// ShowNativeAdFunction as it does.

#include "platform/runtime/Component.h"
#include "platform/runtime/Event.h"

#include <vector>

class MyBannerNativeAdsScript : public Engine::Component {
 public:
  static constexpr float DEFAULT_REFRESH_SECONDS = 30.0f;
  static constexpr float SDK_NOT_READY_WAIT_SECONDS = 5.0f;

  int sceneIndex = 0;  // authored; not read
  bool refreshLoop = true;
  int NativeAdRefreshSeconds = 0;  // authored; 0 means DEFAULT_REFRESH_SECONDS

  // Starts the start-up routine.
  void ShowNativeAd();
  // The start-up routine: waits for the SDK (once), then runs the refresh loop.
  void ShowNativeAdFunction();
  // Stops the loop and removes the native ad.
  void HideNativeAd();

  void onNativeAdShown();
  void onNativeAdFailedToShown();

  // The interval the loop waits between two requests.
  float RefreshInterval() const;
  bool RefreshRunning() const { return static_cast<bool>(refresh); }

  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  Engine::Routine StartUp();
  Engine::Routine NativeAdRefresh();

  Engine::RoutineHandle startUp;
  Engine::RoutineHandle refresh;  // the routine "NativeAdRefresh"
  std::vector<Engine::EventSubscription> subscriptions;
};
