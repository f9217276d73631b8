#pragma once
// One connection probe as a routine step: sends the probe and resumes when it completed, or
// when its time-out has passed on the network's clock (HttpService::Now) without an answer (the request is
// then dropped and counts as 0 bytes, not connected). A frozen or silent server can therefore
// never hold the start-up forever.
//
//   std::size_t bytes = 0;
//   Engine::Routine probing = RunProbe(*probe, bytes);  // named: see ProbeRoutine.cpp
//   co_await probing;
//   if (Engine::ConnectionProbe::IsConnected(bytes)) ...

#include <cstddef>

#include "platform/net/ConnectionProbe.h"
#include "platform/runtime/Routine.h"

Engine::Routine RunProbe(Engine::ConnectionProbe& probe, std::size_t& downloadedBytes);
