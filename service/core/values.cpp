/*
 * Helpers that read loosely typed JSON request values and plain texts in one consistent way, and
 * format numbers and stored dates for answers. text, wholeNumber and flag accept strings, numbers
 * and booleans alike, so a field sent as "12" or 12 reads the same. parseNumber and exactInteger
 * check what a string holds before strtod or strtoll sees it. ensureFits measures UTF-8 characters
 * with characterCount and reports an overlong text as a validation ApiError.
 */
#include "service/core/values.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "service/core/api_error.h"

namespace tomewright {

bool flag(const Json& v) {
    if (v.is_boolean()) return v.get<bool>();
    // Among numbers only exactly 1 is set; 2 or 0.5 read as clear.
    if (v.is_number()) return v.get<double>() == 1.0;
    if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        return s == "1" || s == "true";
    }
    return false;
}

// isspace gets unsigned char values because a negative char would be undefined; an all-space text
// gives an empty string.
std::string trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

size_t characterCount(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string curlyQuoted(std::string_view s) { return "\u201C" + std::string(s) + "\u201D"; }

std::string upper(std::string_view s) {
    std::string out(s);
    // Works byte by byte, so the result always has the input's length.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string numberText(double v) {
    // Whole values below 1e15 print as plain integers: 7.0 gives "7", while 1e20 falls through to
    // %g.
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
        return buf;
    }
    char buf[40];
    // Tries precisions from 1 upward until the text reads back as the same double; for 0.1,
    // precision 1 already gives "0.1", and 17 digits suffice for any finite double.
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, v);
        if (std::strtod(buf, nullptr) == v) break;
    }
    return buf;
}

Json numberValue(double v) {
    // Whole values under 9e15 become int64 so they serialise as 7 rather than 7.0; the bound keeps
    // them where doubles hold integers exactly.
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 9e15) return static_cast<int64_t>(v);
    return v;
}

std::string text(const Json& v) {
    if (v.is_null()) return "";
    if (v.is_string()) return trim(v.get_ref<const std::string&>());
    if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
    // Integers are read as int64 so they avoid a round trip through double; other numbers go
    // through numberText.
    if (v.is_number_integer()) return std::to_string(v.get<int64_t>());
    if (v.is_number()) return numberText(v.get<double>());
    // Arrays and objects are never a text field's value; echoing the client's value back would
    // serialise a structure of its choosing, so they read as empty, like an absent field.
    return "";
}

Json optionalText(const Json& v) {
    std::string t = text(v);
    // Emptiness is judged after trimming, so "  " gives null.
    if (t.empty()) return nullptr;
    return t;
}

std::string percentEncode(std::string_view s) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    for (unsigned char c : s) {
        // Every other byte, including each byte of a multibyte character, becomes %XX with
        // upper-case hex: a space gives %20.
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::optional<double> parseNumber(std::string_view s) {
    std::string t = trim(s);
    if (t.empty()) return std::nullopt;
    // Plain decimal notation only: no hex, no inf/nan, no leading "+" surprises beyond a sign.
    size_t i = 0;
    // The scan accepts forms like "-.5", "3." and "1e-3", needs at least one mantissa digit, and
    // any character left over fails the final length test.
    if (t[i] == '+' || t[i] == '-') ++i;
    bool digitsSeen = false;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, digitsSeen = true;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, digitsSeen = true;
    }
    if (!digitsSeen) return std::nullopt;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        bool expDigits = false;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, expDigits = true;
        if (!expDigits) return std::nullopt;
    }
    if (i != t.size()) return std::nullopt;
    errno = 0;
    // A well-formed text can still overflow, as "1e999" does, and that infinite result is refused.
    double v = std::strtod(t.c_str(), nullptr);
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

namespace {
// Whole decimal numbers are read exactly; anything else goes through double.
std::optional<int64_t> exactInteger(std::string_view s) {
    std::string t = trim(s);
    size_t i = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
    // At most 18 digits always fit in int64, so longer texts go to the double path in wholeNumber.
    if (i == t.size() || t.size() - i > 18) return std::nullopt;
    for (size_t k = i; k < t.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(t[k]))) return std::nullopt;
    return std::strtoll(t.c_str(), nullptr, 10);
}
}  // namespace

int64_t wholeNumber(const Json& v, int64_t fallback) {
    if (v.is_number_integer()) return v.get<int64_t>();
    if (v.is_number()) {
        double d = v.get<double>();
        // The 9e18 bound keeps the truncated value inside int64's range; larger magnitudes give
        // the fallback. 2.9 gives 2 and -2.9 gives -2.
        return std::isfinite(d) && std::fabs(d) < 9e18 ? static_cast<int64_t>(std::trunc(d)) : fallback;
    }
    if (v.is_string()) {
        // Trying the exact path first keeps an 18-digit integer text from losing digits through
        // double; "2.5" falls through to parseNumber and gives 2.
        if (auto exact = exactInteger(v.get_ref<const std::string&>())) return *exact;
        auto d = parseNumber(v.get_ref<const std::string&>());
        if (d && std::fabs(*d) < 9e18) return static_cast<int64_t>(std::trunc(*d));
    }
    return fallback;
}

int64_t wholeNumber(const std::optional<std::string>& v, int64_t fallback) {
    if (!v) return fallback;
    if (auto exact = exactInteger(*v)) return *exact;
    auto d = parseNumber(*v);
    if (d && std::fabs(*d) < 9e18) return static_cast<int64_t>(std::trunc(*d));
    return fallback;
}

Json recordTimestamp(const Json& stored) {
    if (!stored.is_string() || stored.get_ref<const std::string&>().empty()) return nullptr;
    std::string s = stored.get<std::string>();
    // Only the first space becomes 'T': "2026-11-09 10:15:00" gives "2026-11-09T10:15:00".
    if (auto pos = s.find(' '); pos != std::string::npos) s[pos] = 'T';
    return s;
}

Json recordDate(const Json& stored) {
    if (!stored.is_string() || stored.get_ref<const std::string&>().empty()) return nullptr;
    return stored.get_ref<const std::string&>().substr(0, 10);
}

std::string zeroPad(int64_t n, int width) {
    // Pads the magnitude and adds the sign afterwards, so -5 at width 3 gives "-005", the sign not
    // counting toward the width.
    std::string digits = std::to_string(n < 0 ? -n : n);
    if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
    return n < 0 ? "-" + digits : digits;
}

const Json& field(const Json& object, const char* name) {
    // A static null lets every path return a reference that stays valid after the call.
    static const Json null = nullptr;
    if (!object.is_object()) return null;
    auto it = object.find(name);
    return it == object.end() ? null : *it;
}

void ensureFits(const std::string& field, const Json& value, size_t maxCharacters) {
    if (!value.is_string() || characterCount(value.get_ref<const std::string&>()) <= maxCharacters) return;
    std::string label = field;
    // The label has spaces for underscores, so call_number reads "call number", while the error
    // stays attached to the field's own name.
    for (char& c : label)
        if (c == '_') c = ' ';
    throw ApiError::validation(
        field, "The " + label + " may not be longer than " + std::to_string(maxCharacters) + " characters.");
}

}  // namespace tomewright
