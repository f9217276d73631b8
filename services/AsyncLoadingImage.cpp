/*
 * Listens to the scene loader's progress event while enabled and copies each reported value into
 * the image's fill.
 */
#include "services/AsyncLoadingImage.h"

#include "platform/runtime/GameObject.h"
#include "platform/ui/Image.h"
#include "services/SceneLoader.h"

namespace Corvane {

void AsyncLoadingImage::Awake() {
  loadingImage = GetComponent<Engine::UI::Image>();
  if (loadingImage) loadingImage->SetFillAmount(0.0f);
}

void AsyncLoadingImage::OnEnable() {
  // A nonzero id means already subscribed; subscribing again would overwrite the id needed to
  // unsubscribe.
  if (subscription) return;
  subscription =
      SceneLoader::onAsyncLoadProgressChanged.Subscribe([this](float progress) { OnStateChanged(progress); });
}

void AsyncLoadingImage::OnDisable() {
  if (!subscription) return;
  SceneLoader::onAsyncLoadProgressChanged.Unsubscribe(subscription);
  // Zero lets the next OnEnable subscribe again.
  subscription = 0;
}

void AsyncLoadingImage::OnStateChanged(float progress) {
  if (loadingImage) loadingImage->SetFillAmount(progress);
}

}  // namespace Corvane
