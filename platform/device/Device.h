#pragma once
// The phone facilities the game uses, in their desktop forms.
//
//   std::string id = Engine::Device::AndroidId();         // made once, then kept
//   Engine::Device::ShowToast("Connecting...", Engine::ToastLength::Long);
//   Engine::Device::OpenUrl("https://example.org/privacy");
//
// Contracts:
// - AndroidId() is the id the app established at start-up from its own file in the data
//   folder (DeviceIdentity.h, SetAndroidId), so every later run logs into the same backend
//   account whatever happens to the preference store. Without one (unit tests and tools that
//   run without a data folder) it is a random 16-hex-digit id kept in the current preference
//   store under ANDROID_ID_KEY, the place older builds kept it.
// - Links, the store page and shares are logged ("[Device] ..."); a link is handed to the
//   desktop's opener only when it is an http(s) address without spaces or control
//   characters and links are allowed (see SetExternalOpener and the openLinks setting). The
//   system's opener (SDL_OpenURL) runs without a shell, so no text of the link can become a
//   command.
// - Main thread only.

#include <functional>
#include <string>
#include <string_view>

#include "platform/device/Toasts.h"

namespace Engine {

class Device {
 public:
  static constexpr const char* ANDROID_ID_KEY = "DeviceAndroidIdKey";
  static constexpr const char* DEFAULT_PACKAGE_NAME = "com.corvane.ringfall";
  static constexpr const char* DEFAULT_APP_VERSION = "1.0.0";

  // ---- identity ----
  static std::string AndroidId();
  // The id AndroidId() answers from now on (the app's DeviceIdentity); empty: none again.
  static void SetAndroidId(std::string id);
  // `bytes` random bytes from the system's secure source, as lower-case hex.
  static std::string RandomHex(std::size_t bytes);
  // What the machine itself is, beyond the app's own id (which a re-install makes anew): a
  // SHA-256 of the system's machine id under this game's name, so the machine id itself never
  // leaves it and another app cannot match it. Empty when the system has none. The backend
  // limits how many accounts one machine makes.
  static std::string HardwareIdentity();

  // ---- toasts: a log line plus an on-screen toast (see Toasts.h) ----
  static void ShowToast(std::string_view text, ToastLength length = ToastLength::Long);

  // ---- links ----
  // The app's store page (ServiceSettings' storePageUrl, else the package's Play page).
  static void OpenStorePage();
  // The Play page of another package (an update that moved to a new package). False, and
  // nothing opened, when `packageName` is not a package name (dot-separated words of letters,
  // digits and '_', each starting with a letter).
  static bool OpenStorePage(std::string_view packageName);
  static bool IsPackageName(std::string_view name);
  // A browser for a link. False when the link was refused or could not be handed over.
  static bool OpenUrl(std::string_view url);
  // A share intent with a chooser: the desktop has no share sheet, so the text is logged.
  static void Share(std::string_view subject, std::string_view text, std::string_view chooserTitle);
  // A new e-mail in the desktop's mail program, with subject and body filled in (a mailto:
  // link, every byte outside the unreserved set percent-encoded, handed to the opener).
  // False when it could not be handed over.
  static bool OpenMailDraft(std::string_view subject, std::string_view body);
  // The mailto: link OpenMailDraft hands over.
  static std::string MailDraftLink(std::string_view subject, std::string_view body);
  // Puts `text` on the system clipboard (SDL's; needs SDL's video started). False on failure.
  static bool SetClipboardText(std::string_view text);
  static std::string ClipboardText();
  // http:// or https:// with a host, no blanks, no control characters, at most 2,000 bytes.
  static bool IsSafeLink(std::string_view url);

  // Who opens links: default is the system browser (SDL_OpenURL) when a display is present and
  // the openLinks setting is on (ServiceSettings: "openLinks", RINGFALL_OPEN_LINKS=0 turns it
  // off); tests install a recorder. An empty function restores the default.
  using ExternalOpener = std::function<bool(const std::string& url)>;
  static void SetExternalOpener(ExternalOpener opener);

  // ---- app ----
  static std::string AppVersion();
  static std::string PackageName();
  // The default locale's display language in English ("English", "Hindi", ...), from
  // LC_ALL / LC_MESSAGES / LANG; "English" when unknown.
  static std::string DisplayLanguage();
  // The system's first preferred language in English (SDL's preferred locales: LANG and
  // LANGUAGE on the desktop), or "" when it names none we know.
  static std::string SystemLanguage();
  // The English name of an ISO 639-1 language code ("ca" gives "Catalan"), or "".
  static std::string LanguageNameOfCode(std::string_view code);
  // Ends the app after this frame (the runtime's quit request).
  static void Quit();
};

}  // namespace Engine
