// MyPlayfabAPI's part in verified wins: the play issued when a level starts, and the proof of a
// won play sent through the durable outbox, ahead of the coins it pays for.

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "economy/MyPlayfabAPI.h"
#include "platform/backend/PlayFabClient.h"
#include "platform/device/Device.h"
#include "platform/runtime/Log.h"

namespace {

constexpr const char* START_PLAY = "startPlay";
constexpr const char* VERIFY_WIN = "verifyWin";
constexpr std::size_t PLAY_ID_BYTES = 16;

nlohmann::json PlayParameter(const std::string& playId, int levelIndex, std::uint64_t seed) {
  // The seed as text: a JSON number cannot carry every 64-bit value to every reader.
  return {{"PlayId", playId}, {"LevelIndex", levelIndex}, {"Seed", std::to_string(seed)}};
}

}  // namespace

std::string MyPlayfabAPI::BeginPlay(int levelIndex, std::uint64_t seed) {
  // The rewards of the last win were collected before this play began.
  lastWonPlay.clear();
  std::string playId = Engine::Device::RandomHex(PLAY_ID_BYTES);
  if (!client || !IsLoggedIn()) return playId;
  PlayFab::ExecuteCloudScriptRequest request;
  request.FunctionName = START_PLAY;
  request.FunctionParameter = PlayParameter(playId, levelIndex, seed);
  client->ExecuteCloudScript(
      request,
      [playId](const PlayFab::ExecuteCloudScriptResult& result) {
        if (result.Error)
          Engine::Log::Warning(fmt::format("[MyPlayfabAPI] The backend did not issue play {}: {} ({})", playId,
                                           result.Error->Error, result.Error->Message));
      },
      [playId](const PlayFab::PlayFabError& error) {
        // Proven later all the same: an unissued play is checked against the account's time.
        Engine::Log::Info(fmt::format("[MyPlayfabAPI] Play {} goes on unissued: {}", playId,
                                      error.GenerateErrorReport()));
      });
  return playId;
}

void MyPlayfabAPI::QueueWinProof(const std::string& playId, int levelIndex, std::uint64_t seed,
                                 const std::string& timeline, std::int64_t steps, int score) {
  lastWonPlay = playId;
  if (!outbox) return;
  nlohmann::json parameter = PlayParameter(playId, levelIndex, seed);
  parameter["Timeline"] = timeline;
  parameter["Steps"] = steps;
  parameter["Score"] = score;
  outbox->AddProof(parameter.dump());
  SendDueCredits();
}

void MyPlayfabAPI::SendProof(CoinCredit& proof) {
  PlayFab::ExecuteCloudScriptRequest request;
  request.FunctionName = VERIFY_WIN;
  request.FunctionParameter = nlohmann::json::parse(proof.proof, nullptr, false);
  request.CustomTags[IDEMPOTENCY_TAG] = proof.idempotencyKey;
  const std::string key = proof.idempotencyKey;
  if (request.FunctionParameter.is_discarded()) {
    Engine::Log::Error("[MyPlayfabAPI] A stored win proof is damaged and was dropped");
    Finish(key, CreditOutcome::Refused);
    return;
  }
  client->ExecuteCloudScript(
      request, [this, key](const PlayFab::ExecuteCloudScriptResult& result) { ProofAnswered(key, result); },
      [this, key](const PlayFab::PlayFabError& error) { CreditFailed(key, error); });
}

void MyPlayfabAPI::ProofAnswered(const std::string& key, const PlayFab::ExecuteCloudScriptResult& result) {
  CoinCredit* proof = outbox->Find(key);
  if (!proof) return;
  rateLimitAnswers = 0;
  const nlohmann::json& answer = result.FunctionResult;
  const bool verified = !result.Error && answer.is_object() && answer.value("Verified", false);
  if (verified) {
    Engine::Log::Info(fmt::format("[MyPlayfabAPI] Win of play {} verified", answer.value("PlayId", std::string())));
    Finish(key, CreditOutcome::Applied);
  } else {
    // Decided for good: the coins that name this play are refused in their turn, and the
    // player is told then.
    std::string reason = result.Error ? result.Error->Error + ": " + result.Error->Message
                         : answer.is_object() ? answer.value("Reason", std::string("no reason given"))
                                              : std::string("an answer without a verdict");
    Engine::Log::Warning("[MyPlayfabAPI] The backend did not verify a won level: " + reason);
    Finish(key, CreditOutcome::Refused);
  }
  SendDueCredits();
}
