#pragma once
// The configuration the build holds: the backend title, the service addresses and the links.
// Read from content/settings.json, then overridden by environment variables:
//
//   RINGFALL_BACKEND        "embedded" (default) or "remote"
//   RINGFALL_TITLE_ID       the backend title identifier (five upper-case hex characters)
//   RINGFALL_PLAYFAB_URL    the PlayFab base address for "remote" (default: the title's
//                           https://{TitleId}.playfabapi.com)
//   RINGFALL_PROBE_URL      the connection probe page for "remote"
//   RINGFALL_OPEN_LINKS     "0" keeps links and the store page from opening in the system
//                           browser (tests), "1" lets them
//
// With the embedded backend the app's start-up module replaces playFabBaseUrl and probeUrl
// with the loopback addresses of the backend it started (app/modules/EmbeddedBackend.cpp).
//
//   const Engine::ServiceSettings& settings = Engine::ServiceSettings::Current();
//   http.Get(settings.probeUrl, ...);
//
// Contracts: a missing or malformed file, or a bad value, is logged ("[Settings] ...") and the
// built-in default is kept for that value; nothing throws. Secrets never appear in the log.

#include <filesystem>
#include <map>
#include <string>

namespace Engine {

struct ServiceSettings {
  static constexpr const char* FILE_NAME = "settings.json";
  static constexpr const char* DEFAULT_TITLE_ID = "4F2A1";

  bool embeddedBackend = true;      // start the local backend inside the game
  std::string titleId = DEFAULT_TITLE_ID;
  std::string customId = "10000000001";  // the fixed custom id of the alternative login
  std::string playFabBaseUrl;       // empty: the production address of titleId
  std::string probeUrl;             // the connection probe page
  std::string payoutBaseUrl;        // cash-out endpoints' folder
  std::string geolocationUrl;
  std::string remoteSettingsUrl;
  std::string privacyPolicyUrl;
  std::string termsUrl;
  std::string storePageUrl;         // empty: the Play page of the package
  std::string packageName = "com.corvane.ringfall";
  std::string appVersion = "1.0.0";
  // Links and the store page open in the system browser ("openLinks"; tests turn it off).
  bool openLinks = true;
  // Other keys of the file's "values" object (provider keys and the like), as text.
  std::map<std::string, std::string> values;

  // The base address to use for PlayFab calls: playFabBaseUrl, else the title's production one.
  std::string EffectivePlayFabBaseUrl() const;

  // Reads `file` (missing: defaults) and applies the environment overrides.
  static ServiceSettings Load(const std::filesystem::path& file);
  // Parses the JSON text of a settings file; problems are logged and skipped.
  static ServiceSettings Parse(const std::string& jsonText);
  void ApplyEnvironment();

  // The settings the game uses. Until SetCurrent is called: Load(Content::Path(FILE_NAME)).
  static ServiceSettings& Current();
  static void SetCurrent(ServiceSettings settings);
  static void ResetCurrent();  // back to "not loaded yet" (tests)
};

}  // namespace Engine
