/*
 * Turns stored date texts such as "2026-11-05 10:00:00" into the short English forms that notices
 * use. dateOf reads the first ten characters once isValidDate accepts them, and each public
 * function falls back to the input unchanged when they do not.
 */
#include "service/notices/notice_texts.h"

#include <array>
#include <chrono>
#include <optional>

#include "service/core/dates.h"

namespace tomewright {
namespace {

const std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const std::array<const char*, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                              "Thursday", "Friday", "Saturday"};

std::optional<std::chrono::year_month_day> dateOf(std::string_view stored) {
    // Anything after the first ten characters, such as a time, is ignored.
    if (stored.size() < 10 || !isValidDate(stored.substr(0, 10))) return std::nullopt;
    auto part = [&](size_t from, size_t count) {
        int n = 0;
        // Reads the digits by hand, so part(5, 2) of "2026-11-05" is 11.
        for (char c : stored.substr(from, count)) n = n * 10 + (c - '0');
        return n;
    };
    return std::chrono::year{part(0, 4)} / std::chrono::month{static_cast<unsigned>(part(5, 2))} /
           std::chrono::day{static_cast<unsigned>(part(8, 2))};
}

std::string monthDay(std::chrono::year_month_day ymd) {
    // A month from 1 to 12 indexes kMonths, and the day has no leading zero, so "05" gives "Nov
    // 5".
    return std::string(kMonths[static_cast<unsigned>(ymd.month()) - 1]) + " " +
           std::to_string(static_cast<unsigned>(ymd.day()));
}

}  // namespace

std::string monthDayText(std::string_view stored) {
    auto ymd = dateOf(stored);
    return ymd ? monthDay(*ymd) : std::string(stored);
}

std::string weekdayMonthDayText(std::string_view stored) {
    auto ymd = dateOf(stored);
    if (!ymd) return std::string(stored);
    // c_encoding counts Sunday as 0, matching the order of kWeekdays.
    const std::chrono::weekday weekday{std::chrono::sys_days{*ymd}};
    return std::string(kWeekdays[weekday.c_encoding()]) + ", " + monthDay(*ymd);
}

std::string curlyQuoted(std::string_view title) { return "\u201C" + std::string(title) + "\u201D"; }

}  // namespace tomewright
