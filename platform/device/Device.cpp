/*
 * Carries out phone services on a desktop through SDL, environment variables and the settings.
 * Every outgoing link ends in HandOver, which prefers an installed opener to SDL; web links and
 * store pages first pass OpenUrl's check, while mail drafts go there directly. Two function-local
 * statics hold the process-wide state: the installed opener and the established device id.
 * SetAndroidId has to run before the first AndroidId call, or that call answers from the
 * preference store and may write a new id there.
 */
#include "platform/device/Device.h"

#include <cctype>
#include <cstdlib>
#include <random>

#include <SDL.h>
#include <fmt/format.h>
#include <openssl/sha.h>

#include <fstream>

#include "platform/device/ServiceSettings.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/PreferenceStore.h"

namespace Engine {
namespace {

constexpr std::size_t ANDROID_ID_BYTES = 8;  // 16 hex digits, like Settings.Secure.ANDROID_ID
constexpr std::size_t MAX_LINK_BYTES = 2000;
constexpr std::size_t MAX_PACKAGE_NAME_BYTES = 255;
constexpr const char* STORE_PAGE_PREFIX = "https://play.google.com/store/apps/details?id=";

// The phone's one way out to the browser and the store, for the whole app.
Device::ExternalOpener& CustomOpener() {
  // Built on first use, so it does not depend on the initialization order of other files. It
  // starts as an empty function, which HandOver reads as "use the system browser".
  static Device::ExternalOpener opener;
  return opener;
}

bool IsHexId(const std::string& text) {
  if (text.size() != ANDROID_ID_BYTES * 2) return false;
  // The cast matters: isxdigit is undefined for negative values, which a plain char above 0x7F can
  // be. Upper-case digits pass too, although RandomHex writes lower-case ones.
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  // getenv gives null for an unset variable, and a std::string must not be built from null. Unset
  // and empty therefore look the same to callers.
  return value ? value : "";
}

bool DesktopCanOpenLinks() {
  if (!ServiceSettings::Current().openLinks) return false;
  // These SDL drivers show no window, so a run using them opens no browser even when DISPLAY is
  // set.
  std::string driver = Environment("SDL_VIDEODRIVER");
  if (driver == "offscreen" || driver == "dummy") return false;
  return !Environment("DISPLAY").empty() || !Environment("WAYLAND_DISPLAY").empty();
}

// The system browser through SDL (xdg-open on Linux, started without a shell, so nothing in
// the text is run; the intent on Android).
bool OpenWithSystem(const std::string& url) {
  if (!DesktopCanOpenLinks()) {
    Log::Info("[Device] Links are not opened here (no desktop, or the openLinks setting is off); link not opened");
    return false;
  }
  if (SDL_OpenURL(url.c_str()) != 0) {
    Log::Warning(std::string("[Device] The system could not open the link: ") + SDL_GetError());
    return false;
  }
  return true;
}

bool HandOver(const std::string& url) {
  // An installed opener is called without consulting DesktopCanOpenLinks, so neither the openLinks
  // setting nor a missing display holds it back.
  if (CustomOpener()) return CustomOpener()(url);
  return OpenWithSystem(url);
}

}  // namespace

std::string Device::RandomHex(std::size_t bytes) {
  std::random_device source;  // the kernel's secure source on Linux
  std::string hex;
  hex.reserve(bytes * 2);
  // One draw per byte, of which the low eight bits are kept. The padding to two digits keeps the
  // length fixed: 7 becomes "07". Without it an id could come out shorter than 16 digits and fail
  // IsHexId on the next read.
  for (std::size_t i = 0; i < bytes; ++i) hex += fmt::format("{:02x}", source() & 0xFFu);
  return hex;
}

std::string Device::HardwareIdentity() {
  // The lambda runs once per process; its result is kept, even when it is empty.
  static const std::string identity = [] {
    for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
      std::string id;
      // A file that is missing, unreadable or has a first line under 16 characters is passed over
      // for the next one. getline drops the line feed, so it does not enter the hash.
      if (std::ifstream in(file); in && std::getline(in, id) && id.size() >= 16) {
        // Changing this prefix would change the identity of every machine.
        const std::string keyed = "ringfall-device:" + id;
        unsigned char digest[SHA256_DIGEST_LENGTH];
        SHA256(reinterpret_cast<const unsigned char*>(keyed.data()), keyed.size(), digest);
        std::string hex;
        for (unsigned char byte : digest) hex += fmt::format("{:02x}", byte);
        return hex;
      }
    }
    return std::string();
  }();
  return identity;
}

namespace {
std::string& EstablishedId() {
  static std::string id;  // one device per process, like the phone's own id
  return id;
}
}  // namespace

void Device::SetAndroidId(std::string id) { EstablishedId() = std::move(id); }

