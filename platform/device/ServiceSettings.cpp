/*
 * Builds the service configuration in layers: built-in defaults, then the JSON file, then
 * environment variables, each layer replacing only the values it supplies in a valid form. Load
 * runs the layers in that order, and Parse and ApplyEnvironment share the same checks for title
 * ids and addresses. The process-wide copy lives in one slot that is filled at the first call of
 * Current, unless SetCurrent filled it before. Replacing or resetting that slot destroys the old
 * object, so a reference obtained from Current must not be kept across either call.
 */
#include "platform/device/ServiceSettings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/runtime/Content.h"
#include "platform/runtime/Log.h"

namespace Engine {
namespace {

// Exactly five characters from 0-9 and A-F. "4F2A1" passes, while "4f2a1" fails because lower case
// is not accepted.
bool IsTitleId(const std::string& text) {
  if (text.size() != 5) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c)) && !(c >= 'A' && c <= 'F')) return false;
  return true;
}

// Checks the scheme, in lower case, and refuses spaces, control characters and DEL anywhere in the
// text. It does not parse the host or the path.
bool IsServiceAddress(const std::string& text) {
  if (!(text.starts_with("https://") || text.starts_with("http://"))) return false;
  for (char c : text)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
  return true;
}

// Copies field `name` of `json` into `target` when it is a string that `valid` accepts.
template <typename Check>
void ReadText(const nlohmann::json& json, const char* name, std::string& target, Check valid) {
  // A missing field and an explicit null are treated alike: the default stays and nothing is
  // logged.
  auto it = json.find(name);
  if (it == json.end() || it->is_null()) return;
  if (!it->is_string()) {
    Log::Warning(std::string("[Settings] \"") + name + "\" must be text; keeping the default");
    return;
  }
  const auto& text = it->get_ref<const std::string&>();
  if (!valid(text)) {
    // The message names the field but leaves out its value, since these settings can hold keys.
    Log::Warning(std::string("[Settings] \"") + name + "\" has a value that is not allowed; keeping the default");
    return;
  }
  target = text;
}

// For address fields where empty is a meaning of its own, such as falling back to a derived
// address. The environment overrides use IsServiceAddress instead, so they cannot set an empty
// one.
bool AddressOrEmpty(const std::string& text) { return text.empty() || IsServiceAddress(text); }

// An unset variable and an empty one both come back as "". The null test is needed because a
// std::string must not be built from a null pointer.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The app's service settings (addresses, keys): one configuration for the whole process.
std::unique_ptr<ServiceSettings>& Slot() {
  static std::unique_ptr<ServiceSettings> slot;
  return slot;
}

}  // namespace

// An explicit address wins. The title id is checked again here because it is a public field that
// can be set without passing through Parse, and it becomes part of the host name. A bad one gives
// an empty result.
std::string ServiceSettings::EffectivePlayFabBaseUrl() const {
  if (!playFabBaseUrl.empty()) return playFabBaseUrl;
  if (!IsTitleId(titleId)) return {};
  return "https://" + titleId + ".playfabapi.com";
}

