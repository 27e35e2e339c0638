#pragma once
#include <string_view>

namespace tomewright::host {

// Whether the link opener may hand an address to the system: only http:// and https:// (the
// scheme followed by "//"), and mailto: and tel: followed by anything. Schemes compare without
// regard to case; everything else (file:, javascript:, app:, custom handlers) is refused.
bool isOpenableLink(std::string_view address);

}  // namespace tomewright::host
