/*
 * Converts between the service's stored zone-less texts ("YYYY-MM-DD" and "YYYY-MM-DD HH:MM:SS")
 * and time points, does calendar arithmetic on those texts, and renders them as short English
 * phrases. Every reader goes through readDate, which checks fixed digit positions and lets
 * std::chrono reject impossible days. Dates written out come from dateText or localTimestamp with
 * zero-padded fields. Local time comes from localtime_r and mktime, so results follow the
 * process's time zone. Calendar reads the current moment only through its Clock.
 */
#include "service/core/dates.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace tomewright {
namespace {

// localtime_r fills a caller-owned tm, so concurrent calls do not share the static buffer that
// std::localtime uses.
std::tm localParts(TimePoint t) {
    std::time_t secs = std::chrono::system_clock::to_time_t(t);
    std::tm parts{};
    localtime_r(&secs, &parts);
    return parts;
}

// Every position from `from` to from+count-1 must exist and hold an ASCII digit; an index past the
// end counts as failure, so callers can test fixed offsets without a separate length check.
bool digits(std::string_view s, size_t from, size_t count) {
    for (size_t i = from; i < from + count; ++i)
        if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
    return true;
}

// Assumes digits() already approved the same range and does no checking of its own; "0812" read at
// 0 for 4 gives 812.
int number(std::string_view s, size_t from, size_t count) {
    int n = 0;
    for (size_t i = from; i < from + count; ++i) n = n * 10 + (s[i] - '0');
    return n;
}

// Only the first 10 characters are examined, so "2026-11-05 10:15:00" and "2026-11-05xyz" both
// read as 5 November 2026; "2026-02-30" passes the digit checks but ymd.ok() rejects it.
std::optional<std::chrono::year_month_day> readDate(std::string_view text) {
    if (text.size() < 10 || !digits(text, 0, 4) || text[4] != '-' || !digits(text, 5, 2) || text[7] != '-' ||
        !digits(text, 8, 2))
        return std::nullopt;
    std::chrono::year_month_day ymd{std::chrono::year{number(text, 0, 4)},
                                    std::chrono::month{static_cast<unsigned>(number(text, 5, 2))},
                                    std::chrono::day{static_cast<unsigned>(number(text, 8, 2))}};
    if (!ymd.ok()) return std::nullopt;
    return ymd;
}

std::string dateText(std::chrono::year_month_day ymd) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()));
    return buf;
}

}  // namespace

std::string localTimestamp(TimePoint t) {
    std::tm p = localParts(t);
    char buf[64];  // room for any int fields, so the compiler can see nothing is cut
    // tm counts years from 1900 and months from 0, hence the +1900 and +1.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.tm_year + 1900, p.tm_mon + 1, p.tm_mday,
                  p.tm_hour, p.tm_min, p.tm_sec);
    return buf;
}

// The first 10 characters of the timestamp are exactly its YYYY-MM-DD part.
std::string localDate(TimePoint t) { return localTimestamp(t).substr(0, 10); }

std::optional<TimePoint> parseLocalTimestamp(std::string_view text) {
    auto ymd = readDate(text);
    if (!ymd) return std::nullopt;
    int hour = 0, minute = 0, second = 0;
    // A text longer than the date must be exactly 19 characters with a space or 'T' separator; a
    // date alone keeps midnight.
    if (text.size() > 10) {
        if (text.size() != 19 || (text[10] != ' ' && text[10] != 'T') || !digits(text, 11, 2) || text[13] != ':' ||
            !digits(text, 14, 2) || text[16] != ':' || !digits(text, 17, 2))
            return std::nullopt;
        hour = number(text, 11, 2);
        minute = number(text, 14, 2);
        second = number(text, 17, 2);
        // Seconds above 59 are refused, so "23:59:60" reads as malformed.
        if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    }
    std::tm parts{};
    parts.tm_year = static_cast<int>(ymd->year()) - 1900;
    parts.tm_mon = static_cast<int>(static_cast<unsigned>(ymd->month())) - 1;
    parts.tm_mday = static_cast<int>(static_cast<unsigned>(ymd->day()));
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // -1 lets mktime decide from the zone rules whether daylight saving applies at that wall-clock
    // time.
    parts.tm_isdst = -1;
    std::time_t secs = std::mktime(&parts);
    // mktime reports a time it cannot represent with -1, which becomes nullopt.
    if (secs == static_cast<std::time_t>(-1)) return std::nullopt;
    return std::chrono::system_clock::from_time_t(secs);
}

// The length test makes this stricter than readDate: "2026-11-05 10:00" reads as a date elsewhere
// but is not a valid date here.
bool isValidDate(std::string_view date) { return date.size() == 10 && readDate(date).has_value(); }

std::optional<long> daysBetweenDates(std::string_view from, std::string_view to) {
    auto a = readDate(from), b = readDate(to);
    if (!a || !b) return std::nullopt;
    // sys_days turns each date into a day count, so the difference is in whole days and negative
    // when `to` precedes `from`: 2026-11-05 to 2026-11-01 gives -4.
    return static_cast<long>((std::chrono::sys_days{*b} - std::chrono::sys_days{*a}).count());
}

