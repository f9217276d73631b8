/*
 * Turns a client's report of a won level into a stored verdict, and lets a won play pay for coins
 * once. A play is one row of the plays table that moves forward through these methods: StartPlay
 * issues it, VerifyWin decides it and CheckAndSpend marks it paid; a play first seen by VerifyWin
 * simply has no issue time. VerifyWin runs the replay with no transaction open and then decides in
 * a write transaction, while CheckAndSpend works from stored rows inside its caller's transaction.
 * The proof_totals row links the two: VerifyWin adds verified play time to it, and CheckAndSpend
 * moves the start of the current challenge.
 */
#include "server/proof/WinProofs.h"

#include <chrono>

#include <fmt/format.h>

#include "platform/runtime/Log.h"
#include "server/adproof/AdRewardCallbacks.h"

namespace Server {
namespace {

// Portable SQL (times as Unix milliseconds). A play row is made when the play is issued, or
// when the win of a play never issued is verified; its outcome is set once.
constexpr const char* SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS plays(
  playfab_id TEXT NOT NULL,
  play_id TEXT NOT NULL,
  level_index INTEGER NOT NULL,
  seed TEXT NOT NULL,
  issued_ms BIGINT,
  outcome TEXT NOT NULL DEFAULT '',
  reason TEXT NOT NULL DEFAULT '',
  score INTEGER NOT NULL DEFAULT 0,
  simulated_ms BIGINT NOT NULL DEFAULT 0,
  decided_ms BIGINT NOT NULL DEFAULT 0,
  paid_source TEXT,
  PRIMARY KEY(playfab_id, play_id));
CREATE INDEX IF NOT EXISTS plays_won ON plays(playfab_id, outcome, decided_ms);
CREATE TABLE IF NOT EXISTS proof_totals(
  playfab_id TEXT PRIMARY KEY,
  verified_play_ms BIGINT NOT NULL,
  challenge_since_ms BIGINT NOT NULL);
)sql";

// The challenge count in CheckAndSpend spells this value out in its SQL, so the two must change
// together, and rows already stored hold it too.
constexpr const char* WON = "won";
// The play's issue reaches the backend a little after the play's first step (the request is
// sent once the level is built): that much of a play may seem to precede its issue.
constexpr int64_t PLAY_CLOCK_SLACK_MS = 2000;
// Written but not compared against: the readers test for WON, and another non-empty outcome is
// answered as not verified.
constexpr const char* REFUSED = "refused";

// Plain ASCII ranges keep the result independent of the locale. The length counts the dashes too:
// "abc-1234" passes with exactly 8 characters, "abc_1234" does not.
bool IsPlayId(const std::string& id) {
  if (id.size() < 8 || id.size() > 64) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) return false;
  return true;
}

// Meaningful only after ReadPlay returned no fault; on a fault some fields may already be filled.
// The level starts at -1, which ReadPlay does not accept as a level.
struct Parameters {
  std::string playId;
  int levelIndex = -1;
  std::string seed;
};

// What the client claims about a play; any fault is the script's error message.
std::optional<std::string> ReadPlay(const nlohmann::json& parameter, int levels, Parameters& out) {
  if (!parameter.is_object()) return "FunctionParameter must be an object";
  auto id = parameter.find("PlayId");
  if (id == parameter.end() || !id->is_string() || !IsPlayId(id->get<std::string>()))
    return "PlayId must be 8 to 64 letters, digits or '-'";
  out.playId = id->get<std::string>();
  auto level = parameter.find("LevelIndex");
  if (level == parameter.end() || !level->is_number_integer() || level->get<int64_t>() < 0 ||
      level->get<int64_t>() >= levels)
    return fmt::format("LevelIndex must lie in 0..{}", levels - 1);
  // Narrowing to int is harmless only after the range check above, which compares in 64 bits;
  // converted first, 4294967296 would typically become level 0.
  out.levelIndex = level->get<int>();
  auto seed = parameter.find("Seed");
  if (seed == parameter.end() || !seed->is_string() || seed->get<std::string>().empty() ||
      seed->get<std::string>().size() > 20 ||
      seed->get<std::string>().find_first_not_of("0123456789") != std::string::npos)
    return "Seed must be a whole number written as a string";
  // Kept as the text that was sent, since a seed may exceed a signed 64-bit integer. Later
  // comparisons are of text as well, so "7" and "007" count as different seeds.
  out.seed = seed->get<std::string>();
  // Twenty digits can still be too large: 18446744073709551615 fits, 18446744073709551616 throws.
  // The digits-only test has to come first, because stoull accepts leading spaces and a sign and
  // stops quietly at the first other character.
  try {
    (void)std::stoull(out.seed);
  } catch (const std::exception&) {
    return "Seed does not fit 64 bits";
  }
  return std::nullopt;
}

