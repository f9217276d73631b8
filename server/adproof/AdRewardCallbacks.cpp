/*
 * Records the callbacks ad networks send for watched videos and lets a coin grant use a recorded
 * video once. Receive checks the shape of the query, verifies its signature with a registered key
 * and then writes one ad_rewards row. Later a grant names the video by its reward id, and
 * SpendVideo, directly or through CheckAndSpend, finds that row and marks it as paid. The callback
 * therefore has to be recorded before the grant; until then the grant is refused as pending.
 * RegisterKey and Key share the key map under keysMutex.
 */
#include "server/adproof/AdRewardCallbacks.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/runtime/Log.h"
#include "server/PostbackReceiver.h"
#include "server/QueryFields.h"

namespace Server {
namespace {

// Portable SQL (times as Unix milliseconds). One row per verified callback; spent_source is
// set once, by the grant the video paid for.
constexpr const char* SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS ad_rewards(
  transaction_id TEXT PRIMARY KEY,
  playfab_id TEXT NOT NULL,
  reward_id TEXT NOT NULL,
  ad_network TEXT NOT NULL,
  ad_unit TEXT NOT NULL,
  reward_item TEXT NOT NULL,
  reward_amount BIGINT NOT NULL,
  signed_ms BIGINT NOT NULL,
  key_id TEXT NOT NULL,
  signature TEXT NOT NULL,
  signed_text TEXT NOT NULL,
  received_ms BIGINT NOT NULL,
  spent_source TEXT,
  spent_ms BIGINT);
CREATE UNIQUE INDEX IF NOT EXISTS ad_rewards_reward ON ad_rewards(reward_id, playfab_id);
CREATE INDEX IF NOT EXISTS ad_rewards_player ON ad_rewards(playfab_id, received_ms);
)sql";

// Accepts digits as well as letters, ASCII only, and the sets below build on it. Receive also uses
// it alone for user_id, so a PlayFabId may hold no punctuation.
bool Letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool NameChar(char c) { return Letter(c) || c == '.' || c == '_' || c == '-'; }
bool UnitChar(char c) { return NameChar(c) || c == '/'; }
bool RewardIdChar(char c) { return Letter(c) || c == '-' || c == '_'; }
bool ItemChar(char c) { return NameChar(c) || c == ' '; }
bool Digit(char c) { return c >= '0' && c <= '9'; }

AdRewardCallbacks::Answer Refuse(int status, std::string line) { return {status, std::move(line)}; }

// The message is moved into the error first and then copied from there into the details, since the
// parameter is empty of meaning after the move. A pending refusal carries a second detail with the
// reward id, which lets the receiver tell "not confirmed yet" from the other refusals without
// reading the message.
WireError VideoRefusal(std::string message, bool pending = false, const std::string& rewardId = {}) {
  WireError error{WireErrorKind::InvalidParams, std::move(message)};
  error.details[AdRewardCallbacks::REWARD_TAG] = {error.message};
  if (pending) error.details[AdRewardCallbacks::PENDING_DETAIL] = {rewardId};
  return error;
}

}  // namespace

const char* AdRewardCallbacks::Schema() { return SCHEMA; }

AdRewardCallbacks::AdRewardCallbacks(const TitleConfig& title, const AdRewardRules& rules, BackendStore& store,
                                     BackendClock clock)
    : title(title), rules(rules), store(store), clock(std::move(clock)) {
  for (const auto& [id, pem] : this->rules.publicKeys) {
    std::string error;
    RegisterKey(id, pem, error);  // checked when the title file was read
  }
}

// The PEM text is parsed before the lock is taken, and a key that cannot be parsed leaves the map
// as it was. Registering an id again replaces its key.
bool AdRewardCallbacks::RegisterKey(const std::string& keyId, const std::string& publicKeyPem, std::string& error) {
  auto key = EcKey::FromPublicPem(publicKeyPem, error);
  if (!key) return false;
  std::lock_guard lock(keysMutex);
  keys[keyId] = std::move(*key);
  return true;
}

// Returns a copy, so the caller can verify a signature without holding the lock while another
// thread registers a key.
std::optional<EcKey> AdRewardCallbacks::Key(const std::string& keyId) {
  std::lock_guard lock(keysMutex);
  auto it = keys.find(keyId);
  if (it == keys.end()) return std::nullopt;
  return it->second;
}

