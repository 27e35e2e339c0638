#include "service/reports/natural_order.h"

namespace tomewright {
namespace {

// Base letters of U+00C0..U+00FF (Latin-1 letters with accents); '\0' where the character is no
// letter (× and ÷). ß, æ, ð, þ sort as the nearest plain letter.
constexpr char kLatin1Base[] =
    "AAAAAAACEEEEIIII"
    "DNOOOOO\0OUUUUYTs"
    "aaaaaaaceeeeiiii"
    "dnooooo\0ouuuuyty";

struct Weight {
    unsigned primary;  // above 0x7f for characters outside ASCII that are no Latin-1 letter
    bool accented;
    bool capital;
};

Weight weigh(char32_t c) {
    auto letter = [](char base, bool accented) {
        const bool capital = base >= 'A' && base <= 'Z';
        const char small = capital ? static_cast<char>(base - 'A' + 'a') : base;
        return Weight{0x60u + static_cast<unsigned>(small - 'a'), accented, capital};
    };
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return letter(static_cast<char>(c), false);
    if (c >= '0' && c <= '9') return {0x50u + static_cast<unsigned>(c - '0'), false, false};
    if (c < 0x80) {
        // Spaces and punctuation, before digits, keeping their ASCII order among themselves;
        // never 0, which ends a level of the key.
        unsigned w = static_cast<unsigned>(c) + 1;
        if (c >= ':' && c <= '@')
            w = c - ':' + 0x31;
        else if (c >= '[' && c <= '`')
            w = c - '[' + 0x38;
        else if (c >= '{')
            w = c - '{' + 0x3e;
        return {w, false, false};
    }
    if (c >= 0xC0 && c <= 0xFF && kLatin1Base[c - 0xC0] != '\0') return letter(kLatin1Base[c - 0xC0], true);
    return {0x80u + static_cast<unsigned>(c), false, false};
}

// The next code point of UTF-8 text; a malformed byte stands for itself.
char32_t next(std::string_view s, size_t& i) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    const size_t extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    if (extra == 0 || i + extra >= s.size()) {
        ++i;
        return b;
    }
    char32_t c = b & (0x3Fu >> extra);
    for (size_t k = 1; k <= extra; ++k) {
        const unsigned char cont = static_cast<unsigned char>(s[i + k]);
        if ((cont & 0xC0) != 0x80) {
            ++i;
            return b;
        }
        c = (c << 6) | (cont & 0x3Fu);
    }
    i += extra + 1;
    return c;
}

// Weights as bytes that sort as the weights do: ASCII weights are single bytes below 0x7f; any
// other character is 0x7f followed by its code point in three bytes.
void appendWeight(std::string& key, unsigned w) {
    if (w < 0x7f) {
        key += static_cast<char>(w);
        return;
    }
    const unsigned c = w - 0x80;
    key += '\x7f';
    key += static_cast<char>((c >> 16) & 0xFF);
    key += static_cast<char>((c >> 8) & 0xFF);
    key += static_cast<char>(c & 0xFF);
}

}  // namespace

SortKey::SortKey(std::string_view text) {
    key_.reserve(text.size() * 4 + 3);
    std::string accents, cases;
    for (size_t i = 0; i < text.size();) {
        const Weight w = weigh(next(text, i));
        appendWeight(key_, w.primary);
        accents += w.accented ? '\2' : '\1';
        cases += w.capital ? '\2' : '\1';
    }
    key_ += '\0';
    key_ += accents;
    key_ += '\0';
    key_ += cases;
    key_ += '\0';
    key_.append(text);
}

}  // namespace tomewright
