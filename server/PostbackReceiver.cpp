/*
 * Turns a provider's signed GET into at most one row of the postbacks table and a status with a
 * text body. Receive runs the checks that need no database first: path, size, parsing, field
 * formats, then the HMAC over the raw query. Only then does it open a write transaction, which
 * looks up the player and the transaction id, judges the age and inserts the row. Sign and the
 * signature check share one HMAC helper, so both produce the same digest for the same secret and
 * text. Find reads a row back, including the times at which it was verified and paid.
 */
#include "server/PostbackReceiver.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>

#include <fmt/format.h>

#include "platform/runtime/Log.h"
#include "server/QueryFields.h"

namespace Server {

namespace {

// The primary key is the transaction id alone, so surveys, offerwalls and all providers share one
// set of ids. If two providers send the same id, the second gets a 409.
constexpr const char* SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS postbacks(
  transaction_id TEXT PRIMARY KEY,
  kind TEXT NOT NULL,
  provider TEXT NOT NULL,
  playfab_id TEXT NOT NULL,
  reward BIGINT NOT NULL,
  sent_s BIGINT NOT NULL,
  signature TEXT NOT NULL,
  signed_text TEXT NOT NULL,
  received_ms BIGINT NOT NULL);
CREATE INDEX IF NOT EXISTS postbacks_player ON postbacks(playfab_id, received_ms);
)sql";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes form encoding: "a%2Bb+c" becomes "a+b c". An escape cut short by the end of the text,
// such as "%4", or one with a non-hex digit fails the whole text instead of being kept literally.
std::optional<std::string> Decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      if (i + 2 >= text.size()) return std::nullopt;
      const int hi = HexValue(text[i + 1]);
      const int lo = HexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// The ranges are spelled out so that the locale plays no part. They also keep spaces and line
// breaks out of the ids that Receive writes to the log.
bool TransactionChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}
bool PlayerChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool ProviderChar(char c) { return c >= 'a' && c <= 'z'; }
bool HexChar(char c) { return HexValue(c) >= 0; }


PostbackReceiver::Answer Refuse(int status, std::string line) { return {status, std::move(line)}; }

// The raw HMAC-SHA256 of `text` under `secret`; empty if OpenSSL fails.
std::string Hmac(std::string_view secret, std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
            reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest, &length))
    return {};
  return std::string(reinterpret_cast<const char*>(digest), length);
}

// 64 hex digits (either case) as 32 bytes; empty for anything else.
std::string HexBytes(std::string_view hex) {
  // An empty result can't be mistaken for a digest, which is 32 bytes long.
  if (hex.size() != 64) return {};
  std::string bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = HexValue(hex[i]), lo = HexValue(hex[i + 1]);
    if (hi < 0 || lo < 0) return {};
    bytes += static_cast<char>(hi * 16 + lo);
  }
  return bytes;
}

// Whether `signature` (hex) is the HMAC of `text` under `secret`, compared in constant time.
bool SignatureMatches(std::string_view secret, std::string_view text, std::string_view signature) {
  const std::string expected = Hmac(secret, text);
  const std::string given = HexBytes(signature);
  // The emptiness test matters: if OpenSSL failed and the signature was malformed, both strings
  // would be empty and a comparison of zero bytes would succeed. The sizes must agree before
  // CRYPTO_memcmp, which reads the same length from both.
  return !expected.empty() && given.size() == expected.size() &&
         CRYPTO_memcmp(expected.data(), given.data(), expected.size()) == 0;
}

}  // namespace

const char* PostbackReceiver::Schema() { return SCHEMA; }

PostbackReceiver::PostbackReceiver(BackendStore& store, std::string secret, BackendClock clock, PostbackRules rules)
    : store(store), secret(std::move(secret)), clock(std::move(clock)), rules(std::move(rules)) {}

std::string PostbackReceiver::Sign(std::string_view secret, std::string_view signedText) {
  std::string hex;
  // Taking each byte as unsigned keeps values from 0x80 up from being formatted as negative
  // numbers where char is signed.
  for (unsigned char byte : Hmac(secret, signedText)) hex += fmt::format("{:02x}", byte);
  return hex;
}

