#pragma once
// The remote configuration service: the title's remote settings, fetched from the backend as
// PlayFab title data (GetTitleData), so the same client reads a PlayFab title's values and the
// local backend's (server/TitleData.h). One per runtime; it outlives every scene.
//
//   Corvane::RemoteSettings& remote = Corvane::RemoteSettings::Current();
//   remote.updateCompleted.Subscribe([](bool fromServer, bool changed, int response) { ... });
//   remote.Refresh();
//   bool force = remote.GetBool("AppForceUpdate", false);
//   remote.ApplyTo("AppLatestVersion", latestVersion);   // a bound field: written when present
//
// Contracts:
// - Values are text under text keys. The last good answer is kept in the preference store
//   (CACHE_KEY) and read when the service starts, so an offline start has the values of the
//   last run that reached the backend. Only a successful answer replaces the values (and the
//   cache); a failed refresh leaves both as they were.
// - updateCompleted(wasUpdatedFromServer, settingsChanged, serverResponse) is raised once per
//   Refresh(), after the values are stored: serverResponse is the HTTP status of the answer,
//   200 for a success, 0 when no answer came (no client or no login yet, no connection). changed(keys) is
//   raised before it with the keys that were added, changed or removed, when there are any.
// - Typed getters read text strictly: a value that is not of the type, or outside the bounds
//   the caller gives, is refused with a log line naming the key, and the fallback is returned.
// - Main thread only. While a refresh is out, another Refresh() waits for it: both callers get
//   the one completed event.

#include <climits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/Event.h"

namespace Engine {
class Runtime;
}
namespace PlayFab {
class PlayFabClient;
}

namespace Corvane {

class RemoteSettings {
 public:
  static constexpr const char* CACHE_KEY = "RemoteSettingsCacheKey";
  static constexpr int RESPONSE_OK = 200;

  explicit RemoteSettings(Engine::Runtime& runtime);
  static RemoteSettings& Of(Engine::Runtime& runtime);
  static RemoteSettings& Current();

  // The backend client refreshes go through (the app's one, once it exists); null: none, and a
  // refresh completes at once with response 0.
  void UseClient(PlayFab::PlayFabClient* client);
  void Refresh();
  bool Refreshing() const { return refreshing; }

  // ---- values ----
  const std::map<std::string, std::string>& Values() const { return values; }
  bool Has(std::string_view key) const;
  std::optional<std::string> GetText(std::string_view key) const;
  std::string GetString(std::string_view key, std::string_view fallback) const;
  // "true" / "false" / "1" / "0", any case.
  bool GetBool(std::string_view key, bool fallback) const;
  int GetInt(std::string_view key, int fallback, int min = INT_MIN, int max = INT_MAX) const;
  float GetFloat(std::string_view key, float fallback, float min, float max) const;
  // Bound fields: each writes the key's value into `field` when the key is present and valid
  // (within [min, max] for numbers), and leaves it as it is otherwise.
  void ApplyTo(std::string_view key, bool& field) const;
  void ApplyTo(std::string_view key, std::string& field) const;
  void ApplyTo(std::string_view key, int& field, int min, int max) const;
  void ApplyTo(std::string_view key, float& field, float min, float max) const;
  // True until a refresh of this run succeeded: the values are the cache's (or none).
  bool FromCache() const { return !updatedInThisRun; }

  Engine::Event<bool, bool, int> updateCompleted;
  Engine::Event<const std::vector<std::string>&> changed;

  // The parsing rules of the typed getters, for the callers that read text of their own.
  static std::optional<bool> ParseBool(std::string_view text);
  static std::optional<long long> ParseInteger(std::string_view text);
  static std::optional<double> ParseNumber(std::string_view text);

 private:
  void Answered(const std::map<std::string, std::string>& data);
  void Failed(int response);
  void LoadCache();
  void SaveCache() const;

  PlayFab::PlayFabClient* client = nullptr;
  std::map<std::string, std::string> values;
  bool refreshing = false;
  bool updatedInThisRun = false;
};

}  // namespace Corvane