// The two optional fields carry state by their absence: no issuedMs means StartPlay never recorded
// the play, no paidSource means its win has not paid for anything yet.
struct PlayRow {
  int levelIndex = -1;
  std::string seed;
  std::optional<int64_t> issuedMs;
  std::string outcome;
  std::string reason;
  int64_t score = 0;
  int64_t simulatedMs = 0;
  std::optional<std::string> paidSource;
};

// Looks up by player and play id together, so one player's id never finds another player's play.
// The column numbers below follow the order of the SELECT list.
std::optional<PlayRow> FindPlay(SqlConnection& db, const std::string& playFabId, const std::string& playId) {
  auto select = db.Query(
      "SELECT level_index, seed, issued_ms, outcome, reason, score, simulated_ms, paid_source FROM plays "
      "WHERE playfab_id = ?1 AND play_id = ?2",
      playFabId, playId);
  if (!select.Step()) return std::nullopt;
  PlayRow row;
  row.levelIndex = static_cast<int>(select.Int(0));
  row.seed = select.Text(1);
  // NULL is kept apart from a time of 0; otherwise a play that was never issued would look issued
  // in 1970 and pass the issue-time check in VerifyWin.
  if (!select.IsNull(2)) row.issuedMs = select.Int(2);
  row.outcome = select.Text(3);
  row.reason = select.Text(4);
  row.score = select.Int(5);
  row.simulatedMs = select.Int(6);
  if (!select.IsNull(7)) row.paidSource = select.Text(7);
  return row;
}

// VerifyWin passes a row it has just built as well as rows from the database, and the built one
// lacks the seed, issue time and paid source. A field added to this answer must be filled there
// too, or the first answer and a repeated one will differ.
nlohmann::json VerdictJson(const std::string& playId, const PlayRow& row) {
  if (row.outcome == WON)
    return {{"Verified", true},
            {"PlayId", playId},
            {"LevelIndex", row.levelIndex},
            {"Score", row.score},
            {"DurationMs", row.simulatedMs}};
  return {{"Verified", false}, {"PlayId", playId}, {"Reason", row.reason}};
}

// The message is repeated in the details under the tag's name, which ties the refusal to the play
// tag of the grant.
WireError ProofRefusal(std::string message) {
  WireError error{WireErrorKind::InvalidParams, std::move(message)};
  error.details[WinProofs::PLAY_TAG] = {error.message};
  return error;
}

}  // namespace

const char* WinProofs::Schema() { return SCHEMA; }

// The rules are copied, but title, store and replays are kept as references and must outlive this
// object.
WinProofs::WinProofs(const TitleConfig& title, const WinProofRules& rules, BackendStore& store, ReplayPool& replays,
                     BackendClock clock)
    : title(title), rules(rules), store(store), replays(replays), clock(std::move(clock)) {}

// Any name other than START_PLAY runs VerifyWin, so callers ask HasFunction first.
WinProofs::Outcome WinProofs::Execute(const std::string& playFabId, const std::string& function,
                                      const nlohmann::json& parameter) {
  if (function == START_PLAY) return StartPlay(playFabId, parameter);
  return VerifyWin(playFabId, parameter);
}