std::optional<std::map<std::string, std::string>> PostbackReceiver::ParseQuery(std::string_view query,
                                                                               std::string& error) {
  std::map<std::string, std::string> fields;
  std::size_t start = 0;
  // An empty query gives an empty map. A trailing '&' is refused: for "a=1&" the next start is 4,
  // equal to the size, so the loop runs once more and finds an empty part.
  while (start <= query.size() && !query.empty()) {
    std::size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    std::string_view pair = query.substr(start, end - start);
    std::size_t equals = pair.find('=');
    // Only the first '=' splits, so "a=b=c" has the value "b=c". An empty value is accepted, an
    // empty name is not.
    if (pair.empty() || equals == std::string_view::npos || equals == 0) {
      error = "The query has a part that is not name=value";
      return std::nullopt;
    }
    auto name = Decode(pair.substr(0, equals));
    auto value = Decode(pair.substr(equals + 1));
    if (!name || !value) {
      error = "The query has a malformed percent escape";
      return std::nullopt;
    }
    // Names are compared after decoding, so "a=1&%61=2" counts as a repeat.
    if (!fields.emplace(*name, *value).second) {
      error = "The parameter " + *name + " is given twice";
      return std::nullopt;
    }
    start = end + 1;
    if (end == query.size()) break;
  }
  return fields;
}

