#pragma once
// The machine-readable subset of PlayFab's client API (official request, result and error
// examples), kept beside these tests.

#include <fstream>
#include <nlohmann/json.hpp>

namespace PlayFabSubset {

inline const nlohmann::json& Get() {
  static const nlohmann::json subset = [] {
    std::ifstream in(RINGFALL_PLAYFAB_SUBSET);
    return nlohmann::json::parse(in);
  }();
  return subset;
}

inline const nlohmann::json& Call(const std::string& name) { return Get().at("calls").at(name); }

// The error answer of the wire description.
inline nlohmann::json ErrorExample() {
  return nlohmann::json::parse(R"({"code":400,"status":"BadRequest","error":"InsufficientFunds",
    "errorCode":1059,"errorMessage":"Insufficient funds to purchase the item",
    "errorDetails":{"Price":["balance is 10, price is 25"]}})");
}

}  // namespace PlayFabSubset