// Checks run from cheap to costly: length, field names, field shapes, key, signature, and the
// database last. A query that fails any of them costs no database work.
AdRewardCallbacks::Answer AdRewardCallbacks::Receive(std::string_view query) {
  if (query.size() > MAX_QUERY_BYTES) return Refuse(400, "The query is longer than a reward callback's");
  std::string error;
  auto fields = PostbackReceiver::ParseQuery(query, error);
  if (!fields) return Refuse(400, error);
  auto field = [&](const char* name) -> const std::string& { return fields->at(name); };
  static constexpr const char* NAMES[] = {"ad_network",     "ad_unit", "custom_data", "reward_amount", "reward_item",
                                          "timestamp",      "transaction_id", "user_id", "signature", "key_id"};
  // Must come before the first use of field(), because at() throws for a name that is not there.
  for (const char* name : NAMES)
    if (!fields->count(name)) return Refuse(400, fmt::format("The parameter {} is missing", name));
  // All ten names are present by now, so a size other than ten means there is some further
  // parameter.
  if (fields->size() != std::size(NAMES)) return Refuse(400, "The query has parameters a reward callback does not have");

  // Two names change on the way in: custom_data is the reward id a grant will name later, and
  // user_id is the player's PlayFabId.
  AdCallback callback;
  callback.adNetwork = field("ad_network");
  callback.adUnit = field("ad_unit");
  callback.rewardId = field("custom_data");
  callback.rewardItem = field("reward_item");
  callback.transactionId = field("transaction_id");
  callback.playFabId = field("user_id");
  callback.keyId = field("key_id");
  callback.signature = field("signature");
  if (!FieldOf(callback.adNetwork, 1, 64, NameChar))
    return Refuse(400, "ad_network must be 1 to 64 letters, digits, . _ -");
  if (!FieldOf(callback.adUnit, 1, 128, UnitChar))
    return Refuse(400, "ad_unit must be 1 to 128 letters, digits, . _ - /");
  if (!FieldOf(callback.rewardId, 8, 64, RewardIdChar))
    return Refuse(400, "custom_data must be the app's reward id: 8 to 64 letters, digits, - or _");
  if (!FieldOf(callback.rewardItem, 1, 64, ItemChar))
    return Refuse(400, "reward_item must be 1 to 64 letters, digits or blanks");
  if (!FieldOf(callback.transactionId, 1, 128, NameChar))
    return Refuse(400, "transaction_id must be 1 to 128 letters, digits, . _ -");
  if (!FieldOf(callback.playFabId, 1, 64, Letter)) return Refuse(400, "user_id must be a PlayFabId");
  if (!FieldOf(callback.keyId, 1, 32, Digit)) return Refuse(400, "key_id must be 1 to 32 digits");
  // A value that is no whole number and one out of range get the same refusal; 0 is accepted.
  auto amount = WholeNumberField(field("reward_amount"));
  if (!amount || *amount < 0 || *amount > MAX_REWARD_AMOUNT)
    return Refuse(400, fmt::format("reward_amount must be a whole number from 0 to {}", MAX_REWARD_AMOUNT));
  auto signedMs = WholeNumberField(field("timestamp"));
  if (!signedMs || *signedMs < 0) return Refuse(400, "timestamp must be Unix milliseconds");
  callback.rewardAmount = *amount;
  callback.signedMs = *signedMs;

  // What the signature covers: everything before "&signature=" as it came; the signature and
  // the key id close the query.
  const std::size_t signatureAt = query.find("&signature=");
  const std::size_t keyAt = query.rfind("&key_id=");
  // The first "&" after the signature must be the one that starts key_id, so no parameter stands
  // between the two. In "a=1&signature=s&key_id=7" signatureAt is 3 and keyAt is 15, and the
  // signed text is "a=1".
  if (signatureAt == std::string_view::npos || keyAt == std::string_view::npos || keyAt < signatureAt ||
      query.find('&', signatureAt + 1) != keyAt)
    return Refuse(400, "signature and key_id must close the query, in that order");
  // Cut from the raw query, not rebuilt from the decoded fields: a different order or escaping
  // would change the bytes and the signature would no longer match.
  callback.signedText = std::string(query.substr(0, signatureAt));
  auto key = Key(callback.keyId);
  if (!key) return Refuse(400, fmt::format("key_id {} names no key of a trusted ad network", callback.keyId));
  // A signature that cannot be decoded gets the same 403 as one that does not verify, while an
  // unknown key id above is a 400.
  auto der = Base64UrlDecode(callback.signature);
  if (!der || !key->Verify(callback.signedText, *der))
    return Refuse(403, "The signature does not verify with key " + callback.keyId);

  // Read once, so both time checks and the stored received_ms use the same instant.
  const int64_t now = clock();
  Answer answer;
  bool recorded = false;
  // Refusals inside the body return Success and leave their reason in `answer`; a failed result is
  // kept for the database itself and becomes the 500 below.
  CallResult result = store.Db().Write([&](SqlConnection& db) {
    recorded = false;
    // Taken before the look-ups, so two deliveries for one player cannot both find no row and then
    // both insert.
    db.Serialize("player " + callback.playFabId);
    auto known = db.Query("SELECT signed_text FROM ad_rewards WHERE transaction_id = ?1", callback.transactionId);
    if (known.Step()) {
      // A network retries a callback it is not sure arrived: the same one is answered as before,
      // however old it is by now.
      answer = known.Text(0) == callback.signedText
                   ? Answer{200, "1"}
                   : Refuse(409, "transaction_id " + callback.transactionId + " already names another reward");
      return CallResult::Success({});
    }
    // With a window of 3600 s, a callback signed exactly 3600000 ms ago passes, and one signed
    // 3601000 ms ago is refused as "signed 3601 s ago".
    if (callback.signedMs < now - rules.callbackWindowSeconds * 1000) {
      answer = Refuse(400, fmt::format("The callback was signed {} s ago; callbacks older than {} s are refused",
                                       (now - callback.signedMs) / 1000, rules.callbackWindowSeconds));
      return CallResult::Success({});
    }
    // The slack allows for a network clock that runs somewhat ahead of this one.
    if (callback.signedMs > now + FUTURE_SLACK_MS) {
      answer = Refuse(400, "The callback's timestamp lies in the future");
      return CallResult::Success({});
    }
    if (db.QueryInt("SELECT COUNT(*) FROM accounts WHERE playfab_id = ?1", 0, callback.playFabId) == 0) {
      answer = Refuse(400, "user_id names no player of this title");
      return CallResult::Success({});
    }
    // The transaction is new here, so a row with this reward id belongs to a different video of
    // the same player. The unique index would stop the insert anyway; asking first gives a clear
    // 409 instead of a database error. Another player may use the same reward id.
    if (db.QueryInt("SELECT COUNT(*) FROM ad_rewards WHERE reward_id = ?1 AND playfab_id = ?2", 0, callback.rewardId,
                    callback.playFabId) > 0) {
      answer = Refuse(409, "custom_data " + callback.rewardId + " already names another reward of this player");
      return CallResult::Success({});
    }
    // spent_source and spent_ms are left out and stay NULL, which SpendVideo reads as not yet
    // paid.
    db.Execute(
        "INSERT INTO ad_rewards(transaction_id, playfab_id, reward_id, ad_network, ad_unit, reward_item, "
        "reward_amount, signed_ms, key_id, signature, signed_text, received_ms) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
        callback.transactionId, callback.playFabId, callback.rewardId, callback.adNetwork, callback.adUnit,
        callback.rewardItem, callback.rewardAmount, callback.signedMs, callback.keyId, callback.signature,
        callback.signedText, now);
    answer = {200, "1"};
    recorded = true;
    return CallResult::Success({});
  });
  if (!result.Ok()) return Refuse(500, "The callback could not be recorded; send it again later");
  // A repeated callback is answered 200 with `recorded` false, so it matches neither branch and
  // logs nothing.
  if (recorded)
    Engine::Log::Info(fmt::format("[AdReward] Video {} of {} verified ({} of {} from {})", callback.transactionId,
                                  callback.playFabId, callback.rewardAmount, callback.rewardItem, callback.adNetwork));
  else if (answer.status != 200)
    Engine::Log::Info(fmt::format("[AdReward] Callback {} refused: {}", callback.transactionId, answer.body));
  return answer;
}

