#pragma once
// A compiled regular expression (PCRE2, 8-bit code units). The pattern decides its own
// anchoring (\A, \Z, ^, $); Matches() looks for a match anywhere from the start of the text,
// as a .NET-style IsMatch does.
//
//   static const Engine::Regex pattern(R"(\A[a-z]+\Z)", Engine::Regex::CASELESS);
//   if (pattern.Matches(text)) ...
//
// Contracts: a pattern that does not compile is logged once ("[Regex] ...") and matches
// nothing. Bytes that are not UTF-8 never throw: without UTF mode every byte is one character.
// Matches() may be called from several threads at once on one Regex.

#include <memory>
#include <string>
#include <string_view>

namespace Engine {

class Regex {
 public:
  enum Options : unsigned { NONE = 0, CASELESS = 1 };

  explicit Regex(std::string_view pattern, unsigned options = NONE);
  ~Regex();
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  bool Valid() const { return code != nullptr; }
  // Why the pattern did not compile; empty when it did.
  const std::string& Problem() const { return problem; }
  bool Matches(std::string_view text) const;

 private:
  struct Code;
  std::unique_ptr<Code> code;
  std::string problem;
};

}  // namespace Engine
