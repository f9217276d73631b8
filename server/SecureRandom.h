#pragma once
// Unguessable identifiers from the kernel's CSPRNG (getrandom, else /dev/urandom), and the
// one-way hash under which session tickets are stored so that a copied database holds no
// usable session.

#include <cstddef>
#include <optional>
#include <string>

namespace Server {

// `count` random bytes; nothing if the kernel gives none (the caller answers a server error).
std::optional<std::string> RandomBytes(size_t count);

// `count` random bytes as upper-case hexadecimal (2 * count characters).
std::optional<std::string> RandomHex(size_t count);

// SHA-256 of `text`, as 32 raw bytes.
std::string Sha256(const std::string& text);

std::string ToHex(const std::string& bytes);

}  // namespace Server
