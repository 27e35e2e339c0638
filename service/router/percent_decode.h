#pragma once
#include <string>
#include <string_view>

namespace tomewright {

// Decodes %XX escapes (UTF-8); a malformed escape is an error, not a silent guess.
std::string percentDecode(std::string_view text);

}  // namespace tomewright