// Safe to repeat: the same id, level and seed get the first answer again and add no second row.
// Bad arguments are answered before a transaction is opened.
WinProofs::Outcome WinProofs::StartPlay(const std::string& playFabId, const nlohmann::json& parameter) {
  Parameters play;
  if (auto fault = ReadPlay(parameter, rules.challengeLevels, play)) return {CallResult{}, "JavascriptException", *fault};
  Outcome outcome;
  outcome.result = store.Db().Write([&](SqlConnection& db) {
    db.Serialize("player " + playFabId);
    // Should the transaction body be run again, an error set by the earlier run must not survive
    // into a successful answer.
    outcome.scriptError.clear();
    int64_t now = clock();
    if (auto known = FindPlay(db, playFabId, play.playId)) {
      // The same request again (its answer was lost) is answered as before; anything else is
      // another play under a used id.
      if (known->levelIndex != play.levelIndex || known->seed != play.seed || !known->issuedMs) {
        outcome.scriptError = "JavascriptException";
        outcome.message = fmt::format("PlayId \"{}\" already names another play", play.playId);
        // The call itself succeeded and wrote nothing; the fault travels in scriptError and
        // message.
        return CallResult::Success({});
      }
      // Answers with the stored time, not the present one, so a repeated request does not move the
      // moment VerifyWin measures the play's age from.
      return CallResult::Success({{"PlayId", play.playId}, {"IssuedAt", IsoTime(*known->issuedMs)}});
    }
    db.Execute("INSERT INTO plays(playfab_id, play_id, level_index, seed, issued_ms) VALUES (?1, ?2, ?3, ?4, ?5)",
               playFabId, play.playId, play.levelIndex, play.seed, now);
    return CallResult::Success({{"PlayId", play.playId}, {"IssuedAt", IsoTime(now)}});
  });
  return outcome;
}

