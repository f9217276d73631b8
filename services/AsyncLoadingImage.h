#pragma once
// Shows the progress of a load through the loading scene as the fill of the image on its own
// object. The fill starts at 0 and keeps its last value until the scene changes.

#include "platform/runtime/Component.h"
#include "platform/runtime/Event.h"

namespace Engine::UI {
class Image;
}

namespace Corvane {

class AsyncLoadingImage : public Engine::Component {
 public:
  Engine::UI::Image* loadingImage = nullptr;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnStateChanged(float progress);

 private:
  Engine::SubscriptionId subscription = 0;
};

}  // namespace Corvane
