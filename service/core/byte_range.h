#pragma once
#include <cstdint>
#include <string_view>

namespace tomewright {

// How to answer a Range header for a body of `size` bytes. Only single ranges are served; several
// ranges, other units or malformed headers get the whole body, which HTTP allows. Shared by every
// front that streams bytes and by the service's own file answers.
struct RangeChoice {
    enum class Kind { Whole, Part, Unsatisfiable };
    Kind kind = Kind::Whole;
    uint64_t first = 0;
    uint64_t length = 0;
};
RangeChoice chooseRange(std::string_view rangeHeader, uint64_t size);

}  // namespace tomewright