// Checks the arguments, replays the timeline, compares the result with the client's claims, then
// decides under a write transaction that looks at the play again. A refused win is a successful
// call answering Verified false; script errors are kept for malformed arguments and undecided
// plays may be sent again.
WinProofs::Outcome WinProofs::VerifyWin(const std::string& playFabId, const nlohmann::json& parameter) {
  Parameters play;
  if (auto fault = ReadPlay(parameter, rules.challengeLevels, play)) return {CallResult{}, "JavascriptException", *fault};
  auto timeline = parameter.find("Timeline");
  if (timeline == parameter.end() || !timeline->is_string() || timeline->get<std::string>().empty())
    return {CallResult{}, "JavascriptException", "Timeline must be the play's input timeline as text"};
  if (timeline->get<std::string>().size() > MAX_TIMELINE_BYTES)
    return {CallResult{}, "CloudScriptFunctionArgumentSizeExceeded",
            fmt::format("Timeline is longer than {} bytes", MAX_TIMELINE_BYTES)};
  // Both claims are optional and serve only as a cross-check; the score that gets stored is the
  // replay's.
  std::optional<int64_t> claimedSteps, claimedScore;
  for (auto [field, out] : {std::pair{"Steps", &claimedSteps}, std::pair{"Score", &claimedScore}}) {
    auto it = parameter.find(field);
    if (it == parameter.end()) continue;
    if (!it->is_number_integer())
      return {CallResult{}, "JavascriptException", fmt::format("{} must be a whole number", field)};
    *out = it->get<int64_t>();
  }

  // A decided play is answered as decided; an issued one must be replayed with what was issued.
  std::optional<PlayRow> known;
  store.Db().Read([&](SqlConnection& db) { known = FindPlay(db, playFabId, play.playId); });
  if (known && !known->outcome.empty()) return {CallResult::Success(VerdictJson(play.playId, *known)), {}, {}};

  std::string refusal;
  nlohmann::json verdict;
  if (known && known->levelIndex != play.levelIndex)
    refusal = fmt::format("the play was issued for level {}, not level {}", known->levelIndex + 1, play.levelIndex + 1);
  else if (known && known->seed != play.seed)
    refusal = "the play was issued with another random seed";
  if (refusal.empty()) {
    nlohmann::json job = {{"level", play.levelIndex}, {"seed", play.seed}, {"timeline", *timeline}};
    // Runs outside any transaction because it can block for a worker and then for the replay
    // itself, and other database work should not wait for that.
    ReplayPool::Outcome replay = replays.Run(job);
    // No verdict (every worker busy, a worker that cannot start, stopped, answered nonsense or
    // ran out of time on a loaded machine) says nothing about the play: it stays undecided and
    // the client asks again later, so a real win is never refused for the server's trouble.
    if (replay.busy || !replay.answer)
      return {CallResult::Failure(WireErrorKind::ServiceUnavailable,
                                  "Wins cannot be verified at the moment (" + replay.failure + "); try again later"),
              {},
              {}};
    verdict = std::move(*replay.answer);
  }
  // An answer without "won" counts as no win.
  if (refusal.empty() && !verdict.value("won", false))
    refusal = verdict.value("reason", std::string("the replay does not win"));
  const int64_t steps = verdict.value("steps", int64_t{0});
  const int64_t score = verdict.value("score", int64_t{0});
  const int64_t simulatedMs = verdict.value("simulatedMs", int64_t{0});
  if (refusal.empty() && claimedSteps && *claimedSteps != steps)
    refusal = fmt::format("the replay wins at step {}, the client reported step {}", steps, *claimedSteps);
  if (refusal.empty() && claimedScore && *claimedScore != score)
    refusal = fmt::format("the replay ends with score {}, the client reported {}", score, *claimedScore);

  Outcome outcome;
  outcome.result = store.Db().Write([&](SqlConnection& db) {
    db.Serialize("player " + playFabId);
    const int64_t now = clock();
    // Decided meanwhile by a concurrent call: that decision stands.
    if (auto current = FindPlay(db, playFabId, play.playId); current && !current->outcome.empty())
      return CallResult::Success(VerdictJson(play.playId, *current));
    // Works on a copy, so each run of this body starts from the replay's own result.
    std::string reason = refusal;
    const int64_t playedMs = db.QueryInt("SELECT verified_play_ms FROM proof_totals WHERE playfab_id = ?1", 0, playFabId);
    if (reason.empty()) {
      // A player without an account row gets an age of 0, so any win of positive length fails the
      // total check below.
      const int64_t createdMs = db.QueryInt("SELECT created_ms FROM accounts WHERE playfab_id = ?1", now, playFabId);
      // With the slack, a 60.0 s play issued 58.5 s ago passes (60.5 s allowed) and one issued
      // 57.0 s ago is refused (59.0 s). The total check has no slack: 580 s already verified plus
      // 30 s is refused for an account 600 s old.
      if (known && known->issuedMs && now - *known->issuedMs + PLAY_CLOCK_SLACK_MS < simulatedMs)
        reason = fmt::format("the play lasts {:.2f} s but was issued only {:.2f} s ago", simulatedMs / 1000.0,
                             static_cast<double>(now - *known->issuedMs) / 1000.0);
      else if (playedMs + simulatedMs > now - createdMs)
        reason = fmt::format("the player's verified plays would last {:.2f} s, longer than the {:.2f} s the account "
                             "exists",
                             static_cast<double>(playedMs + simulatedMs) / 1000.0,
                             static_cast<double>(now - createdMs) / 1000.0);
    }
    PlayRow row;
    row.levelIndex = play.levelIndex;
    row.outcome = reason.empty() ? WON : REFUSED;
    row.reason = reason;
    row.score = reason.empty() ? score : 0;
    row.simulatedMs = reason.empty() ? simulatedMs : 0;
    if (known) {
      db.Execute("UPDATE plays SET outcome = ?3, reason = ?4, score = ?5, simulated_ms = ?6, decided_ms = ?7 "
                 "WHERE playfab_id = ?1 AND play_id = ?2",
                 playFabId, play.playId, row.outcome, row.reason, row.score, row.simulatedMs, now);
    } else {
      // Leaves issued_ms NULL, which makes a later StartPlay under this id fail as already used.
      db.Execute("INSERT INTO plays(playfab_id, play_id, level_index, seed, outcome, reason, score, simulated_ms, "
                 "decided_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                 playFabId, play.playId, play.levelIndex, play.seed, row.outcome, row.reason, row.score,
                 row.simulatedMs, now);
    }
    // Only wins add to the total, in the same transaction as the verdict. An existing row keeps
    // its challenge_since_ms; a new one starts at 0, so all wins so far count towards the first
    // big reward.
    if (reason.empty())
      db.Execute("INSERT INTO proof_totals(playfab_id, verified_play_ms, challenge_since_ms) VALUES (?1, ?2, 0) "
                 "ON CONFLICT(playfab_id) DO UPDATE SET verified_play_ms = proof_totals.verified_play_ms + "
                 "excluded.verified_play_ms",
                 playFabId, simulatedMs);
    else
      Engine::Log::Info(fmt::format("[WinProofs] Play {} of {} refused: {}", play.playId, playFabId, reason));
    return CallResult::Success(VerdictJson(play.playId, row));
  });
  return outcome;
}

