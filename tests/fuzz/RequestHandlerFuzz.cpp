// The backend's request handling behind the HTTP layer on arbitrary input: the request path
// (call name), the session ticket header and the body. Whatever comes in, the answer is one
// JSON object in the wire format, with a status that matches it; nothing throws.
//
// Input layout: byte 0 picks the ticket (none, a live one, the fuzzed bytes), byte 1 the
// length of the call name; then the call name, then (for a fuzzed ticket) a length byte and
// the ticket, and the rest is the body.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/runtime/Log.h"
#include "server/BackendHttpServer.h"
#include "server/BackendStore.h"
#include "server/ClientApi.h"
#include "server/TitleConfig.h"

namespace {

struct Backend {
  Server::TitleConfig title;
  std::unique_ptr<Server::BackendStore> store;
  std::unique_ptr<Server::ClientApi> api;
  std::string ticket;
  std::filesystem::path dir;
};

Backend& Shared() {
  static Backend* backend = [] {
    Engine::Log::SetEchoToStderr(false);
    auto* built = new Backend;
    std::string error;
    auto title = Server::TitleConfig::Load(std::filesystem::path(RINGFALL_SOURCE_DIR) / "content/backend/title.json",
                                           error);
    if (!title) std::abort();
    built->title = std::move(*title);
    // tmpfs when there is one: every change is synced to disk.
    std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    built->dir = base / ("ringfall-fuzz-" + std::to_string(getpid()));
    std::filesystem::remove_all(built->dir);
    built->store = std::make_unique<Server::BackendStore>(built->dir, built->title);
    if (!built->store->Open(error)) std::abort();
    built->api = std::make_unique<Server::ClientApi>(built->title, *built->store);
    auto login = built->api->Handle(
        "LoginWithCustomID",
        nlohmann::json{{"TitleId", built->title.titleId}, {"CustomId", "fuzzer"}, {"CreateAccount", true}}.dump(),
        std::nullopt);
    built->ticket = nlohmann::json::parse(login.body).at("data").at("SessionTicket");
    return built;
  }();
  static const bool cleanup = [] {
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(backend->dir, ignored);
    });
    return true;
  }();
  (void)cleanup;
  return *backend;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  Backend& backend = Shared();
  size_t at = 2;
  size_t nameLength = std::min<size_t>(data[1], size - at);
  std::string target = "/Client/" + std::string(reinterpret_cast<const char*>(data + at), nameLength);
  at += nameLength;
  std::optional<std::string> ticket;
  switch (data[0] % 3) {
    case 0: break;
    case 1: ticket = backend.ticket; break;
    default: {
      size_t length = at < size ? std::min<size_t>(data[at], size - at - 1) : 0;
      if (at < size) ++at;
      ticket = std::string(reinterpret_cast<const char*>(data + at), length);
      at += length;
      // The HTTP layer refuses header values that are not clean UTF-8 before they get here.
      if (!Server::IsValidUtf8(*ticket)) return 0;
    }
  }
  std::string body(reinterpret_cast<const char*>(data + at), size - at);

  // The HTTP layer hands over only call names it decoded; the API must cope with any of them.
  auto path = Server::DecodeRequestPath(target);
  if (path && !Server::IsValidUtf8(*path)) std::abort();
  std::string call = path ? path->substr(8) : target.substr(8);
  Server::HttpAnswer answer = backend.api->Handle(call, body, ticket);
  auto json = nlohmann::json::parse(answer.body, nullptr, false);
  if (!json.is_object() || json.value("code", 0) != answer.status) std::abort();
  if (answer.status == 200 ? !json.contains("data") : !json.contains("errorCode")) std::abort();
  return 0;
}
