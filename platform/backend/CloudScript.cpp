/*
 * Converts a cloud script call to its JSON request body and reads the answer's data object back
 * into a result. Reading reports problems as text instead of throwing, and an empty text means
 * success. A script's own failure is not such a problem: it ends up in the result's Error.
 */
#include "platform/backend/CloudScript.h"

namespace PlayFab {

nlohmann::json ToJson(const ExecuteCloudScriptRequest& request) {
  nlohmann::json body = {{"FunctionName", request.FunctionName},
                         {"FunctionParameter", request.FunctionParameter},
                         {"RevisionSelection", "Live"},
                         {"GeneratePlayStreamEvent", false}};
  if (!request.CustomTags.empty()) body["CustomTags"] = request.CustomTags;
  return body;
}

std::string FromJson(const nlohmann::json& data, ExecuteCloudScriptResult& result) {
  if (!data.is_object()) return "data is not an object";
  if (auto name = data.find("FunctionName"); name != data.end() && !name->is_null()) {
    if (!name->is_string()) return "data.FunctionName is not a string";
    result.FunctionName = name->get<std::string>();
  }
  // A null Error counts as none, while an empty object {} still sets result.Error, with both texts
  // empty.
  if (auto error = data.find("Error"); error != data.end() && !error->is_null()) {
    if (!error->is_object()) return "data.Error is not an object";
    ScriptExecutionError failure;
    if (auto text = error->find("Error"); text != error->end() && text->is_string()) failure.Error = text->get<std::string>();
    if (auto text = error->find("Message"); text != error->end() && text->is_string())
      failure.Message = text->get<std::string>();
    result.Error = std::move(failure);
  }
  // FunctionResult may be any JSON type; when absent, the result keeps its default null.
  if (auto value = data.find("FunctionResult"); value != data.end()) result.FunctionResult = *value;
  return {};
}

}  // namespace PlayFab
