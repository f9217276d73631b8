#pragma once
// The template's data-use consent panel. It sits in a scene of its own in the app's scene
// order: when it wakes it shows its panel if the settings ask for consent and the player has
// not answered yet; otherwise it goes on to the next scene at once. The answer is kept in the
// preference store under "GDPR" (1 given, 0 refused) and read by the advertising front and the
// survey and offerwall providers before they start, so nothing is asked of an ad network or a
// provider before the answer is known.
//
// A run with nobody at the screen (headless and autoplay runs) may answer for itself with
// AnswerForThisRun: the answer holds for that run only and is never stored, so the player is
// still asked on the next ordinary start.

#include <memory>
#include <optional>
#include <string>

#include "platform/runtime/Component.h"
#include "services/AdsData.h"

namespace Engine {
class GameObject;
}

namespace Corvane {

class GDPRController : public Engine::Component {
 public:
  static constexpr const char* GDPR_KEY = "GDPR";

  // ---- authored ----
  std::shared_ptr<AdsData> adsData;
  Engine::GameObject* gdprPanel = nullptr;
  std::string nextScene;  // the scene that follows this one in the app's scene order

  // Bound to the panel's accept (true) and refuse (false) buttons.
  void SetGDPRState(bool state);
  // Opens the ad network's privacy page (the settings' privacyLink) in the browser.
  void OpenPrivacyLink();
  // True exactly when the stored answer is "consent given".
  static bool GetGDPRState();
  // The player answered (on this device, at any earlier start).
  static bool Answered();

  // What the ad network and the providers are told: the stored answer; for settings that do
  // not ask for consent, true (nothing is asked, as before consent screens existed); nothing
  // while the question is open.
  static std::optional<bool> ConsentFor(const AdsData* settings);

  // Answers for a run with nobody at the screen: hides the panel and goes on; nothing stored.
  void AnswerForThisRun(bool state);
  // The same answer for a run that never meets the panel (it opened another scene first).
  static void RecordAnswerForThisRun(bool state);
  bool PanelShown() const;

  void Awake() override;

 private:
  void LoadNextScene();
};

}  // namespace Corvane
