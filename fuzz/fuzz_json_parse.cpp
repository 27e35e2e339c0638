// The bounded JSON parse: never crashes or recurses past its bound; what it accepts is within the
// bound, serialises, reads back the same, and reads as text without walking the structure.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "service/core/json_parse.h"
#include "service/core/values.h"

namespace {

int depthOf(const tomewright::Json& v) {
    if (!v.is_structured()) return 0;
    int deepest = 0;
    for (const auto& child : v) deepest = std::max(deepest, depthOf(child));
    return deepest + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tomewright;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    ParsedJson parsed = parseJson(input);
    if (!parsed.ok()) {
        if (!parsed.value.is_null()) std::abort();
        return 0;
    }
    if (depthOf(parsed.value) > kMaxJsonDepth) std::abort();
    const std::string dumped = parsed.value.dump(-1, ' ', false, Json::error_handler_t::replace);
    ParsedJson again = parseJson(dumped);
    if (!again.ok()) std::abort();
    if (again.value != parsed.value) std::abort();
    const std::string asText = text(parsed.value);
    if (parsed.value.is_structured() && !asText.empty()) std::abort();
    return 0;
}
