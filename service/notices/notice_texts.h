#pragma once
// Dates as the notices write them (English, United States conventions).
#include <string>
#include <string_view>

namespace tomewright {

// "2026-11-05 ..." → "Nov 5"; a text that holds no date comes back unchanged.
std::string monthDayText(std::string_view stored);
// "2026-11-05 ..." → "Thursday, Nov 5"; a text that holds no date comes back unchanged.
std::string weekdayMonthDayText(std::string_view stored);
// A title set between curly quotation marks: “title”.
std::string curlyQuoted(std::string_view title);

}  // namespace tomewright