// An empty result means no objection. Changes in another currency or from another grant source
// pass untouched, without a look at the table.
std::optional<WireError> AdRewardCallbacks::CheckAndSpend(SqlConnection& db, const CurrencyChange& change,
                                                          int64_t nowMs, GrantProofs& proofs) {
  if (change.currency != title.policy.coinCurrency || change.grantSource != rules.shopVideoSource) return std::nullopt;
  return SpendVideo(db, change, rules.shopVideoSource, nowMs, proofs);
}

// Works on the caller's connection, so marking the video belongs to whatever transaction the
// caller has open there. `purpose` is stored as spent_source and quoted if the same video is
// offered again.
std::optional<WireError> AdRewardCallbacks::SpendVideo(SqlConnection& db, const CurrencyChange& change,
                                                       const std::string& purpose, int64_t nowMs, GrantProofs& proofs) {
  auto tag = change.proofTags.find(REWARD_TAG);
  // An empty tag counts as a missing one.
  if (tag == change.proofTags.end() || tag->second.empty())
    return VideoRefusal(fmt::format("A \"{}\" grant must name its watched video in CustomTags.{}", purpose, REWARD_TAG));
  const std::string& rewardId = tag->second;
  // Searches by reward id alone, not by player, so that a video someone else watched can be told
  // from one not confirmed yet.
  auto rows = db.Query(
      "SELECT transaction_id, playfab_id, spent_source FROM ad_rewards WHERE reward_id = ?1 ORDER BY playfab_id",
      rewardId);
  std::optional<std::string> transaction, spentFor;
  bool anotherPlayers = false;
  // The unique index on reward id and player allows at most one row of this player, so
  // `transaction` is set at most once.
  while (rows.Step()) {
    if (rows.Text(1) != change.playFabId) {
      anotherPlayers = true;
      continue;
    }
    transaction = rows.Text(0);
    if (!rows.IsNull(2)) spentFor = rows.Text(2);
  }
  // The player's own row wins over others. If players A and B both have a video "video-001", a
  // grant to A uses A's row; a third player naming it is told that another player watched it.
  if (!transaction && anotherPlayers)
    return VideoRefusal(fmt::format("The video \"{}\" was watched by another player", rewardId));
  // The one refusal marked as pending, because the callback may still arrive and the same grant
  // can then succeed.
  if (!transaction)
    return VideoRefusal(fmt::format("The ad network has not confirmed the video \"{}\" yet", rewardId), true, rewardId);
  if (spentFor)
    return VideoRefusal(fmt::format("The video \"{}\" was already paid (\"{}\")", rewardId, *spentFor));
  // Marks the row by its transaction id, since the reward id alone may also match another player's
  // row.
  db.Execute("UPDATE ad_rewards SET spent_source = ?2, spent_ms = ?3 WHERE transaction_id = ?1", *transaction, purpose,
             nowMs);
  // Added after all refusals, so a refused grant leaves no proof behind.
  proofs.Add("ad:" + *transaction);
  return std::nullopt;
}

// Gives back the stored callback, or nothing when the transaction id is unknown.
std::optional<AdCallback> AdRewardCallbacks::Find(const std::string& transactionId) {
  std::optional<AdCallback> found;
  store.Db().Read([&](SqlConnection& db) {
    auto row = db.Query(
        "SELECT ad_network, ad_unit, reward_id, reward_amount, reward_item, signed_ms, playfab_id, key_id, signature, "
        "signed_text FROM ad_rewards WHERE transaction_id = ?1",
        transactionId);
    if (!row.Step()) return;
    // Filled by position, so the column order of the query must follow the field order of
    // AdCallback. The transaction id comes from the argument and is not selected, so column 6, the
    // player, follows it.
    found = AdCallback{row.Text(0), row.Text(1), row.Text(2), row.Int(3), row.Text(4), row.Int(5),
                       transactionId, row.Text(6), row.Text(7), row.Text(8), row.Text(9)};
  });
  return found;
}

}  // namespace Server
