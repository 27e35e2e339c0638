#pragma once
// Reading loosely typed request values the same way in every handler.
#include <cstdint>
#include <optional>
#include <string>

#include "service/core/json.h"

namespace tomewright {

// 1, true, "1" and "true" are set; everything else is clear.
bool flag(const Json& v);
// Absent, null, an array or an object: empty text; a text trimmed; a number or flag its text form.
std::string text(const Json& v);
// Like text, but empty gives null.
Json optionalText(const Json& v);
// A text or number that reads as a finite number, fraction dropped toward zero; else the fallback.
int64_t wholeNumber(const Json& v, int64_t fallback);
int64_t wholeNumber(const std::optional<std::string>& v, int64_t fallback);
// Stored "YYYY-MM-DD HH:MM:SS" as "YYYY-MM-DDTHH:MM:SS", or null when empty.
Json recordTimestamp(const Json& stored);
// The first 10 characters of a stored date, or null.
Json recordDate(const Json& stored);
std::string zeroPad(int64_t n, int width);

std::string trim(std::string_view s);
// Characters (not bytes) of a UTF-8 text.
size_t characterCount(std::string_view s);
// A text set between curly quotation marks: “text”.
std::string curlyQuoted(std::string_view s);
std::string upper(std::string_view s);
std::string lower(std::string_view s);
// Percent-encodes everything but unreserved characters (A-Z a-z 0-9 - . _ ~), for a path segment
// or a query value built into an address.
std::string percentEncode(std::string_view s);
// Reads a finite decimal number (sign, fraction, exponent); nullopt otherwise.
std::optional<double> parseNumber(std::string_view s);
// A number for an answer: whole values as integers (7, not 7.0), others as decimals.
Json numberValue(double v);
// A number's shortest decimal text (2.5, 7, 0.1).
std::string numberText(double v);
// Refuses (422 on `field`) a text longer than `maxCharacters`: "The call number may not be longer
// than 64 characters." (the field's name with spaces for underscores).
// Anything but text passes.
void ensureFits(const std::string& field, const Json& value, size_t maxCharacters);
// A member of a JSON object, or null when absent or when the value is no object.
const Json& field(const Json& object, const char* name);

}  // namespace tomewright
