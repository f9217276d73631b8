/*
 * Routes ad calls to the handler of the named network through a static map, so callers need no
 * manager pointer. Awake claims the single instance, Start initialises the authored handlers and
 * fills the map, and the static calls then look the network up in it. Until the first Start the
 * map is empty and those calls have no effect.
 */
#include "services/AdsManager.h"

#include "platform/runtime/GameObject.h"
#include "platform/runtime/Log.h"

namespace Corvane {

void AdsManager::Awake() {
  if (instance && instance != this) {
    Engine::Log::Warning("[AdsManager]: Module already exists!");
    Engine::GameObject::Destroy(this);
    return;
  }
  if (!settings) {
    Engine::Log::Error("[AdsManager]: Settings don't exist!");
    Engine::GameObject::Destroy(this);
    return;
  }
  // Claimed only after both checks, so a duplicate or a manager that woke without settings never
  // becomes the instance.
  instance.Set(this);
}

void AdsManager::Start() {
  // Links kept from an earlier manager must go first: emplace leaves an existing entry alone, so
  // an old handler would block the new one.
  advertisingLink.clear();
  for (const auto& handler : advertisingModules) {
    if (!handler) continue;
    // Initialised before it is linked, so the static calls can't reach a handler that has no
    // settings yet.
    handler->Init(settings);
    // One handler per network: a second one for the same network does not replace the first.
    advertisingLink.emplace(handler->ModuleType(), handler);
  }
}

void AdsManager::OnDestroy() {
  // The handlers stay linked (the map holds them) so that a banner can still be removed by the
  // session controller, whose OnDestroy may run after this one; the next manager relinks.
  instance.Leave(this);
}

std::shared_ptr<AdsData> AdsManager::Settings() { return instance ? instance->settings : nullptr; }

// The map keeps ownership; the pointer is for immediate use, since the next Start clears the
// links.
AdvertisingHandler* AdsManager::Handler(AdvertisingModules module) {
  auto it = advertisingLink.find(module);
  return it == advertisingLink.end() ? nullptr : it->second.get();
}

bool AdsManager::IsModuleActive(AdvertisingModules module) { return Handler(module) != nullptr; }

void AdsManager::RequestInterstitial(AdvertisingModules module) {
  if (AdvertisingHandler* handler = Handler(module); handler && !handler->IsInterstitialLoaded())
    handler->RequestInterstitial();
}

void AdsManager::ShowInterstitial(AdvertisingModules module) {
  if (AdvertisingHandler* handler = Handler(module); handler && handler->IsInterstitialLoaded())
    handler->ShowInterstitial();
}

bool AdsManager::IsInterstitialLoaded(AdvertisingModules module) {
  AdvertisingHandler* handler = Handler(module);
  return handler && handler->IsInterstitialLoaded();
}

void AdsManager::RequestRewardBasedVideo(AdvertisingModules module) {
  if (AdvertisingHandler* handler = Handler(module); handler && !handler->IsRewardedVideoLoaded())
    handler->RequestRewardedVideo();
}

void AdsManager::ShowRewardBasedVideo(AdvertisingModules module, AdvertisingHandler::RewardedVideoCallback callback) {
  // With no video loaded the callback is dropped without being called, so a caller that waits for
  // it must check IsRewardBasedVideoLoaded first.
  if (AdvertisingHandler* handler = Handler(module); handler && handler->IsRewardedVideoLoaded())
    handler->ShowRewardedVideo(std::move(callback));
}

bool AdsManager::IsRewardBasedVideoLoaded(AdvertisingModules module) {
  AdvertisingHandler* handler = Handler(module);
  return handler && handler->IsRewardedVideoLoaded();
}

void AdsManager::ShowBanner(AdvertisingModules module) {
  if (AdvertisingHandler* handler = Handler(module)) handler->ShowBanner();
}

void AdsManager::HideBanner(AdvertisingModules module) {
  if (AdvertisingHandler* handler = Handler(module)) handler->HideBanner();
}

void AdsManager::DestroyBanner(AdvertisingModules module) {
  if (AdvertisingHandler* handler = Handler(module)) handler->DestroyBanner();
}

}  // namespace Corvane
