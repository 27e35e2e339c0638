#pragma once
#include <string>
#include <string_view>

namespace tomewright {

// Sign-in tokens are stored only as their SHA-256 digest (64 lower-case hexadecimal digits).
std::string tokenDigest(std::string_view token);

}  // namespace tomewright
