/*
 * Reads a handler's inputs from the request: the first value of a query parameter, and a path
 * parameter read as a whole number.
 */
#include "service/router/context.h"

#include <cmath>

#include "service/core/values.h"

namespace tomewright {

std::optional<std::string> Context::query(std::string_view name) const {
    for (const auto& [n, v] : request.query)
        if (n == name) return v;
    return std::nullopt;
}

int64_t Context::id(const std::string& name) const {
    auto it = params.find(name);
    if (it == params.end()) return 0;
    auto n = parseNumber(it->second);
    // Fractions and magnitudes over 9e18 give 0, which keeps the cast within int64_t: 12.5 gives
    // 0, 42 gives 42.
    if (!n || *n != std::trunc(*n) || std::fabs(*n) > 9e18) return 0;
    return static_cast<int64_t>(*n);
}

}  // namespace tomewright
