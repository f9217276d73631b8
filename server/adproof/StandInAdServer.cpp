/*
 * Plays the ad network for the backend: it signs reward callbacks with its own P-256 key and sends
 * them over HTTP. Open must come first, since it loads or makes the key and starts the retry
 * thread. Report checks the app's query, signs a callback and delivers it at once; when no final
 * answer comes, the callback goes into a queue that RetryLoop works off with growing pauses. The
 * mutex guards the target address, the queue and the stop flag, and is released during network
 * traffic. Stop drops what is still queued and joins the thread.
 */
#include "server/adproof/StandInAdServer.h"

#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "platform/runtime/Log.h"
#include "server/PostbackReceiver.h"
#include "server/SecureRandom.h"
#include "server/adproof/AdRewardCallbacks.h"

namespace Server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;

// Report delivers on its caller's thread, so this is also about the longest that caller waits for
// the backend.
constexpr std::chrono::milliseconds FIRST_DELIVERY_TIMEOUT{5000};
constexpr std::chrono::milliseconds RETRY_DELIVERY_TIMEOUT{5000};

std::string Escape(std::string_view text) {
  std::string out;
  // Unsigned, because std::isalnum is undefined for negative values and the hex form needs 0 to
  // 255. "a/b" becomes "a%2Fb".
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~')
      out += static_cast<char>(c);
    else
      out += fmt::format("%{:02X}", c);
  }
  return out;
}

bool IdText(std::string_view text, std::size_t minLength, std::size_t maxLength) {
  return text.size() >= minLength && text.size() <= maxLength && std::all_of(text.begin(), text.end(), [](char c) {
           return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
         });
}

bool WriteOwnerOnly(const std::filesystem::path& file, const std::string& text, std::string& error) {
  // O_EXCL: never replace a key that appeared meanwhile; 0600 from the start, not chmod later.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = fmt::format("cannot create {}: {}", file.string(), std::strerror(errno));
    return false;
  }
  // A short write counts as a failure. The fsync puts the key on disk before Open starts using it.
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  ::close(fd);
  // Removes the partial file, as the next Open would otherwise find it and fail to read a key from
  // it.
  if (!ok) {
    error = "cannot write " + file.string();
    std::filesystem::remove(file);
  }
  return ok;
}

}  // namespace

StandInAdServer::StandInAdServer(BackendClock clock) : clock(std::move(clock)) {}

StandInAdServer::~StandInAdServer() { Stop(); }

bool StandInAdServer::Open(const std::filesystem::path& keyFile, std::string& error) {
  // Without a file the key lives only in memory, so its key id differs after each Open and its
  // public key has to be registered anew.
  if (keyFile.empty()) {
    auto made = EcKey::Generate();
    if (!made) {
      error = "the stand-in ad network cannot make a key";
      return false;
    }
    key = std::move(*made);
  } else if (std::filesystem::exists(keyFile)) {
    struct stat info {};
    // Any permission bit for group or others counts: 0640 & 077 is 040, while 0600 gives 0.
    if (::stat(keyFile.c_str(), &info) == 0 && (info.st_mode & 077) != 0) {
      // A private key others can read is no secret: say so, and close it to them.
      Engine::Log::Warning("[StandInAds] " + keyFile.string() + " was readable by others; it is now its owner's only");
      ::chmod(keyFile.c_str(), 0600);
    }
    std::ifstream in(keyFile);
    std::stringstream text;
    text << in.rdbuf();
    std::string why;
    auto read = EcKey::FromPrivatePem(text.str(), why);
    if (!read) {
      error = fmt::format("the stand-in ad network's key file {} is {}", keyFile.string(), why);
      return false;
    }
    key = std::move(*read);
  } else {
    auto made = EcKey::Generate();
    if (!made) {
      error = "the stand-in ad network cannot make a key";
      return false;
    }
    // A failure here is not lost: creating the file in a missing directory fails next and sets the
    // error.
    std::error_code ignored;
    std::filesystem::create_directories(keyFile.parent_path(), ignored);
    // The key is adopted only once it is stored, so callbacks are not signed with a key that a
    // restart would lose.
    if (!WriteOwnerOnly(keyFile, made->PrivatePem(), error)) return false;
    key = std::move(*made);
    Engine::Log::Info("[StandInAds] Made the stand-in ad network's signing key " + key.KeyId());
  }
  std::lock_guard lock(mutex);
  stopping = false;
  // A second Open keeps the running thread. After Stop has joined it, Open starts a new one, which
  // is why stopping is reset first.
  if (!retryThread.joinable()) retryThread = std::thread([this] { RetryLoop(); });
  return true;
}

