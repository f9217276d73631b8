#pragma once
// A plain native ad slot: while its object is active a native ad is asked for over its area
// every 15 seconds; deactivating the object stops the loop and removes the ad at once. It never
// listens to the network's native events and never touches the banner.

#include "platform/runtime/Component.h"

class MyNativeAdsScript : public Engine::Component {
 public:
  static constexpr float REFRESH_SECONDS = 15.0f;

  int sceneIndex = 0;  // authored; not read
  bool refreshLoop = true;

  bool RefreshRunning() const { return static_cast<bool>(refresh); }

  void OnEnable() override;
  void OnDisable() override;

 private:
  Engine::Routine NativeAdRefresh();
  Engine::RoutineHandle refresh;
};
