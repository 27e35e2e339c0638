/*
 * Turns the %XX escapes of a path parameter into bytes, then requires the whole result to be
 * well-formed UTF-8 by its lead and continuation bits. A short or non-hex escape, or a bad byte
 * sequence, throws std::runtime_error.
 */
#include "service/router/percent_decode.h"

#include <stdexcept>

namespace tomewright {
namespace {
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool validUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        // The lead byte fixes the length: 0xxxxxxx is one byte, 110xxxxx two, 1110xxxx three and
        // 11110xxx four. Any other lead, such as a stray continuation byte, fails.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += len;
    }
    return true;
}
}  // namespace

std::string percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // A "%" needs two characters after it: "%4" at the end throws, while "%41" gives "A".
        if (i + 2 >= text.size()) throw std::runtime_error("URI malformed");
        int hi = hexValue(text[i + 1]);
        int lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0) throw std::runtime_error("URI malformed");
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    // This is checked once after decoding, so "%C3%A9" passes while "%C3" alone fails.
    if (!validUtf8(out)) throw std::runtime_error("URI malformed");
    return out;
}

}  // namespace tomewright