// Nothing returned means either that the grant is not paid by a win or that its win is now spent;
// a refusal is returned before the play is marked paid.
std::optional<WireError> WinProofs::CheckAndSpend(SqlConnection& db, const CurrencyChange& change, int64_t nowMs,
                                                  GrantProofs& proofs) {
  if (change.currency != title.policy.coinCurrency || !change.grantSource) return std::nullopt;
  const std::string& source = *change.grantSource;
  const bool level = source == rules.levelSource, wheel = source == rules.wheelSource,
             big = source == rules.bigRewardSource;
  if (!level && !wheel && !big) return std::nullopt;
  auto tag = change.proofTags.find(PLAY_TAG);
  if (tag == change.proofTags.end() || tag->second.empty())
    return ProofRefusal(fmt::format("A \"{}\" grant must name its verified win in CustomTags.{}", source, PLAY_TAG));
  const std::string& playId = tag->second;
  std::optional<PlayRow> play = FindPlay(db, change.playFabId, playId);
  if (!play || play->outcome != WON)
    return ProofRefusal(fmt::format("Play \"{}\" is not a verified win{}", playId,
                                    play && !play->reason.empty() ? " (" + play->reason + ")" : ""));
  // One column holds the source, so a win pays for a single grant, whichever of the three sources
  // claims it first.
  if (play->paidSource)
    return ProofRefusal(fmt::format("The win of play \"{}\" was already paid (\"{}\")", playId, *play->paidSource));

  const int64_t amount = change.amount;
  bool multiplied = false;  // more than the win pays without a video
  if (level) {
    // The win of level 5 (index 4) offers at most 2 x 5 + 19 = 29 coins; with a multiplier of 3
    // the limit is 87, and 30 to 87 count as multiplied.
    const int64_t most = int64_t{WinProofRules::LevelCoinsMax(play->levelIndex)} * rules.videoMultiplier;
    if (amount < WinProofRules::LevelCoinsMin() || amount > most)
      return ProofRefusal(fmt::format("Level {} pays {} to {} coins, not {}", play->levelIndex + 1,
                                      WinProofRules::LevelCoinsMin(), most, amount));
    multiplied = amount > WinProofRules::LevelCoinsMax(play->levelIndex);
  } else if (wheel) {
    const int64_t most = int64_t{rules.wheelMaxPrize} * rules.videoMultiplier;
    if (amount > most) return ProofRefusal(fmt::format("A wheel prize is at most {} coins, not {}", most, amount));
    multiplied = amount > rules.wheelMaxPrize;
  } else {
    if (play->levelIndex != rules.challengeLevels - 1)
      return ProofRefusal(fmt::format("The big reward follows a win of level {}, not level {}", rules.challengeLevels,
                                      play->levelIndex + 1));
    if (amount < rules.bigRewardMin || amount > rules.bigRewardMax)
      return ProofRefusal(fmt::format("The big reward is {} to {} coins, not {}", rules.bigRewardMin,
                                      rules.bigRewardMax, amount));
    const int64_t since =
        db.QueryInt("SELECT challenge_since_ms FROM proof_totals WHERE playfab_id = ?1", 0, change.playFabId);
    // Distinct levels are counted, so winning one level twice does not stand in for another. Wins
    // already paid as level coins or wheel prizes count too.
    const int64_t levels = db.QueryInt(
        "SELECT COUNT(DISTINCT level_index) FROM plays WHERE playfab_id = ?1 AND outcome = 'won' AND "
        "decided_ms >= ?2 AND level_index < ?3",
        0, change.playFabId, since, rules.challengeLevels);
    if (levels < rules.challengeLevels)
      return ProofRefusal(fmt::format("The big reward needs verified wins of all {} levels of a challenge; {} are "
                                      "verified since the last big reward",
                                      rules.challengeLevels, levels));
    // The count above takes decided_ms >= since, so the extra millisecond keeps wins decided at
    // nowMs itself out of the next challenge. The row exists, because VerifyWin writes it together
    // with a win. This branch leaves multiplied false, so no video refusal can follow the update.
    db.Execute("UPDATE proof_totals SET challenge_since_ms = ?2 WHERE playfab_id = ?1", change.playFabId, nowMs + 1);
  }
  // The video is the last check: it writes nothing when it refuses, and is spent with the win.
  if (multiplied && videoProofs)
    if (auto refusal = videoProofs->SpendVideo(db, change, source, nowMs, proofs)) return refusal;
  db.Execute("UPDATE plays SET paid_source = ?3 WHERE playfab_id = ?1 AND play_id = ?2", change.playFabId, playId,
             source);
  proofs.Add("play:" + playId);
  return std::nullopt;
}

}  // namespace Server
