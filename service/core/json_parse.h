#pragma once
// Reading JSON sent from outside the process. Values nested without bound would let one request
// exhaust the stack of any code that walks them recursively (serialising, copying, comparing), so
// every body and envelope is read through here with a fixed bound on nesting.
#include <string_view>

#include "service/core/json.h"

namespace tomewright {

// Arrays and objects may be nested this deep; the protocol itself never needs more than a few.
constexpr int kMaxJsonDepth = 64;

struct ParsedJson {
    enum class Outcome { Ok, Invalid, TooDeep };
    Outcome outcome = Outcome::Invalid;
    Json value;  // the document when ok; null otherwise

    bool ok() const { return outcome == Outcome::Ok; }
};

// Parses one JSON document. More than `maxDepth` arrays and objects inside one another gives
// TooDeep, found while reading (the parse stops there, so the cost stays linear in the input).
ParsedJson parseJson(std::string_view text, int maxDepth = kMaxJsonDepth);

}  // namespace tomewright
