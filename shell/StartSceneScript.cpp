/*
 * Drives start-up as one coroutine: a probe, a second one if the first finds no connection, then
 * either the login or the no-connection scene. The probe object must exist before the coroutine
 * starts, because the coroutine dereferences it without a check.
 */
#include "shell/StartSceneScript.h"

#include <string>

#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Text.h"
#include "shell/ProbeRoutine.h"
#include "services/Scenes.h"
#include "services/Multilanguage.h"

void StartSceneScript::Start() {
  probe = MakeConnectionProbe();
  StartCoroutine(CheckConnection());
}

void StartSceneScript::OnDestroy() {
  login.Reset();
  probe.reset();
}

void StartSceneScript::SetStatus(const char* key) {
  if (statusLabel) statusLabel->SetText(Corvane::Multilanguage::GetWord(key));
}

Engine::Routine StartSceneScript::CheckConnection() {
  SetStatus("start.checking");
  std::size_t bytes = 0;
  Engine::Routine firstProbe = RunProbe(*probe, bytes);
  co_await firstProbe;
  Engine::Log::Info(std::to_string(bytes));
  if (!Engine::ConnectionProbe::IsConnected(bytes)) {
    Engine::Log::Info("Trying Again For Getting Connection");
    SetStatus("start.retrying");
    // RunProbe overwrites `bytes`, with 0 on a time-out, so the second check never sees the first
    // probe's count.
    Engine::Routine secondProbe = RunProbe(*probe, bytes);
    co_await secondProbe;
    Engine::Log::Info(std::to_string(bytes));
    if (!Engine::ConnectionProbe::IsConnected(bytes)) {
      Engine::Log::Info(" No connection");
      SetStatus("start.no_connection");
      Engine::Runtime::Current().LoadSceneAsync(std::string(Corvane::NO_CONNECTION_SCENE));
      co_return;
    }
  }
  Engine::Log::Info("Connected");
  SetStatus("start.signing_in");
  login.Start("StartSceneScript");
}
