/*
 * Decides on waking whether to ask for consent or move on, and answers later queries about it. An
 * answer takes one of two paths: SetGDPRState stores it for good, while RecordAnswerForThisRun
 * keeps it on the runtime only. ConsentFor joins the two, and LoadNextScene is the common way out
 * of the panel.
 */
#include "services/GDPRController.h"

#include "platform/device/Device.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/PreferenceStore.h"

namespace Corvane {

namespace {

// The answer a run with nobody at the screen gave for itself (never stored).
struct ConsentForThisRun {
  explicit ConsentForThisRun(Engine::Runtime&) {}
  // Empty until RecordAnswerForThisRun sets it, which reads as a question still open.
  std::optional<bool> answer;
};

}  // namespace

void GDPRController::Awake() {
  if (!adsData) {
    Engine::Log::Error("[GDPRController]: Ads Data doesn't selected!");
    return;
  }
  if (!adsData->enableGDPR || Answered()) {
    LoadNextScene();
    return;
  }
  if (gdprPanel) gdprPanel->SetActive(true);
}

void GDPRController::SetGDPRState(bool state) {
  Engine::PreferenceStore& store = Engine::PreferenceStore::Current();
  store.SetInt(GDPR_KEY, state ? 1 : 0);
  // Flushed before the scene changes, so the answer doesn't wait in memory for a later flush.
  store.Flush();
  if (gdprPanel) gdprPanel->SetActive(false);
  LoadNextScene();
}

void GDPRController::RecordAnswerForThisRun(bool state) {
  Engine::Runtime::Current().Service<ConsentForThisRun>().answer = state;
  Engine::Log::Info(std::string("[GDPRController]: Nobody at the screen: data-use consent ") +
                    (state ? "given" : "refused") + " for this run only (not stored)");
}

void GDPRController::AnswerForThisRun(bool state) {
  RecordAnswerForThisRun(state);
  if (gdprPanel) gdprPanel->SetActive(false);
  LoadNextScene();
}

bool GDPRController::PanelShown() const { return gdprPanel && gdprPanel->ActiveSelf(); }

void GDPRController::OpenPrivacyLink() {
  if (!adsData || adsData->privacyLink.empty()) {
    Engine::Log::Warning("[GDPRController]: No privacy link is set (privacyLink of the ads settings)");
    return;
  }
  Engine::Device::OpenUrl(adsData->privacyLink);
}

bool GDPRController::GetGDPRState() {
  const Engine::PreferenceStore& store = Engine::PreferenceStore::Current();
  // A missing key and a stored 0 both give false; Answered tells an open question from a refusal.
  return store.HasKey(GDPR_KEY) && store.GetInt(GDPR_KEY) == 1;
}

bool GDPRController::Answered() { return Engine::PreferenceStore::Current().HasKey(GDPR_KEY); }

std::optional<bool> GDPRController::ConsentFor(const AdsData* settings) {
  if (!settings || !settings->enableGDPR) return true;
  // The stored answer comes first, so an answer for this run can't override what the player chose.
  if (Answered()) return GetGDPRState();
  if (Engine::Runtime::HasCurrent()) {
    Engine::Runtime& runtime = Engine::Runtime::Current();
    // Asks whether the service exists before fetching it, so that a mere query leaves the question
    // open.
    if (runtime.HasService<ConsentForThisRun>()) return runtime.Service<ConsentForThisRun>().answer;
  }
  return std::nullopt;
}

void GDPRController::LoadNextScene() {
  if (nextScene.empty()) {
    Engine::Log::Warning("[GDPRController]: No next scene is set; staying here");
    return;
  }
  Engine::Runtime::Current().LoadScene(nextScene);
}

}  // namespace Corvane
