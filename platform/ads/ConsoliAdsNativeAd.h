#pragma once
// The ad SDK's native-ad component: while its object is enabled a native ad is drawn over the
// object's area; disabling the object hides it. Like the icon-ad component, it removes the
// placeholder image that marks its area when it wakes.

#include "platform/ads/AdTypes.h"
#include "platform/runtime/Component.h"

namespace Engine::Ads {

class ConsoliAdsNativeAd : public Component {
 public:
  PlaceholderName placeholderName = PlaceholderName::Default;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  // The SDK takes requests once it is initialized (which waits for the player's data-use
  // answer); an area enabled before that asks as soon as it is.
  Routine ShowWhenReady();
  RoutineHandle waiting;
};

// Removes the placeholder image on `area`'s own object (not its children).
void RemoveAreaPlaceholder(GameObject& area);

}  // namespace Engine::Ads
