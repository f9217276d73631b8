/*
 * Turns a posted payout form into a PayoutRequest, passes it to the payout store and renders the
 * outcome as JSON. The body is split and decoded into a map, then ReadRequest takes the known
 * fields out one by one, checking each, and refuses whatever remains. A failed check at any depth
 * throws a Refusal, which HandlePayout turns into the answer, so the helpers need no error
 * returns. The geolocation answer comes straight from the title file.
 */
#include "server/PayoutApi.h"

// Sections: the form body; field checks; the endpoints.

#include <map>
#include <optional>

#include <fmt/format.h>

#include "platform/runtime/Log.h"
#include "platform/runtime/Regex.h"
#include "server/BackendHttpServer.h"

namespace Server {
namespace {

// ---- the form body ----

struct Refusal {
  int status;
  std::string error;
};

// Refusal does not derive from std::exception, so HandlePayout needs its separate catch clause for
// it.
[[noreturn]] void Refuse(int status, std::string error) { throw Refusal{status, std::move(error)}; }

// Gives 0 to 15, or -1 for anything that is not a hex digit; 'F' gives 70 - 65 + 10 = 15.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One name or value of application/x-www-form-urlencoded: '+' is a space, %XX a byte.
std::string DecodeFormPart(std::string_view part) {
  std::string decoded;
  decoded.reserve(part.size());
  for (size_t i = 0; i < part.size(); ++i) {
    char c = part[i];
    if (c == '+') {
      decoded.push_back(' ');
    } else if (c == '%') {
      // Two characters must follow the percent sign. "%4" is refused because 0 + 2 >= 2, while
      // "%41" passes and gives 4 * 16 + 1 = 65, the letter A.
      if (i + 2 >= part.size()) Refuse(400, "The form body has a broken %-escape");
      int high = HexDigit(part[i + 1]);
      int low = HexDigit(part[i + 2]);
      if (high < 0 || low < 0) Refuse(400, "The form body has a broken %-escape");
      decoded.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      decoded.push_back(c);
    }
  }
  return decoded;
}

// Each field once; a repeated or unnamed field is refused (two readers could pick different ones).
std::map<std::string, std::string> ParseForm(std::string_view body) {
  // The body is split at '&' and '=' before decoding, so an escaped %26 or %3D inside a value
  // stays part of that value.
  std::map<std::string, std::string> fields;
  size_t start = 0;
  while (start <= body.size()) {
    size_t end = body.find('&', start);
    if (end == std::string_view::npos) end = body.size();
    std::string_view pair = body.substr(start, end - start);
    // Empty pairs are skipped, so "a=1&&b=2", a trailing '&' and an empty body are all accepted
    // here.
    if (!pair.empty()) {
      size_t equals = pair.find('=');
      std::string name = DecodeFormPart(pair.substr(0, equals));
      // A pair without '=' is a name with an empty value; substr with npos above took the whole
      // pair as the name.
      std::string value = equals == std::string_view::npos ? std::string() : DecodeFormPart(pair.substr(equals + 1));
      if (name.empty()) Refuse(400, "The form body has a field without a name");
      // Names are compared after decoding, so "a=1&%61=2" counts as a repeat.
      if (!fields.emplace(name, std::move(value)).second)
        Refuse(400, fmt::format("The field {} is sent more than once", name.size() <= 40 ? name : "(long name)"));
    }
    start = end + 1;
  }
  return fields;
}

// ---- field checks ----

// The app's own check of the PayPal address (case-insensitive, whole text).
const Engine::Regex& EmailPattern() {
  static const Engine::Regex pattern(
      R"(\A(?:[a-z0-9!#$%&'*+/=?^_`{|}~-]+(?:\.[a-z0-9!#$%&'*+/=?^_`{|}~-]+)*@(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+[a-z0-9](?:[a-z0-9-]*[a-z0-9])?)\Z)",
      Engine::Regex::CASELESS);
  return pattern;
}

const Engine::Regex& DatePattern() {
  // Fixes the digits and separators, 19 characters in all. Unlike \Z in the address pattern, \z
  // allows no line feed at the end.
  static const Engine::Regex pattern(R"(\A\d\d/\d\d/\d\d\d\d \d\d:\d\d:\d\d\z)");
  return pattern;
}

// Length as the app counts it: UTF-16 code units (a character past U+FFFF counts two).
size_t Utf16Length(std::string_view text) {
  size_t units = 0;
  // Counts lead bytes only: "é" takes two bytes and counts 1, an emoji of four bytes starts at
  // 0xF0 or above and counts 2. The text must already be valid UTF-8, which Form::Text checks.
  for (unsigned char c : text) {
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}

bool HasControlCharacters(std::string_view text) {
  // The bytes are read as unsigned; as signed chars, those of non-ASCII letters could be negative
  // and would fall under 0x20.
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// Holds the fields not yet read. Text removes the field it returns, so each can be taken once, and
// what is left at the end is unknown to the endpoint.
class Form {
 public:
  explicit Form(std::map<std::string, std::string> fields) : fields(std::move(fields)) {}

  // A field that must be there, as UTF-8 text of at most `maxBytes` bytes.
  std::string Text(const char* name, size_t maxBytes, bool controlAllowed = false) {
    auto it = fields.find(name);
    if (it == fields.end()) Refuse(400, fmt::format("The field {} is missing", name));
    std::string value = std::move(it->second);
    fields.erase(it);
    if (value.size() > maxBytes) Refuse(400, fmt::format("The field {} is longer than {} bytes", name, maxBytes));
    if (!IsValidUtf8(value)) Refuse(400, fmt::format("The field {} is not UTF-8 text", name));
    if (!controlAllowed && HasControlCharacters(value))
      Refuse(400, fmt::format("The field {} holds control characters", name));
    return value;
  }

  // Every field the endpoint knows was taken: anything left over is refused.
  void NothingElse() const {
    if (!fields.empty()) {
      // The name comes from the sender, so it is repeated in the message only when it is short,
      // valid UTF-8 and free of control characters.
      const std::string& name = fields.begin()->first;
      Refuse(400, fmt::format("The field {} is not part of a payout request",
                              name.size() <= 40 && IsValidUtf8(name) && !HasControlCharacters(name) ? name
                                                                                                      : "(unreadable)"));
    }
  }

 private:
  std::map<std::string, std::string> fields;
};

constexpr size_t MAX_NAME_BYTES = 400;
constexpr size_t MAX_EMAIL_BYTES = 254;
constexpr size_t MAX_SHORT_BYTES = 100;

// Fields are checked in a fixed order and the first failure ends the reading, so an answer names
// one problem at a time. The method decides which account and amount fields are expected; those of
// the other method then count as unknown.
PayoutRequest ReadRequest(PayoutMethod method, Form& form) {
  const bool paypal = method == PayoutMethod::Paypal;
  PayoutRequest request;
  request.method = method;
  request.fullName = form.Text("FullNameFieldValue", MAX_NAME_BYTES);
  // Counted in UTF-16 units, whereas the limit passed to Text is in bytes.
  if (Utf16Length(request.fullName) <= 4) Refuse(400, "The field FullNameFieldValue must be 5 characters or more");
  if (paypal) {
    // The app's pattern lets one line feed end the address; nothing else may control the text.
    request.account = form.Text("PaypalEmailFieldValue", MAX_EMAIL_BYTES, true);
    if (!EmailPattern().Matches(request.account))
      Refuse(400, "The field PaypalEmailFieldValue is not an e-mail address");
  } else {
    request.account = form.Text("PaytmNumberFieldValue", MAX_SHORT_BYTES);
    if (Utf16Length(request.account) != 10) Refuse(400, "The field PaytmNumberFieldValue must be 10 characters");
  }
  const char* amountField = paypal ? "DollarAmountValue" : "RupeesAmountValue";
  // Nine digits at most, so the largest amount is 999999999 and stoll below cannot overflow.
  // Refusing a leading zero rules out 0 as well as forms such as "007".
  std::string amount = form.Text(amountField, 9);
  if (amount.empty() || amount.find_first_not_of("0123456789") != std::string::npos || amount.front() == '0')
    Refuse(400, fmt::format("The field {} must be a whole number", amountField));
  request.amount = std::stoll(amount);
  request.playFabId = form.Text("PlayfabIdValue", MAX_SHORT_BYTES);
  if (request.playFabId.empty() || request.playFabId.find_first_not_of(
                                       "0123456789ABCDEFabcdefGHIJKLMNOPQRSTUVWXYZghijklmnopqrstuvwxyz") !=
                                       std::string::npos)
    Refuse(400, "The field PlayfabIdValue must be a player id");
  request.country = form.Text("UserCountryValue", MAX_SHORT_BYTES);
  request.requestedAt = form.Text("UserPayoutDateValue", 19);
  if (!DatePattern().Matches(request.requestedAt))
    Refuse(400, "The field UserPayoutDateValue must read MM/dd/yyyy HH:mm:ss");
  request.gameName = form.Text("GameNameValue", MAX_SHORT_BYTES);
  if (request.gameName.empty()) Refuse(400, "The field GameNameValue is required");
  request.itemInstanceId = form.Text("ItemInstanceId", MAX_SHORT_BYTES);
  if (request.itemInstanceId.empty()) Refuse(400, "The field ItemInstanceId is required");
  // Comes after the last Text call, since any field not yet taken would be refused as unknown.
  form.NothingElse();
  return request;
}

HttpAnswer Json(int status, const nlohmann::json& body) {
  // The replace handler swaps invalid UTF-8 for the replacement character; the default handler
  // would throw while the answer is being written.
  return {status, body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

HttpAnswer Refused(int status, const std::string& error) {
  return Json(status, {{"status", "refused"}, {"error", error}});
}

}  // namespace

// ---- the endpoints ----

PayoutApi::PayoutApi(const TitleConfig& title, PayoutStore& payouts) : title(title), payouts(payouts) {}

// Callers need this test before HandlePayout, which treats any path other than PAYPAL_PATH as
// Paytm.
bool PayoutApi::IsPayoutPath(const std::string& path) { return path == PAYPAL_PATH || path == PAYTM_PATH; }

HttpAnswer PayoutApi::HandlePayout(const std::string& path, const std::string& contentType, const std::string& body) {
  PayoutMethod method = path == PAYPAL_PATH ? PayoutMethod::Paypal : PayoutMethod::Paytm;
  try {
    // Drops parameters, trailing spaces and letter case: "Application/X-WWW-Form-Urlencoded ;
    // charset=UTF-8" compares equal to the plain type. Without a ';', find gives npos and the
    // whole header is kept.
    std::string type = contentType.substr(0, contentType.find(';'));
    while (!type.empty() && type.back() == ' ') type.pop_back();
    for (char& c : type) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (type != "application/x-www-form-urlencoded")
      Refuse(415, "A payout request must be an application/x-www-form-urlencoded form");
    Form form(ParseForm(body));
    PayoutRequest request = ReadRequest(method, form);
    PayoutOutcome outcome = payouts.Accept(request);
    switch (outcome.kind) {
      case PayoutOutcome::Kind::Accepted:
        Engine::Log::Info(fmt::format("[LocalBackend] Payout request {} recorded ({})", outcome.payoutId,
                                      PayoutMethodName(method)));
        return Json(200, {{"status", "accepted"}, {"payoutId", outcome.payoutId}});
      case PayoutOutcome::Kind::AlreadyAccepted:
        // A repeated request also gets 200 with a payout id, so a client that missed the first
        // answer can send it again.
        return Json(200, {{"status", "already accepted"}, {"payoutId", outcome.payoutId}});
      case PayoutOutcome::Kind::Refused: break;
    }
    Engine::Log::Info(fmt::format("[LocalBackend] Refused a payout request ({}): {}", PayoutMethodName(method),
                                  outcome.reason));
    // Reached only for a store refusal, as the other outcomes returned above. 409 sets it apart
    // from the 400 and 415 of a malformed request.
    return Refused(409, outcome.reason);
  } catch (const Refusal& refusal) {
    Engine::Log::Debug(fmt::format("[LocalBackend] Refused a payout request: {}", refusal.error));
    return Refused(refusal.status, refusal.error);
  } catch (const std::exception& failure) {
    // The cause goes to the log only; the client gets a general message that invites a retry.
    Engine::Log::Error(fmt::format("[LocalBackend] A payout request failed: {}", failure.what()));
    return Refused(500, "The payout request could not be recorded; send it again later");
  }
}

HttpAnswer PayoutApi::Geolocation() const {
  // The title file may leave geolocation out, and the optional must be checked before it is read
  // below.
  if (!title.geolocation) return Refused(404, "This backend has no geolocation answer (title file: \"geolocation\")");
  return Json(200, {{"country", title.geolocation->country}, {"countryCode", title.geolocation->countryCode}});
}

}  // namespace Server
