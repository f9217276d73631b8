/*
 * Shares a text through a routine that keeps isProcessing set from its start until the app has its
 * focus back. ShareMessage reads that flag and the authored text from the live controller, and
 * ShareRoutine turns the text into words and picks the scene's sheet or the device's share.
 */
#include "services/ShareController.h"

#include "platform/device/Device.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Routine.h"
#include "platform/runtime/Runtime.h"
#include "services/Multilanguage.h"

namespace Corvane {
namespace {

// The text to share: the word of a key, else the text itself.
std::string SharedText(const std::string& content) {
  return Multilanguage::HasWord(content) ? Multilanguage::GetWord(content) : content;
}

}  // namespace

void ShareController::Awake() { instance.Set(this); }

void ShareController::OnDestroy() { instance.Leave(this); }

const ShareSettings& ShareController::ShareData() {
  // Static because the function returns a reference, which must stay valid after the call.
  static const ShareSettings fresh;  // the settings of a fresh asset, for scenes without a controller
  ShareController* live = instance.Get();
  return live ? live->shareData : fresh;
}

void ShareController::ShareMessage() {
  ShareController* live = instance.Get();
  if (!live) {
    Engine::Log::Info("[ShareController] No share controller in this scene; nothing shared");
    return;
  }
  if (live->isProcessing) return;
  live->ShareScreenshot(live->shareData.shareMessageAndroid);
}

void ShareController::ShareScreenshot(const std::string& content) { StartCoroutine(ShareRoutine(content)); }

void ShareController::CallSocialShareRoutine(const std::string& /*content*/) { StartCoroutine(SocialShareRoutine()); }

// The text is taken by value, as the routine reads it a frame later, when the caller's string may
// be gone.
Engine::Routine ShareController::ShareRoutine(std::string content) {
  isProcessing = true;
  co_await Engine::WaitForEndOfFrame();

  const std::string text = SharedText(content);
  const std::string title = Multilanguage::HasWord("share.title") ? Multilanguage::GetWord("share.title") : CHOOSER_TITLE;
  if (auto* sheet = Engine::Runtime::Current().FindObjectOfType<ShareSheet>(true))
    sheet->OpenShareSheet(title, text);
  else
    Engine::Device::Share("", text, title);

  // isFocus is still true just after the sheet opens, so testing it without this pause would end
  // the share at once.
  co_await Engine::WaitForSecondsRealtime(SHARE_WAIT_SECONDS);
  Engine::WaitUntil focused([this] { return isFocus; });
  co_await focused;
  isProcessing = false;
}

Engine::Routine ShareController::SocialShareRoutine() {
  isProcessing = true;
  co_await Engine::WaitForSeconds(SHARE_WAIT_SECONDS);
  isProcessing = false;
}

void ShareButton::Awake() {
  // Without a live controller the default settings apply, and the button stays visible.
  if (!ShareController::ShareData().isShareEnabled) gameObject().SetActive(false);
}

}  // namespace Corvane