void StandInAdServer::SetCallbackTarget(std::string callbackHost, int callbackPort) {
  std::lock_guard lock(mutex);
  host = std::move(callbackHost);
  port = callbackPort;
}

void StandInAdServer::Stop() {
  {
    std::lock_guard lock(mutex);
    stopping = true;
    // Undelivered callbacks are given up. One that RetryLoop has already taken out is dropped when
    // its pause is cut short.
    retries.clear();
  }
  wake.notify_all();
  // Joined without the lock, since RetryLoop needs the mutex to see stopping. A delivery in
  // progress is finished first, so this can take up to RETRY_DELIVERY_TIMEOUT.
  if (retryThread.joinable()) retryThread.join();
}

std::string StandInAdServer::SignedCallbackQuery(const std::string& playFabId, const std::string& rewardId,
                                                 const std::string& adUnit, const std::string& transactionId,
                                                 int64_t signedMs) const {
  // The signature covers this exact text, escapes included, so it must be final before signing.
  // NETWORK_NAME and REWARD_ITEM go in unescaped and must need no escaping.
  std::string content = fmt::format(
      "ad_network={}&ad_unit={}&custom_data={}&reward_amount={}&reward_item={}&timestamp={}&transaction_id={}&user_id={}",
      NETWORK_NAME, Escape(adUnit), Escape(rewardId), REWARD_AMOUNT, REWARD_ITEM, signedMs, Escape(transactionId),
      Escape(playFabId));
  return content + "&signature=" + Base64UrlEncode(key.Sign(content)) + "&key_id=" + key.KeyId();
}

StandInAdServer::Answer StandInAdServer::Report(std::string_view query) {
  std::string error;
  auto fields = PostbackReceiver::ParseQuery(query, error);
  if (!fields) return {400, error};
  auto value = [&](const char* name) {
    auto it = fields->find(name);
    return it == fields->end() ? std::string() : it->second;
  };
  const std::string playFabId = value("user_id"), rewardId = value("custom_data");
  std::string adUnit = value("ad_unit");
  if (adUnit.empty()) adUnit = "Default";
  if (!IdText(playFabId, 1, 64)) return {400, "user_id must be the player's PlayFabId"};
  if (!IdText(rewardId, 8, 64)) return {400, "custom_data must be the app's reward id: 8 to 64 letters, digits, - or _"};
  if (!IdText(adUnit, 1, 64)) return {400, "ad_unit must be 1 to 64 letters, digits, - or _"};
  auto transaction = RandomHex(16);
  if (!transaction) return {500, "no random source for a transaction id"};
  // The transaction id and time are fixed here, and retries resend this same text. The backend can
  // thus recognise a repeat, but the callback also ages while it waits in the queue.
  const std::string callback = SignedCallbackQuery(playFabId, rewardId, adUnit, *transaction, clock());

  auto [status, text] = Deliver(callback, FIRST_DELIVERY_TIMEOUT);
  if (status == 200) return {200, *transaction};
  // A 4xx is a final refusal, since the same text would be refused again, so it is reported and
  // not queued. Status 0 and the remaining codes, such as 503, lead to a retry.
  if (status >= 400 && status < 500) {
    Engine::Log::Warning(fmt::format("[StandInAds] The backend refused reward {}: {}", *transaction, text));
    return {502, text};
  }
  {
    std::lock_guard lock(mutex);
    // The count starts at 1 because the delivery above was the first attempt.
    retries.push_back({callback, 1});
  }
  wake.notify_all();
  return {202, *transaction};
}

