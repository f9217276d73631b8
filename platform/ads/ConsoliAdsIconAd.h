#pragma once
// The ad SDK's icon-ad component: while its object is enabled it asks the network for an icon
// ad drawn in the object's area, and it destroys that ad when it is disabled. The image that
// marks the area in the scene is a placeholder for the layout only: it goes when the component
// wakes, so the player sees the ad or nothing.

#include "platform/ads/AdTypes.h"
#include "platform/runtime/Component.h"

namespace Engine::Ads {

class ConsoliAdsIconAd : public Component {
 public:
  PlaceholderName placeholderName = PlaceholderName::Default;
  IconAnimationType animationType = IconAnimationType::NONE;
  bool isAnimationInfinite = false;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  // The SDK takes requests once it is initialized (which waits for the player's data-use
  // answer); an area enabled before that asks as soon as it is.
  Routine ShowWhenReady();
  RoutineHandle waiting;
};

}  // namespace Engine::Ads
