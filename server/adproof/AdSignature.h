#pragma once
// ECDSA P-256 signatures as ad networks sign their reward callbacks: SHA-256 over the callback's
// query text, the signature DER-encoded and written in URL-safe base64 without padding. The
// private half signs (only the stand-in network's own server holds one); the public half, in
// PEM, verifies. Keys are OpenSSL objects behind a small value type, so nothing leaks.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

typedef struct evp_pkey_st EVP_PKEY;

namespace Server {

class EcKey {
 public:
  EcKey() = default;
  // A fresh P-256 key pair from the system's random source; nothing when OpenSSL fails.
  static std::optional<EcKey> Generate();
  // A private key (PKCS#8 or SEC1 PEM) or a public key (SubjectPublicKeyInfo PEM) of the curve
  // P-256; nothing (with `error`) for anything else.
  static std::optional<EcKey> FromPrivatePem(std::string_view pem, std::string& error);
  static std::optional<EcKey> FromPublicPem(std::string_view pem, std::string& error);

  bool HasPrivate() const { return hasPrivate; }
  std::string PrivatePem() const;  // PKCS#8; empty for a public key
  std::string PublicPem() const;
  // A stable name for the public key: the first 8 bytes of the SHA-256 of its DER form, as
  // decimal digits (ad networks name their keys by number).
  std::string KeyId() const;

  // The DER signature of `text`; empty without a private key.
  std::string Sign(std::string_view text) const;
  bool Verify(std::string_view text, std::string_view derSignature) const;

 private:
  std::shared_ptr<EVP_PKEY> key;
  bool hasPrivate = false;
};

std::string Base64UrlEncode(std::string_view bytes);
// Accepts the URL-safe alphabet with or without '=' padding; nothing for any other character.
std::optional<std::string> Base64UrlDecode(std::string_view text);

}  // namespace Server