std::string Device::AndroidId() {
  // An established id wins and is returned without a format check. Otherwise the store's id is
  // used if well formed, and only then is a new one made. That one is not copied into
  // EstablishedId, so later calls go through the store again.
  if (!EstablishedId().empty()) return EstablishedId();
  PreferenceStore& store = PreferenceStore::Current();
  std::string id = store.GetString(ANDROID_ID_KEY);
  if (IsHexId(id)) return id;
  if (!id.empty()) Log::Warning("[Device] The stored device id is malformed; making a new one");
  id = RandomHex(ANDROID_ID_BYTES);
  store.SetString(ANDROID_ID_KEY, id);
  if (!store.Flush()) Log::Warning("[Device] The device id could not be stored yet; it is kept for this run");
  return id;
}

void Device::ShowToast(std::string_view text, ToastLength length) { Toasts::Show(text, length); }

bool Device::IsSafeLink(std::string_view url) {
  if (url.empty() || url.size() > MAX_LINK_BYTES) return false;
  std::string_view rest;
  if (url.starts_with("https://")) rest = url.substr(8);
  else if (url.starts_with("http://")) rest = url.substr(7);
  else return false;
  if (rest.empty() || rest.front() == '/' || rest.front() == '-') return false;
  for (char c : url) {
    auto byte = static_cast<unsigned char>(c);
    // 0x20 and below covers the space and the control characters, 0x7F is DEL. Bytes from 0x80 up
    // pass, so UTF-8 text in a link is accepted; the unsigned cast keeps them from comparing as
    // negative.
    if (byte <= 0x20 || byte == 0x7F) return false;
  }
  return true;
}

bool Device::OpenUrl(std::string_view url) {
  if (!IsSafeLink(url)) {
    Log::Warning("[Device] Refused to open a link that is not a plain http(s) address");
    return false;
  }
  std::string link(url);
  Log::Info("[Device] Opening link: " + link);
  return HandOver(link);
}

void Device::OpenStorePage() {
  const ServiceSettings& settings = ServiceSettings::Current();
  // A configured address also goes through OpenUrl, so one that is not http(s) is refused and
  // logged.
  std::string url = !settings.storePageUrl.empty() ? settings.storePageUrl : std::string(STORE_PAGE_PREFIX) + PackageName();
  Log::Info("[Device] Opening the store page");
  OpenUrl(url);
}

bool Device::OpenStorePage(std::string_view packageName) {
  // The name is appended to the link unencoded; the check limits it to letters, digits, '_' and
  // '.', which need no encoding in a query.
  if (!IsPackageName(packageName)) {
    Log::Warning("[Device] Refused to open the store page of something that is not a package name");
    return false;
  }
  Log::Info("[Device] Opening the store page of " + std::string(packageName));
  return OpenUrl(std::string(STORE_PAGE_PREFIX) + std::string(packageName));
}

bool Device::IsPackageName(std::string_view name) {
  if (name.empty() || name.size() > MAX_PACKAGE_NAME_BYTES) return false;
  // True while the next character must begin a segment. In "com.1app" the dot sets it and '1' is
  // then refused for not being a letter.
  bool segmentStart = true;
  int segments = 1;
  for (char c : name) {
    if (c == '.') {
      // Catches a leading dot and two dots in a row.
      if (segmentStart) return false;
      segmentStart = true;
      ++segments;
      continue;
    }
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool digitOrUnderscore = (c >= '0' && c <= '9') || c == '_';
    if (segmentStart ? !letter : !(letter || digitOrUnderscore)) return false;
    segmentStart = false;
  }
  // A trailing dot leaves segmentStart set, so "com." fails; "game" fails for having a single
  // segment.
  return !segmentStart && segments >= 2;
}

void Device::Share(std::string_view subject, std::string_view text, std::string_view chooserTitle) {
  // The desktop has no share sheet: the message is logged so that it can be copied.
  Log::Info(fmt::format("[Device] Share ({}): {}: {}", chooserTitle, subject, text));
}

void Device::SetExternalOpener(ExternalOpener opener) { CustomOpener() = std::move(opener); }

std::string Device::AppVersion() {
  const std::string& version = ServiceSettings::Current().appVersion;
  // A blank setting counts as not set.
  return version.empty() ? DEFAULT_APP_VERSION : version;
}

std::string Device::PackageName() {
  const std::string& name = ServiceSettings::Current().packageName;
  return name.empty() ? DEFAULT_PACKAGE_NAME : name;
}

