/*
 * Drives the reconnect attempt as a coroutine, so frames go on while the network answers. A press
 * makes sure a probe exists, then starts the routine, which reports through the status label,
 * toasts and the log. It ends by handing over to the login or by leaving the player here to press
 * again.
 */
#include "shell/NoConnectionSceneScript.h"

#include <string>

#include "platform/device/Device.h"
#include "platform/runtime/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "shell/ProbeRoutine.h"
#include "services/Multilanguage.h"

void NoConnectionSceneScript::Start() {
  probe = MakeConnectionProbe();
  if (ReconnectButton) ReconnectButton->SetInteractable(true);
}

void NoConnectionSceneScript::OnDestroy() {
  login.Reset();
  probe.reset();
}

void NoConnectionSceneScript::SetStatus(const char* key) {
  if (statusLabel) statusLabel->SetText(Corvane::Multilanguage::GetWord(key));
}

void NoConnectionSceneScript::ReconnectButtonFunction() {
  Engine::Device::ShowToast(Corvane::Multilanguage::GetWord("toast.connecting"), Engine::ToastLength::Long);
  // A click that arrives before the first frame still finds a probe.
  if (!probe) probe = MakeConnectionProbe();
  StartCoroutine(Reconnect());
}

void NoConnectionSceneScript::ExitButton() { Engine::Device::Quit(); }

// Dereferences `probe` unchecked, so a caller must create it first.
Engine::Routine NoConnectionSceneScript::Reconnect() {
  SetStatus("offline.connecting");
  std::size_t firstBytes = 0;
  // RunProbe writes through this reference just before it finishes, so the count lives in this
  // coroutine's frame and means something only after the co_await; a time-out leaves 0.
  Engine::Routine firstProbe = RunProbe(*probe, firstBytes);
  co_await firstProbe;
  if (Engine::ConnectionProbe::IsConnected(firstBytes)) {
    Engine::Log::Info("Connected");
    SetStatus("start.signing_in");
    login.Start("NoConnectionSceneScript");
    co_return;
  }
  // The retry follows at once with its own full time-out, so a silent server can delay the offline
  // message by two time-outs.
  Engine::Log::Info("Trying Again For Getting Connection");
  std::size_t secondBytes = 0;
  Engine::Routine secondProbe = RunProbe(*probe, secondBytes);
  co_await secondProbe;
  Engine::Log::Info("bbbbbb " + std::to_string(firstBytes));
  if (Engine::ConnectionProbe::IsConnected(secondBytes)) {
    Engine::Log::Info("Connected");
    SetStatus("start.signing_in");
    login.Start("NoConnectionSceneScript");
    co_return;
  }
  Engine::Log::Info(" No connection");
  SetStatus("offline.still_offline");
  Engine::Device::ShowToast(Corvane::Multilanguage::GetWord("toast.no_connection"), Engine::ToastLength::Short);
  if (ReconnectButton) ReconnectButton->SetInteractable(true);
}