PostbackReceiver::Answer PostbackReceiver::Receive(std::string_view path, std::string_view query) {
  // The caller must have matched the prefix already: its ten characters are dropped without a
  // look, and substr throws on a shorter path.
  const std::string_view kind = path.substr(std::string_view(PATH_PREFIX).size());
  if (kind != "survey" && kind != "offerwall") return Refuse(404, fmt::format("Nothing is served at {}", path));
  if (query.size() > MAX_QUERY_BYTES) return Refuse(400, "The query is longer than a postback's");
  std::string error;
  auto fields = ParseQuery(query, error);
  if (!fields) return Refuse(400, error);
  auto field = [&](const char* name) -> const std::string* {
    auto it = fields->find(name);
    return it == fields->end() ? nullptr : &it->second;
  };
  if (secret.empty())
    return Refuse(503, "This backend has no postback secret set, so it takes no postbacks; send it again later");
  for (const char* name : {"tx_id", "user_id", "reward", "provider", "ts"})
    if (!field(name)) return Refuse(400, fmt::format("The parameter {} is missing", name));
  if (!field("sig")) return Refuse(403, "The postback is not signed (sig is missing)");
  // Names in the map are unique and six are known to be present, so a size of six means there are
  // no others.
  if (fields->size() != 6) return Refuse(400, "The query has parameters a postback does not have");

  Postback postback;
  postback.kind = std::string(kind);
  postback.transactionId = *field("tx_id");
  postback.playFabId = *field("user_id");
  postback.provider = *field("provider");
  postback.signature = *field("sig");
  if (!FieldOf(postback.transactionId, 1, 64, TransactionChar))
    return Refuse(400, "tx_id must be 1 to 64 letters, digits, - or _");
  if (!FieldOf(postback.playFabId, 1, 64, PlayerChar)) return Refuse(400, "user_id must be a PlayFabId");
  if (!FieldOf(postback.provider, 1, 32, ProviderChar))
    return Refuse(400, "provider must be 1 to 32 lower-case letters");
  if (postback.signature.size() != 64 || !FieldOf(postback.signature, 1, 64, HexChar))
    return Refuse(403, "sig must be 64 hexadecimal digits");
  auto reward = WholeNumberField(*field("reward"));
  if (!reward || *reward < 1 || *reward > MAX_REWARD)
    return Refuse(400, fmt::format("reward must be a whole number of coins from 1 to {}", MAX_REWARD));
  auto sent = WholeNumberField(*field("ts"));
  if (!sent || *sent < 0) return Refuse(400, "ts must be Unix seconds");
  postback.reward = *reward;
  postback.sentSeconds = *sent;
  // What the signature covers: everything before the last "&sig=" as it came.
  const std::size_t sigAt = query.rfind("&sig=");
  if (sigAt == std::string_view::npos) return Refuse(400, "sig must be the last parameter");
  postback.signedText = std::string(query.substr(0, sigAt));
  if (!SignatureMatches(secret, postback.signedText, postback.signature))
    return Refuse(403, "The signature does not match the postback");
  postback.receivedMs = clock();
  const int64_t nowSeconds = postback.receivedMs / 1000;
  // Both limits are inclusive. With a maxAgeSeconds of 600 and a clock at 10000 seconds, a ts of
  // 9400 is still taken and 9399 is stale.
  const bool stale = postback.sentSeconds < nowSeconds - rules.maxAgeSeconds;
  const bool early = postback.sentSeconds > nowSeconds + rules.maxAheadSeconds;

  Answer answer;
  bool recorded = false;
  CallResult result = store.Db().Write([&](SqlConnection& db) {
    // Write may run this function again after a conflict, so a flag left by a rolled-back attempt
    // has to be cleared.
    recorded = false;
    // Copies of one postback arriving together take turns here, so the later one finds the row of
    // the earlier.
    db.Serialize("postback " + postback.transactionId);
    if (db.QueryInt("SELECT COUNT(*) FROM accounts WHERE playfab_id = ?1", 0, postback.playFabId) == 0) {
      answer = Refuse(400, "user_id names no player of this title");
      // Refusals return Success because nothing was written and the answer is already set. A
      // Failure would reach the provider as a 503 and invite it to send again.
      return CallResult::Success({});
    }
    auto known = db.Query(
        "SELECT kind, provider, playfab_id, reward, signed_text FROM postbacks WHERE transaction_id = ?1",
        postback.transactionId);
    if (known.Step()) {
      // The signed text must match too, so a resend signed with a new ts gets a 409 even if the
      // reward is the same. The signature itself isn't compared.
      const bool same = known.Text(0) == postback.kind && known.Text(1) == postback.provider &&
                        known.Text(2) == postback.playFabId && known.Int(3) == postback.reward &&
                        known.Text(4) == postback.signedText;
      answer = same ? Answer{200, "1"}
                    : Refuse(409, "tx_id " + postback.transactionId + " already names another reward");
      return CallResult::Success({});
    }
    // A retry of a recorded postback is answered above whatever its age; a new one must be
    // recent, so a captured old postback cannot be brought back once its record is gone.
    if (stale || early) {
      answer = Refuse(400, fmt::format("ts {} lies outside the {} seconds a postback is taken for", postback.sentSeconds,
                                       stale ? rules.maxAgeSeconds : rules.maxAheadSeconds));
      return CallResult::Success({});
    }
    // The ninth value fills both received_ms and verified_ms. PostbackProofs refuses to pay a row
    // whose verified_ms is null.
    db.Execute(
        "INSERT INTO postbacks(transaction_id, kind, provider, playfab_id, reward, sent_s, signature, signed_text, "
        "received_ms, verified_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?9)",
        postback.transactionId, postback.kind, postback.provider, postback.playFabId, postback.reward,
        postback.sentSeconds, postback.signature, postback.signedText, postback.receivedMs);
    answer = {200, "1"};
    recorded = true;
    return CallResult::Success({});
  });
  // This comes before the answer is used, since a failed commit can leave a 200 in it from the
  // attempt that was rolled back.
  if (!result.Ok()) return Refuse(503, "The postback could not be recorded; send it again later");
  if (recorded)
    Engine::Log::Info(fmt::format("[Postback] {} reward {} of {} coins from {} for {} recorded", postback.kind,
                                  postback.transactionId, postback.reward, postback.provider, postback.playFabId));
  return answer;
}

// Unlike Receive, which turns a failed write into a 503, this lets a DbError from the PostgreSQL
// store's Read pass to the caller.
std::optional<Postback> PostbackReceiver::Find(const std::string& transactionId) {
  std::optional<Postback> found;
  store.Db().Read([&](SqlConnection& db) {
    auto row = db.Query(
        "SELECT kind, provider, playfab_id, reward, sent_s, signature, signed_text, received_ms, verified_ms, "
        "paid_ms FROM postbacks WHERE transaction_id = ?1",
        transactionId);
    if (!row.Step()) return;
    Postback stored;
    stored.kind = row.Text(0);
    stored.transactionId = transactionId;
    stored.playFabId = row.Text(2);
    stored.reward = row.Int(3);
    stored.provider = row.Text(1);
    stored.sentSeconds = row.Int(4);
    stored.signature = row.Text(5);
    stored.signedText = row.Text(6);
    stored.receivedMs = row.Int(7);
    // A null column has to stay an empty optional: read as a number it could come out as 0 and
    // look like a real time.
    if (!row.IsNull(8)) stored.verifiedMs = row.Int(8);
    if (!row.IsNull(9)) stored.paidMs = row.Int(9);
    found = std::move(stored);
  });
  return found;
}

}  // namespace Server
