#include "server/SecureRandom.h"

#include <openssl/evp.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdio>

namespace Server {

std::optional<std::string> RandomBytes(size_t count) {
  std::string bytes(count, '\0');
  size_t filled = 0;
  while (filled < count) {
    ssize_t got = getrandom(bytes.data() + filled, count - filled, 0);
    if (got < 0) {
      // A signal interrupted the call, so it is repeated; other errors lead to the device.
      if (errno == EINTR) continue;
      break;
    }
    filled += static_cast<size_t>(got);
  }
  if (filled == count) return bytes;
  // getrandom missing (old kernel or seccomp): read the device instead.
  std::FILE* device = std::fopen("/dev/urandom", "rb");
  if (!device) return std::nullopt;
  // Fills the buffer from its start, replacing whatever getrandom had delivered.
  size_t read = std::fread(bytes.data(), 1, count, device);
  std::fclose(device);
  if (read != count) return std::nullopt;
  return bytes;
}

std::string ToHex(const std::string& bytes) {
  static const char* DIGITS = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (unsigned char byte : bytes) {
    // High half first: byte 0x3F becomes "3F".
    hex.push_back(DIGITS[byte >> 4]);
    hex.push_back(DIGITS[byte & 0x0F]);
  }
  return hex;
}

std::optional<std::string> RandomHex(size_t count) {
  auto bytes = RandomBytes(count);
  if (!bytes) return std::nullopt;
  return ToHex(*bytes);
}

std::string Sha256(const std::string& text) {
  // Fetched once: given EVP_sha256(), every digest looks the implementation up again by name,
  // under a lock that every request's ticket check on every worker thread would share.
  static EVP_MD* const fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  const EVP_MD* sha256 = fetched ? fetched : EVP_sha256();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &length, sha256, nullptr) != 1) return {};
  return std::string(reinterpret_cast<const char*>(digest), length);
}

}  // namespace Server
