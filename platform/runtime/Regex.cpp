/*
 * Compiles a pattern once with PCRE2 and tests texts against the result. A failed compile leaves
 * the code pointer null and the reason in the problem string, and matching treats that null as no
 * match.
 */
#include "platform/runtime/Regex.h"

// Must precede pcre2.h, which uses it to choose the 8-bit functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "platform/runtime/Log.h"

namespace Engine {

struct Regex::Code {
  pcre2_code* compiled = nullptr;
  ~Code() { pcre2_code_free(compiled); }
};

Regex::Regex(std::string_view pattern, unsigned options) {
  uint32_t flags = (options & CASELESS) ? PCRE2_CASELESS : 0;
  int errorNumber = 0;
  PCRE2_SIZE errorOffset = 0;
  pcre2_code* compiled = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), flags,
                                       &errorNumber, &errorOffset, nullptr);
  if (!compiled) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(errorNumber, message, sizeof(message));
    problem = std::string(reinterpret_cast<const char*>(message)) + " at offset " + std::to_string(errorOffset);
    Log::Error("[Regex] A pattern does not compile (" + problem + "); it matches nothing");
    return;
  }
  code = std::make_unique<Code>();
  code->compiled = compiled;
}

// Defined here, where Code is complete, because unique_ptr must delete it.
Regex::~Regex() = default;

bool Regex::Matches(std::string_view text) const {
  if (!code) return false;
  // Match data per call: the compiled pattern is shared read-only, the data is not.
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code->compiled, nullptr);
  if (!data) return false;
  int rc = pcre2_match(code->compiled, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, data, nullptr);
  pcre2_match_data_free(data);
  // Match errors are negative like a plain mismatch, so both return false.
  return rc >= 0;
}

}  // namespace Engine
