#include "host/src/link_policy.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace tomewright::host {

bool isOpenableLink(std::string_view address) {
    // Control characters can make the system's handler see a different address than the one
    // checked here.
    if (std::any_of(address.begin(), address.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
        return false;
    const auto colon = address.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    std::string scheme(address.substr(0, colon));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::string_view rest = address.substr(colon + 1);
    if (scheme == "http" || scheme == "https") return rest.substr(0, 2) == "//";
    if (scheme == "mailto" || scheme == "tel") return true;
    return false;
}

}  // namespace tomewright::host