std::string addDaysToDate(std::string_view date, long days) {
    auto ymd = readDate(date);
    // An unreadable date comes back as its first 10 characters rather than as an error.
    if (!ymd) return std::string(date.substr(0, 10));
    return dateText(std::chrono::year_month_day{std::chrono::sys_days{*ymd} + std::chrono::days{days}});
}

std::string addMonthsToDate(std::string_view date, int months) {
    auto ymd = readDate(date);
    if (!ymd) return std::string(date.substr(0, 10));
    // Adding months to day 1 always lands on a valid day; the original day is added back
    // afterwards as a day count. For 2026-01-31 plus one month: 2026-02-01 plus 30 days gives
    // 2026-03-03.
    auto moved = ymd->year() / ymd->month() / std::chrono::day{1} + std::chrono::months{months};
    // A day past the end of the shorter month spills into the next one, as calendars usually do.
    auto spill = std::chrono::sys_days{moved} + std::chrono::days{static_cast<unsigned>(ymd->day()) - 1};
    return dateText(std::chrono::year_month_day{spill});
}

long Calendar::daysUntil(std::string_view stored) const {
    // Only the stored text's first 10 characters are compared; a text holding no valid date gives
    // 0, the same as a date that is today.
    return daysBetweenDates(today(), stored.substr(0, std::min<size_t>(10, stored.size()))).value_or(0);
}

// Clamps past dates to 0, so an overdue date reports 0 days left while daysUntil reports it
// negative.
long Calendar::daysLeft(std::string_view stored) const { return std::max(0L, daysUntil(stored)); }

long long Calendar::unixSeconds() const {
    // Counts from the clock's instant, not local wall time, so the value does not depend on the
    // time zone.
    return std::chrono::duration_cast<std::chrono::seconds>(clock_.now().time_since_epoch()).count();
}

long long Calendar::millis() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now().time_since_epoch()).count();
}

namespace {

// Indexed by month number minus 1.
const std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Sunday comes first to match weekday::c_encoding, which numbers Sunday 0.
const std::array<const char*, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                              "Thursday", "Friday", "Saturday"};

std::string monthDay(std::chrono::year_month_day ymd) {
    return std::string(kMonths[static_cast<unsigned>(ymd.month()) - 1]) + " " +
           std::to_string(static_cast<unsigned>(ymd.day()));
}

}  // namespace

std::string monthDayText(std::string_view stored) {
    auto ymd = readDate(stored);
    // A text with no valid date is returned whole, not cut to 10 characters as addDaysToDate does.
    return ymd ? monthDay(*ymd) : std::string(stored);
}

std::string weekdayMonthDayText(std::string_view stored) {
    auto ymd = readDate(stored);
    if (!ymd) return std::string(stored);
    const std::chrono::weekday weekday{std::chrono::sys_days{*ymd}};
    return std::string(kWeekdays[weekday.c_encoding()]) + ", " + monthDay(*ymd);
}

std::string monthDayYearText(std::string_view stored) {
    auto ymd = readDate(stored);
    if (!ymd) return std::string(stored);
    // The year is copied from the text's first four characters rather than reformatted, so it
    // appears exactly as stored.
    return monthDay(*ymd) + ", " + std::string(stored.substr(0, 4));
}

namespace {

// "10:15 AM" from the time part of a stored timestamp; nullopt when it has none.
std::optional<std::string> clockTime(std::string_view stored) {
    // Needs a space at index 10; a 'T' separator, which parseLocalTimestamp accepts, gives nullopt
    // here, and the callers then return the text unchanged.
    if (stored.size() < 16 || stored[10] != ' ' || !digits(stored, 11, 2) || stored[13] != ':' ||
        !digits(stored, 14, 2))
        return std::nullopt;
    const int hour = number(stored, 11, 2);
    if (hour > 23) return std::nullopt;
    // Hour 0 becomes 12 AM and 12 becomes 12 PM, so 13 gives 1 PM; the minutes are copied from the
    // text and the seconds are dropped.
    const int twelve = hour % 12 == 0 ? 12 : hour % 12;
    return std::to_string(twelve) + ":" + std::string(stored.substr(14, 2)) + (hour < 12 ? " AM" : " PM");
}

}  // namespace

std::string monthDayTimeText(std::string_view stored) {
    auto ymd = readDate(stored);
    auto time = clockTime(stored);
    // Both parts must read, so a date-only text comes back unchanged.
    if (!ymd || !time) return std::string(stored);
    return monthDay(*ymd) + ", " + *time;
}

std::string monthDayYearTimeText(std::string_view stored) {
    auto ymd = readDate(stored);
    auto time = clockTime(stored);
    if (!ymd || !time) return std::string(stored);
    return monthDay(*ymd) + ", " + std::string(stored.substr(0, 4)) + ", " + *time;
}

}  // namespace tomewright