namespace {

// Lower-case ISO 639-1 code of a locale name ("pt_BR.UTF-8" gives "pt").
std::string LanguageCode(std::string_view locale) {
  std::string code;
  for (char c : locale) {
    // Stops at the first non-letter, so "C.UTF-8" gives "c", which matches no entry in the
    // language table.
    if (!std::isalpha(static_cast<unsigned char>(c))) break;
    code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return code;
}

}  // namespace

std::string Device::LanguageNameOfCode(std::string_view code) {
  // The languages a phone reports, by their English names (the names the game's language list
  // parses); codes the game has no language for still get their name.
  static const std::pair<const char*, const char*> NAMES[] = {
      {"af", "Afrikaans"}, {"ar", "Arabic"},    {"eu", "Basque"},     {"be", "Belarusian"}, {"bg", "Bulgarian"},
      {"ca", "Catalan"},   {"zh", "Chinese"},   {"cs", "Czech"},      {"da", "Danish"},     {"nl", "Dutch"},
      {"en", "English"},   {"et", "Estonian"},  {"fo", "Faroese"},    {"fi", "Finnish"},    {"fr", "French"},
      {"de", "German"},    {"el", "Greek"},     {"he", "Hebrew"},     {"iw", "Hebrew"},     {"hu", "Hungarian"},
      {"is", "Icelandic"}, {"id", "Indonesian"}, {"in", "Indonesian"}, {"it", "Italian"},   {"ja", "Japanese"},
      {"ko", "Korean"},    {"lv", "Latvian"},   {"lt", "Lithuanian"}, {"no", "Norwegian"},  {"nb", "Norwegian"},
      {"nn", "Norwegian"}, {"pl", "Polish"},    {"pt", "Portuguese"}, {"ro", "Romanian"},   {"ru", "Russian"},
      {"sh", "SerboCroatian"}, {"sr", "SerboCroatian"}, {"hr", "SerboCroatian"}, {"sk", "Slovak"},
      {"sl", "Slovenian"}, {"es", "Spanish"},   {"sv", "Swedish"},    {"th", "Thai"},       {"tr", "Turkish"},
      {"uk", "Ukrainian"}, {"vi", "Vietnamese"}, {"hi", "Hindi"},     {"te", "Telugu"},     {"bn", "Bengali"},
      {"ur", "Urdu"},      {"fa", "Persian"},
  };
  // Normalizing here lets callers pass a full locale name or upper case: "EN-us" is looked up as
  // "en".
  const std::string lower = LanguageCode(code);
  for (const auto& [iso, name] : NAMES)
    if (lower == iso) return name;
  return "";
}

std::string Device::DisplayLanguage() {
  // The first non-empty variable decides, even if its language is unknown: LC_ALL=C with
  // LANG=de_DE gives "English", not "German".
  std::string locale = Environment("LC_ALL");
  if (locale.empty()) locale = Environment("LC_MESSAGES");
  if (locale.empty()) locale = Environment("LANG");
  std::string name = LanguageNameOfCode(LanguageCode(locale));
  return name.empty() ? "English" : name;
}

std::string Device::SystemLanguage() {
  SDL_Locale* locales = SDL_GetPreferredLocales();
  if (!locales) return "";
  std::string name;
  // Only the first preference is looked at. The name is copied out before the SDL_free below,
  // which releases the list.
  if (locales[0].language) name = LanguageNameOfCode(locales[0].language);
  SDL_free(locales);
  return name;
}

namespace {

// RFC 3986 percent-encoding of everything but the unreserved characters, so no byte of the
// text can end the field it is in or the link.
std::string PercentEncode(std::string_view text) {
  std::string out;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    // UTF-8 text is encoded byte by byte, and "a b&c" becomes "a%20b%26c".
    if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~') out += c;
    else out += fmt::format("%{:02X}", byte);
  }
  return out;
}

}  // namespace

std::string Device::MailDraftLink(std::string_view subject, std::string_view body) {
  return "mailto:?subject=" + PercentEncode(subject) + "&body=" + PercentEncode(body);
}

bool Device::OpenMailDraft(std::string_view subject, std::string_view body) {
  Log::Info("[Device] Opening an e-mail draft");
  // Calls HandOver rather than OpenUrl, because IsSafeLink would refuse the mailto: scheme and
  // limit the length of the body.
  return HandOver(MailDraftLink(subject, body));
}

bool Device::SetClipboardText(std::string_view text) {
  // The copy supplies the terminating null that a string_view may lack; text after an embedded
  // null is not copied to the clipboard.
  if (SDL_SetClipboardText(std::string(text).c_str()) != 0) {
    Log::Warning(std::string("[Device] Could not copy to the clipboard: ") + SDL_GetError());
    return false;
  }
  return true;
}

std::string Device::ClipboardText() {
  char* text = SDL_GetClipboardText();
  // SDL's buffer belongs to the caller, so the text is copied before the buffer is freed.
  std::string copy = text ? text : "";
  SDL_free(text);
  return copy;
}

void Device::Quit() {
  Log::Info("[Device] Quit");
  // Without a current runtime there is nothing to ask, and the call only logs.
  if (Runtime::HasCurrent()) Runtime::Current().RequestQuit();
}

}  // namespace Engine