// Returns the HTTP status and body, or status 0 with a reason when no complete answer arrived.
std::pair<int, std::string> StandInAdServer::Deliver(const std::string& query, std::chrono::milliseconds timeout) const {
  std::string targetHost;
  int targetPort = 0;
  {
    // Copies the address so the mutex is free during the exchange. A retry therefore uses the
    // address set most recently.
    std::lock_guard lock(mutex);
    targetHost = host;
    targetPort = port;
  }
  if (targetHost.empty() || targetPort <= 0) return {0, "no callback address"};
  asio::io_context io;
  beast::tcp_stream stream(io);
  http::request<http::empty_body> request{http::verb::get, std::string(AdRewardCallbacks::PATH) + "?" + query, 11};
  request.set(http::field::host, fmt::format("{}:{}", targetHost, targetPort));
  request.set(http::field::user_agent, "ringfall-stand-in-ads");
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  boost::system::error_code failure;
  // Takes a numeric IP address only; nothing is resolved, so "localhost" ends as a bad address.
  asio::ip::tcp::endpoint endpoint(asio::ip::make_address(targetHost, failure), static_cast<unsigned short>(targetPort));
  if (failure) return {0, "bad callback address"};
  // Set once, so connecting, writing and reading share this one time limit. Beast applies it to
  // asynchronous calls only, hence the chain of handlers.
  stream.expires_after(timeout);
  stream.async_connect(endpoint, [&](boost::system::error_code connected) {
    if (connected) {
      failure = connected;
      return;
    }
    http::async_write(stream, request, [&](boost::system::error_code written, std::size_t) {
      if (written) {
        failure = written;
        return;
      }
      http::async_read(stream, buffer, response, [&](boost::system::error_code read, std::size_t) { failure = read; });
    });
  });
  // Blocks until the last handler has run, so the handlers can refer to the locals above.
  io.run();
  if (failure) return {0, failure.message()};
  return {static_cast<int>(response.result_int()), response.body()};
}

void StandInAdServer::RetryLoop() {
  std::unique_lock lock(mutex);
  while (!stopping) {
    if (retries.empty()) {
      // May wake without cause; the loop then checks stopping and the queue again.
      wake.wait(lock);
      continue;
    }
    Delivery delivery = retries.front();
    retries.pop_front();
    // Waits 1, 2, 4, ... seconds of wall time between attempts, as networks back off.
    const auto pause = std::chrono::seconds(1 << std::min(delivery.attempts - 1, 4));
    // A newly queued callback also wakes this wait, but the predicate keeps the pause going until
    // Stop. Attempts 1, 3 and 5 give 1, 4 and 16 seconds, and 16 is the ceiling.
    if (wake.wait_for(lock, pause, [this] { return stopping; })) break;
    // Deliver locks the same mutex, so holding it here would deadlock; it would also block Report
    // and Stop.
    lock.unlock();
    auto [status, text] = Deliver(delivery.query, RETRY_DELIVERY_TIMEOUT);
    lock.lock();
    if (status == 200 || (status >= 400 && status < 500)) {
      if (status != 200) Engine::Log::Warning("[StandInAds] The backend refused a reward callback: " + text);
      continue;
    }
    // A failed callback goes to the back, so others get their turn. The total number of sends,
    // Report's included, ends at DELIVERY_ATTEMPTS.
    if (++delivery.attempts < DELIVERY_ATTEMPTS)
      retries.push_back(delivery);
    else
      Engine::Log::Warning("[StandInAds] A reward callback could not be delivered: " + text);
  }
}

}  // namespace Server
