#pragma once
// Verified level wins. The client asks for a play when a level starts ("startPlay": the play's
// id, level and random seed, recorded with the time it was issued) and sends the play's input
// timeline when it wins ("verifyWin"); both through ExecuteCloudScript. The backend replays
// the timeline in a replay worker with the level and seed it knows and records a verified win
// (level, score, simulated duration) or a refusal with its reason. A play's outcome is
// decided once: sending it again answers the recorded outcome.
//
// A win must fit in real time: its simulated duration may not exceed the wall time since its
// play was issued, and the simulated time of all a player's verified wins may not exceed the
// time since the account was made (which bounds plays never issued, such as ones started
// without a connection).
//
// The coins of a win then name it (CustomTags.Play), and CheckAndSpend, inside the grant's
// transaction, pays each verified win once: level coins (10 .. 2 x level + 19, times the
// video multiplier), or a wheel prize (up to wheelMaxPrize, times the multiplier), not both;
// the big reward names the win of the challenge's last level and needs a verified win of
// every level of the challenge since the last big reward.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "server/BackendStore.h"
#include "server/CallResult.h"
#include "server/TitleConfig.h"
#include "server/proof/ReplayPool.h"

namespace Server {

class AdRewardCallbacks;

class WinProofs : public GrantProofCheck {
 public:
  static constexpr const char* START_PLAY = "startPlay";
  static constexpr const char* VERIFY_WIN = "verifyWin";
  static constexpr const char* PLAY_TAG = "Play";
  static constexpr std::size_t MAX_TIMELINE_BYTES = 48 * 1024;
  static const char* Schema();

  WinProofs(const TitleConfig& title, const WinProofRules& rules, BackendStore& store, ReplayPool& replays,
            BackendClock clock = SystemClockMs);

  // Runs one of the functions above. data: the FunctionResult, or nothing with a script
  // error (`scriptError` set to its PlayFab name, `message` to why); a failure of the service
  // itself (no worker free) is a wire error.
  struct Outcome {
    CallResult result;
    std::string scriptError;
    std::string message;
  };
  bool HasFunction(const std::string& name) const { return name == START_PLAY || name == VERIFY_WIN; }
  Outcome Execute(const std::string& playFabId, const std::string& function, const nlohmann::json& parameter);

  // A grant it pays is proven by "play:PLAYID" (and "ad:TXID" for the video that multiplied it).
  std::optional<WireError> CheckAndSpend(SqlConnection& db, const CurrencyChange& change, int64_t nowMs,
                                         GrantProofs& proofs) override;
  // With proven videos (the title's adRewards): level coins above a won level's own range and
  // wheel prizes above the largest piece pay only with a verified, unspent rewarded video of
  // the player (CustomTags.AdReward), spent with the win. Before serving; not owned.
  void SetVideoProofs(AdRewardCallbacks* videos) { videoProofs = videos; }

 private:
  Outcome StartPlay(const std::string& playFabId, const nlohmann::json& parameter);
  Outcome VerifyWin(const std::string& playFabId, const nlohmann::json& parameter);

  const TitleConfig& title;
  WinProofRules rules;
  BackendStore& store;
  ReplayPool& replays;
  BackendClock clock;
  AdRewardCallbacks* videoProofs = nullptr;
};

}  // namespace Server
