#pragma once
// What one client call produced: the result object of a success, or the error to answer.

#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "server/WireError.h"

namespace Server {

struct CallResult {
  std::optional<WireError> error;
  nlohmann::json data = nlohmann::json::object();

  static CallResult Success(nlohmann::json data) { return {std::nullopt, std::move(data)}; }
  static CallResult Failure(WireError error) { return {std::move(error), nlohmann::json::object()}; }
  static CallResult Failure(WireErrorKind kind, std::string message) {
    return Failure(WireError{kind, std::move(message)});
  }
  bool Ok() const { return !error.has_value(); }
};

}  // namespace Server
