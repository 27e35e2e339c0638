// The period of a report: reading `from` and `to`, the twelve-month window of the charts and the
// period in words.
#include <array>

#include "service/core/values.h"
#include "service/reports/reports.h"

namespace tomewright {
namespace {

const std::array<const char*, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Exactly YYYY-MM-DD, and a day the calendar has: "2026-02-30" would otherwise give a period in
// words for a day that never comes and a chart window of the wrong month.
bool calendarDate(const std::string& value) {
    if (value.size() != 10) return false;
    for (size_t i = 0; i < value.size(); ++i) {
        const bool dash = i == 4 || i == 7;
        if (dash ? value[i] != '-' : (value[i] < '0' || value[i] > '9')) return false;
    }
    return isValidDate(value);
}

}  // namespace

ReportRange Reports::reportRange(const Context& ctx) {
    const std::string from = ctx.query("from").value_or("");
    const std::string to = ctx.query("to").value_or("");
    if (!from.empty() && !calendarDate(from))
        throw ApiError::validation("from", "Pick a start date from the calendar.");
    if (!to.empty() && !calendarDate(to)) throw ApiError::validation("to", "Pick an end date from the calendar.");

    const std::string today = calendar_.today();
    ReportRange range;
    range.from = from.empty() ? today.substr(0, 8) + "01" : from;
    range.to = to.empty() ? today : to;
    if (range.to < range.from) throw ApiError::validation("to", "The end date can't be before the start date.");
    range.start = range.from + " 00:00:00";
    range.end = range.to + " 23:59:59";
    return range;
}

std::vector<ReportMonth> Reports::reportMonths(const std::string& to) {
    const int year = std::stoi(to.substr(0, 4));
    const int month = std::stoi(to.substr(5, 2));  // 1..12
    std::vector<ReportMonth> months;
    for (int n = 11; n >= 0; --n) {
        const int index = year * 12 + (month - 1) - n;  // months since year 0, carried across years
        const int y = index / 12, m = index % 12 + 1;
        months.push_back(
            {zeroPad(y, 4) + "-" + zeroPad(m, 2), std::string(kMonthNames[m - 1]) + " " + std::to_string(y)});
    }
    return months;
}

std::string Reports::periodText(const ReportRange& range) {
    if (range.from == range.to) return monthDayYearText(range.from);
    return monthDayYearText(range.from) + " \u2013 " + monthDayYearText(range.to);
}

}  // namespace tomewright
