#pragma once
// SHA-256 and HMAC-SHA256 (FIPS 180-4, RFC 2104), for the signatures the chat robots
// ask of a message. The same small code runs on both sides: the Windows program links
// no OpenSSL, and a signature must not depend on which side made it.

#include <array>
#include <cstdint>
#include <string_view>

namespace krv {

using Sha256Digest = std::array<std::uint8_t, 32>;

// The digest of the bytes.
Sha256Digest sha256(std::string_view bytes);

// HMAC-SHA256 of the message under the key; a key longer than a block is hashed first.
Sha256Digest hmac_sha256(std::string_view key, std::string_view message);

}  // namespace krv
