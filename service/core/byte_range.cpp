/*
 * Parses a single-range "bytes=" header into the part to send, falling back to the whole body on
 * anything it cannot read. Offsets are clamped to the body size; only starts past the end or a
 * zero-length suffix are unsatisfiable.
 */
#include "service/core/byte_range.h"

#include <charconv>

namespace tomewright {

namespace {

bool readNumber(std::string_view text, uint64_t& out) {
    if (text.empty()) return false;
    // The whole text must be digits: "12x", a sign or an overflowing value fails and leads to the
    // whole body.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

RangeChoice chooseRange(std::string_view header, uint64_t size) {
    RangeChoice whole;
    header = trimmed(header);
    constexpr std::string_view kUnit = "bytes=";
    // An empty body has no byte to point at, so any header gets the whole (empty) body.
    if (header.substr(0, kUnit.size()) != kUnit || size == 0) return whole;
    const std::string_view range = trimmed(header.substr(kUnit.size()));
    if (range.find(',') != std::string_view::npos) return whole;
    const size_t dash = range.find('-');
    if (dash == std::string_view::npos) return whole;
    const std::string_view from = trimmed(range.substr(0, dash));
    const std::string_view to = trimmed(range.substr(dash + 1));
    RangeChoice part;
    part.kind = RangeChoice::Kind::Part;
    uint64_t a = 0, b = 0;
    if (from.empty()) {  // the last b bytes
        if (!readNumber(to, b)) return whole;
        if (b == 0) return {RangeChoice::Kind::Unsatisfiable};
        // With size 1000, "bytes=-200" gives first 800, length 200; "bytes=-5000" gives the whole
        // 1000 from 0.
        part.length = b < size ? b : size;
        part.first = size - part.length;
        return part;
    }
    if (!readNumber(from, a)) return whole;
    if (to.empty())
        b = a < size ? size - 1 : a;  // "a-": to the end
    else if (!readNumber(to, b))
        return whole;
    if (b < a) return whole;  // not a valid range at all, so the header is ignored
    if (a >= size) return {RangeChoice::Kind::Unsatisfiable};
    // "bytes=200-5000" on 1000 bytes is clamped to 200-999, length 800.
    if (b >= size) b = size - 1;
    part.first = a;
    part.length = b - a + 1;
    return part;
}

}  // namespace tomewright
