/*
 * Wraps OpenSSL P-256 keys for signing and checking callback text, and converts signatures to and
 * from URL-safe base64. Keys come in by generation or from PEM, and both PEM readers pass through
 * the same curve check. Sign and Verify work on raw DER bytes, so a caller encodes after signing
 * and decodes before verifying. Failures come back as nothing, an empty string or false.
 */
#include "server/adproof/AdSignature.h"

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdint>

#include "server/SecureRandom.h"

namespace Server {
namespace {

// Copies of an EcKey share one OpenSSL key, which the last copy frees. A null key is fine: the
// pointer tests false and EVP_PKEY_free ignores null.
std::shared_ptr<EVP_PKEY> Own(EVP_PKEY* key) { return {key, EVP_PKEY_free}; }

bool IsP256(EVP_PKEY* key) {
  if (!key || EVP_PKEY_base_id(key) != EVP_PKEY_EC) return false;
  char curve[64] = {};
  size_t length = 0;
  if (EVP_PKEY_get_utf8_string_param(key, "group", curve, sizeof curve, &length) != 1) return false;
  // OpenSSL knows this one curve under both names, so either is accepted.
  return std::string_view(curve, length) == "prime256v1" || std::string_view(curve, length) == "P-256";
}

std::string ReadBio(BIO* bio) {
  char* data = nullptr;
  // The memory belongs to the BIO, so the bytes are copied out before the caller's BIO is freed.
  long length = BIO_get_mem_data(bio, &data);
  return length > 0 ? std::string(data, static_cast<size_t>(length)) : std::string();
}

template <typename Reader>
std::shared_ptr<EVP_PKEY> ReadPem(std::string_view pem, Reader reader) {
  // The BIO reads straight from pem without copying it, so pem must stay alive until the reader
  // returns.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  if (!bio) return nullptr;
  return Own(reader(bio.get(), nullptr, nullptr, nullptr));
}

}  // namespace

std::optional<EcKey> EcKey::Generate() {
  EVP_PKEY* made = EVP_EC_gen("P-256");
  if (!made) return std::nullopt;
  EcKey key;
  key.key = Own(made);
  key.hasPrivate = true;
  return key;
}

std::optional<EcKey> EcKey::FromPrivatePem(std::string_view pem, std::string& error) {
  auto read = ReadPem(pem, PEM_read_bio_PrivateKey);
  if (!read || !IsP256(read.get())) {
    error = "not a PEM private key of the curve P-256";
    return std::nullopt;
  }
  EcKey key;
  key.key = std::move(read);
  key.hasPrivate = true;
  return key;
}

std::optional<EcKey> EcKey::FromPublicPem(std::string_view pem, std::string& error) {
  auto read = ReadPem(pem, PEM_read_bio_PUBKEY);
  if (!read || !IsP256(read.get())) {
    error = "not a PEM public key of the curve P-256";
    return std::nullopt;
  }
  EcKey key;
  // hasPrivate stays false, which makes Sign and PrivatePem return an empty string for this key.
  key.key = std::move(read);
  return key;
}

std::string EcKey::PrivatePem() const {
  if (!key || !hasPrivate) return {};
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) return {};
  return ReadBio(bio.get());
}

std::string EcKey::PublicPem() const {
  if (!key) return {};
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  if (!bio || PEM_write_bio_PUBKEY(bio.get(), key.get()) != 1) return {};
  return ReadBio(bio.get());
}

std::string EcKey::KeyId() const {
  if (!key) return {};
  unsigned char* der = nullptr;
  // With a null der OpenSSL allocates the buffer itself, hence the OPENSSL_free below. Only the
  // public half is encoded, so a private key and its public PEM give the same id.
  int length = i2d_PUBKEY(key.get(), &der);
  if (length <= 0) return {};
  std::string digest = Sha256(std::string(reinterpret_cast<const char*>(der), static_cast<size_t>(length)));
  OPENSSL_free(der);
  uint64_t id = 0;
  // Reads the bytes big-endian. The unsigned cast stops a byte of 0x80 or more from sign-extending
  // over the bits already gathered. Eight bytes of 0xFF end as 9223372036854775807 after the
  // shift, the largest signed 64-bit value.
  for (int i = 0; i < 8; ++i) id = (id << 8) | static_cast<unsigned char>(digest[static_cast<size_t>(i)]);
  return std::to_string(id >> 1);  // 63 bits: fits every reader's signed 64-bit integer
}

std::string EcKey::Sign(std::string_view text) const {
  if (!key || !hasPrivate) return {};
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  size_t length = 0;
  // The call with a null output only asks for the largest possible signature size.
  if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
      EVP_DigestSign(context.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(text.data()),
                     text.size()) != 1)
    return {};
  std::string signature(length, '\0');
  if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                     reinterpret_cast<const unsigned char*>(text.data()), text.size()) != 1)
    return {};
  // DER length varies with the two numbers inside, so the real length can be below the size asked
  // for, say 70 of 72 bytes. Without the trim, zero bytes would trail the signature.
  signature.resize(length);
  return signature;
}

bool EcKey::Verify(std::string_view text, std::string_view derSignature) const {
  if (!key || derSignature.empty()) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1) return false;
  // OpenSSL returns 0 for a mismatch and may return a negative value for an error such as broken
  // DER, so only 1 counts as verified.
  return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(derSignature.data()),
                          derSignature.size(), reinterpret_cast<const unsigned char*>(text.data()),
                          text.size()) == 1;
}

std::string Base64UrlEncode(std::string_view bytes) {
  static const char* ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  uint32_t buffer = 0;
  int bits = 0;
  for (unsigned char byte : bytes) {
    // Old bits may shift out of the top of buffer: at most 13 low bits are still waiting to be
    // written.
    buffer = (buffer << 8) | byte;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out.push_back(ALPHABET[(buffer >> bits) & 0x3F]);
    }
  }
  // Pads the last 2 or 4 bits with zeros to a full digit. The byte 77 ("M") gives 19 = "T", then
  // the leftover bits 01 become 16 = "Q", so the result is "TQ".
  if (bits > 0) out.push_back(ALPHABET[(buffer << (6 - bits)) & 0x3F]);
  return out;
}

std::optional<std::string> Base64UrlDecode(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  std::string out;
  uint32_t buffer = 0;
  int bits = 0;
  for (char c : text) {
    int value = c >= 'A' && c <= 'Z'   ? c - 'A'
                : c >= 'a' && c <= 'z' ? c - 'a' + 26
                : c >= '0' && c <= '9' ? c - '0' + 52
                : c == '-'             ? 62
                : c == '_'             ? 63
                                       : -1;
    // Padding was stripped from the end only, so an "=" in the middle is refused here too.
    if (value < 0) return std::nullopt;
    buffer = (buffer << 6) | static_cast<uint32_t>(value);
    bits += 6;
    // "TQ" gathers 12 bits, writes the top 8 as "M" and leaves 4 padding bits that are dropped.
    // Empty text decodes to an empty string, not to nothing.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  return out;
}

}  // namespace Server
