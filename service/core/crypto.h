#pragma once
// The few cryptographic pieces the service needs, each written once over OpenSSL.
#include <cstddef>
#include <string>
#include <string_view>

namespace tomewright {

// Lower-case hexadecimal of some bytes.
std::string hexText(std::string_view bytes);
// `count` bytes from the secure random source; raises when there is none.
std::string randomBytes(size_t count);
// `count` random bytes as lower-case hexadecimal (2 × count characters).
std::string randomHex(size_t count);
// SHA-256 of a text as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view text);
// HMAC-SHA-256 of a message under a key, as raw bytes.
std::string hmacSha256(std::string_view key, std::string_view message);
// Standard Base64 with padding.
std::string base64(std::string_view bytes);
// Equal texts, compared in time that does not depend on where they differ.
bool sameSecret(std::string_view a, std::string_view b);

}  // namespace tomewright