ServiceSettings ServiceSettings::Parse(const std::string& jsonText) {
  ServiceSettings settings;
  // The last argument turns exceptions off, so malformed text yields a discarded value, which the
  // next line tests for.
  auto json = nlohmann::json::parse(jsonText, nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    Log::Warning("[Settings] The settings file is not a JSON object; using the built-in settings");
    return settings;
  }
  if (auto it = json.find("backend"); it != json.end()) {
    // The type is tested before the comparison decides. A wrong value leaves embeddedBackend at
    // its default of true.
    if (it->is_string() && (*it == "embedded" || *it == "remote"))
      settings.embeddedBackend = *it == "embedded";
    else
      Log::Warning("[Settings] \"backend\" must be \"embedded\" or \"remote\"; using the embedded backend");
  }
  ReadText(json, "titleId", settings.titleId, IsTitleId);
  // Accepted only as 11 decimal digits, the shape of the built-in default.
  ReadText(json, "customId", settings.customId, [](const std::string& text) {
    return text.size() == 11 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  });
  ReadText(json, "playFabBaseUrl", settings.playFabBaseUrl, AddressOrEmpty);
  ReadText(json, "probeUrl", settings.probeUrl, AddressOrEmpty);
  ReadText(json, "payoutBaseUrl", settings.payoutBaseUrl, AddressOrEmpty);
  ReadText(json, "geolocationUrl", settings.geolocationUrl, AddressOrEmpty);
  ReadText(json, "remoteSettingsUrl", settings.remoteSettingsUrl, AddressOrEmpty);
  ReadText(json, "privacyPolicyUrl", settings.privacyPolicyUrl, AddressOrEmpty);
  ReadText(json, "termsUrl", settings.termsUrl, AddressOrEmpty);
  ReadText(json, "storePageUrl", settings.storePageUrl, AddressOrEmpty);
  ReadText(json, "packageName", settings.packageName, [](const std::string& text) { return !text.empty(); });
  ReadText(json, "appVersion", settings.appVersion, [](const std::string& text) { return !text.empty(); });
  if (auto it = json.find("openLinks"); it != json.end()) {
    if (it->is_boolean())
      settings.openLinks = it->get<bool>();
    else
      Log::Warning("[Settings] \"openLinks\" must be true or false; links open");
  }
  // A "values" entry that is not an object is passed over without a warning.
  if (auto it = json.find("values"); it != json.end() && it->is_object()) {
    for (const auto& [key, value] : it->items()) {
      // Everything is stored as text: a string as it is, a number or boolean in its JSON spelling,
      // so 5 becomes "5" and true becomes "true". Null, arrays and nested objects are skipped.
      if (value.is_string()) settings.values[key] = value.get<std::string>();
      else if (value.is_number() || value.is_boolean()) settings.values[key] = value.dump();
      else Log::Warning("[Settings] values." + key + " must be text, a number or true/false; skipped");
    }
  }
  return settings;
}

ServiceSettings ServiceSettings::Load(const std::filesystem::path& file) {
  ServiceSettings settings;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    Log::Info("[Settings] No settings file at " + file.string() + "; using the built-in settings");
  } else {
    std::stringstream text;
    text << in.rdbuf();
    // Parse starts from fresh defaults and its result replaces the whole object, so the
    // environment has to be applied after this and not before.
    settings = Parse(text.str());
  }
  settings.ApplyEnvironment();
  return settings;
}

// Each variable follows the same pattern: a valid value overrides, an invalid one is logged and
// ignored, and an empty one does nothing. Setting RINGFALL_PROBE_URL to "" therefore does not
// clear an address from the file.
void ServiceSettings::ApplyEnvironment() {
  std::string backend = Environment("RINGFALL_BACKEND");
  if (backend == "embedded" || backend == "remote") embeddedBackend = backend == "embedded";
  else if (!backend.empty()) Log::Warning("[Settings] RINGFALL_BACKEND must be \"embedded\" or \"remote\"; ignored");
  std::string title = Environment("RINGFALL_TITLE_ID");
  if (IsTitleId(title)) titleId = title;
  else if (!title.empty()) Log::Warning("[Settings] RINGFALL_TITLE_ID is not five upper-case hex characters; ignored");
  std::string playFab = Environment("RINGFALL_PLAYFAB_URL");
  if (IsServiceAddress(playFab)) playFabBaseUrl = playFab;
  else if (!playFab.empty()) Log::Warning("[Settings] RINGFALL_PLAYFAB_URL is not an http(s) address; ignored");
  std::string open = Environment("RINGFALL_OPEN_LINKS");
  if (open == "0" || open == "1") openLinks = open == "1";
  else if (!open.empty()) Log::Warning("[Settings] RINGFALL_OPEN_LINKS must be \"0\" or \"1\"; ignored");
  std::string probe = Environment("RINGFALL_PROBE_URL");
  if (IsServiceAddress(probe)) probeUrl = probe;
  else if (!probe.empty()) Log::Warning("[Settings] RINGFALL_PROBE_URL is not an http(s) address; ignored");
}

ServiceSettings& ServiceSettings::Current() {
  auto& slot = Slot();
  // Loading is put off until the first use, which lets start-up code or a test call SetCurrent
  // first and avoid reading the file at all.
  if (!slot) slot = std::make_unique<ServiceSettings>(Load(Content::Path(FILE_NAME)));
  return *slot;
}

void ServiceSettings::SetCurrent(ServiceSettings settings) {
  Slot() = std::make_unique<ServiceSettings>(std::move(settings));
}

// Empties the slot; the next Current loads the file and the environment again.
void ServiceSettings::ResetCurrent() { Slot().reset(); }

}  // namespace Engine
