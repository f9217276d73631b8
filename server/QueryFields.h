#pragma once
// Checks of the fields of a provider's server-to-server query (survey postbacks, ad reward
// callbacks): both take nothing but short runs of known characters and plain whole numbers.

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace Server {

inline bool FieldOf(std::string_view text, std::size_t minLength, std::size_t maxLength, bool (*allowed)(char)) {
  return text.size() >= minLength && text.size() <= maxLength && std::all_of(text.begin(), text.end(), allowed);
}

// A whole number of at most 18 digits (so it fits 64 bits), written with nothing around it.
inline std::optional<int64_t> WholeNumberField(std::string_view text) {
  int64_t value = 0;
  if (text.empty() || text.size() > 18) return std::nullopt;
  auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (fault != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace Server
