#pragma once
// Sharing the game's invitation: one share at a time, through the system's share sheet.
//
//   Corvane::ShareController::ShareMessage();   // a share button's click
//
// A share marks itself running, waits for the end of the frame, opens the share sheet with
// the text (and the title "Share"), then waits one second of real time and after that until
// the app has its focus again (the player is back from the sheet or the app chosen in it).
// A share asked for while one runs does nothing. If the sheet never takes the focus away,
// the share ends right after its second.
//
// The sheet is a port: on the desktop the app's own chooser (copy to the clipboard, an
// e-mail draft) implements ShareSheet; without one in the scene the device's share is used.
// The text may be a word key: it is shared in the current language.

#include <string>

#include "platform/runtime/Component.h"
#include "platform/runtime/SingleInstance.h"

namespace Corvane {

struct ShareSettings {
  bool isShareEnabled = true;      // when off, share buttons hide themselves
  std::string shareMessageAndroid;  // the text shared (a word key or the text itself)
  std::string shareMessageIOS;      // another platform's text; not used
};

// The system's share sheet with a chooser: shows `content` under `title`.
class ShareSheet {
 public:
  virtual ~ShareSheet() = default;
  virtual void OpenShareSheet(const std::string& title, const std::string& content) = 0;
};

class ShareController : public Engine::Component {
 public:
  static constexpr const char* CHOOSER_TITLE = "Share";
  static constexpr double SHARE_WAIT_SECONDS = 1.0;

  static inline Engine::SingleInstance<ShareController> instance;

  ShareSettings shareData;  // authored

  // The live controller's settings (a fresh asset without one).
  static const ShareSettings& ShareData();
  // Starts a share of the invitation unless one is running.
  static void ShareMessage();

  // The share routine for any text (despite its name it shares text only).
  void ShareScreenshot(const std::string& content);
  // Marks a share as running for one second of game time; the content is not used.
  void CallSocialShareRoutine(const std::string& content);

  bool IsProcessing() const { return isProcessing; }
  bool IsFocus() const { return isFocus; }

  void Awake() override;
  void OnDestroy() override;
  void OnApplicationFocus(bool focus) override { isFocus = focus; }

 private:
  Engine::Routine ShareRoutine(std::string content);
  Engine::Routine SocialShareRoutine();

  bool isProcessing = false;
  bool isFocus = true;
};

// On a share button: hides its object when sharing is off; its click shares the invitation.
class ShareButton : public Engine::Component {
 public:
  void Awake() override;
  void ShareDefaultMessage() { ShareController::ShareMessage(); }
};

}  // namespace Corvane
