#include "server/BackendHttpServer.h"

#include <httplib.h>

#include <chrono>

#include <fmt/format.h>

#include "platform/runtime/Log.h"
#include "server/ProbePage.h"

namespace Server {
namespace {

void WriteAnswer(httplib::Response& response, const HttpAnswer& answer) {
  response.status = answer.status;
  response.set_content(answer.body, "application/json");
}

void WriteError(httplib::Response& response, int httpStatus, std::string message) {
  WireError error{WireErrorKind::InvalidParams, std::move(message)};
  error.httpStatusOverride = httpStatus;
  WriteAnswer(response, ClientApi::Answer(error));
}

}  // namespace

BackendHttpServer::BackendHttpServer(ClientApi& api) : api(api) {}

BackendHttpServer::~BackendHttpServer() { Stop(); }

void BackendHttpServer::Route() {
  http->Post(R"(/Client/([A-Za-z0-9_]+))", [this](const httplib::Request& request, httplib::Response& response) {
    std::optional<std::string> ticket;
    if (request.has_header("X-Authorization")) ticket = request.get_header_value("X-Authorization");
    WriteAnswer(response, api.Handle(request.matches[1].str(), request.body, ticket));
  });
  http->Get("/probe", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(ProbePageHtml(), "text/html; charset=utf-8");
  });
  http->Get("/health", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("ok", "text/plain");
  });
  // Whatever no route answered (GET of a call, unknown paths, a body over the limit, a
  // malformed request) still gets the wire format's error shape.
  http->set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request& request,
                                                                  httplib::Response& response) {
    // httplib calls this for every status of 400 and above, also for the call answers
    // that already carry their wire-format error.
    if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    int status = response.status;
    if (status == 404 && request.path.rfind("/Client/", 0) == 0 && request.method != "POST") status = 405;
    std::string message;
    switch (status) {
      case 404: message = fmt::format("Nothing is served at {}", request.path); break;
      case 405: message = "Client calls must be sent with POST"; break;
      case 413: message = fmt::format("The request body is larger than {} bytes", MAX_BODY_BYTES); break;
      default: message = fmt::format("The request could not be handled (HTTP {})", status); break;
    }
    WriteError(response, status, message);
    return httplib::Server::HandlerResponse::Handled;
  }));
  http->set_exception_handler([](const httplib::Request& request, httplib::Response& response, const std::exception_ptr&) {
    Engine::Log::Error(fmt::format("[LocalBackend] Unexpected failure while answering {}", request.path));
    WireError error{WireErrorKind::InternalServerError, "The backend could not handle the request"};
    WriteAnswer(response, ClientApi::Answer(error));
  });
}

bool BackendHttpServer::Start(const std::string& bindAddress, int port, int threads, std::string& error) {
  if (http) {
    error = "already started";
    return false;
  }
  http = std::make_unique<httplib::Server>();
  size_t poolSize = static_cast<size_t>(threads > 0 ? threads : 1);
  http->new_task_queue = [poolSize] { return new httplib::ThreadPool(poolSize); };
  http->set_payload_max_length(MAX_BODY_BYTES);
  http->set_read_timeout(10, 0);
  http->set_write_timeout(10, 0);
  http->set_keep_alive_max_count(1000);
  http->set_keep_alive_timeout(5);
  // Answers go out as headers then body; without this, Nagle and delayed ACKs hold every
  // answer on a keep-alive connection for about 40 ms.
  http->set_tcp_nodelay(true);
  Route();

  int bound = port == 0 ? http->bind_to_any_port(bindAddress) : (http->bind_to_port(bindAddress, port) ? port : -1);
  if (bound <= 0) {
    error = fmt::format("cannot listen on {}:{}", bindAddress, port);
    http.reset();
    return false;
  }
  boundPort = bound;
  listenerDone = false;
  listener = std::thread([this] {
    http->listen_after_bind();
    listenerDone = true;
  });
  // stop() only takes effect once the accept loop runs, so wait for it here.
  while (!http->is_running() && !listenerDone) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (listenerDone) {
    listener.join();
    http.reset();
    boundPort = 0;
    error = fmt::format("the server on {}:{} stopped at once", bindAddress, bound);
    return false;
  }
  return true;
}

void BackendHttpServer::Stop() {
  if (!http) return;
  http->stop();
  if (listener.joinable()) listener.join();
  http.reset();
  boundPort = 0;
}

}  // namespace Server
