#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "service/core/clock.h"

namespace tomewright {

// Local wall-clock texts without a zone: "YYYY-MM-DD HH:MM:SS" and "YYYY-MM-DD".
std::string localTimestamp(TimePoint t);
std::string localDate(TimePoint t);

// Reads "YYYY-MM-DD HH:MM:SS" (or "YYYY-MM-DD") as local time; nullopt when malformed.
std::optional<TimePoint> parseLocalTimestamp(std::string_view text);

// Calendar arithmetic on "YYYY-MM-DD" texts (only the first 10 characters are read).
std::optional<long> daysBetweenDates(std::string_view from, std::string_view to);
std::string addDaysToDate(std::string_view date, long days);
bool isValidDate(std::string_view date);
std::string addMonthsToDate(std::string_view date, int months);

// Dates as messages write them (English, United States conventions); a text that holds no valid
// date comes back unchanged.
std::string monthDayText(std::string_view stored);         // "2026-11-05 ..." → "Nov 5"
std::string weekdayMonthDayText(std::string_view stored);  // → "Thursday, Nov 5"
std::string monthDayYearText(std::string_view stored);     // → "Nov 5, 2026"
// With the time of day on the 12-hour clock: "2026-11-09 10:15:00" → "Nov 9, 10:15 AM".
std::string monthDayTimeText(std::string_view stored);
std::string monthDayYearTimeText(std::string_view stored);  // → "Nov 9, 2026, 10:15 AM"

// The service's view of time, always through its clock.
class Calendar {
public:
    explicit Calendar(const Clock& clock) : clock_(clock) {}
    TimePoint instant() const { return clock_.now(); }
    std::string now() const { return localTimestamp(clock_.now()); }
    std::string today() const { return localDate(clock_.now()); }
    std::string dateInDays(long n) const { return addDaysToDate(today(), n); }
    std::string monthStart() const { return today().substr(0, 7) + "-01 00:00:00"; }
    // The stored timestamp of the moment a span of time from now (e-book loans end "to the second").
    std::string nowPlus(std::chrono::seconds span) const { return localTimestamp(clock_.now() + span); }
    // Seconds since the Unix epoch, for signed links that expire.
    long long unixSeconds() const;
    // Whole calendar days from today to the date in the text's first 10 characters.
    long daysUntil(std::string_view stored) const;
    long daysLeft(std::string_view stored) const;
    long long millis() const;

private:
    const Clock& clock_;
};

}  // namespace tomewright
