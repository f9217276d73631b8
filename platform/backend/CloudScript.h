#pragma once
// ExecuteCloudScript: the title's own server functions, called by name with any JSON as the
// parameter. A function that failed still answers with success on the wire, with `Error` set
// in its result: callers check it before reading FunctionResult.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/backend/PlayFabTypes.h"

namespace PlayFab {

struct ExecuteCloudScriptRequest {
  std::string FunctionName{};
  nlohmann::json FunctionParameter = nlohmann::json::object();
  CustomTagMap CustomTags{};
};

struct ScriptExecutionError {
  std::string Error{};    // e.g. "JavascriptException", "CloudScriptNotFound"
  std::string Message{};
};

struct ExecuteCloudScriptResult {
  std::string FunctionName{};
  nlohmann::json FunctionResult = nullptr;
  std::optional<ScriptExecutionError> Error{};
};

nlohmann::json ToJson(const ExecuteCloudScriptRequest& request);
// Empty when `data` has the result's shape; otherwise what is wrong with it.
std::string FromJson(const nlohmann::json& data, ExecuteCloudScriptResult& result);

}  // namespace PlayFab
