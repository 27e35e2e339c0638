/*
 * Turns the JSON values of the service's report into the texts the screens show. Money is rounded
 * to whole cents and written as sign, symbol, comma-grouped units and two-digit cents. Whole
 * numbers get comma groups, and dates become month-day-year words, cached per sheet. display picks
 * a rule from the column's CellType and the JSON kind, and totalText applies the same rule to the
 * totals object.
 */
#include "server/report_files/report_sheet.h"

#include <cmath>

#include "service/core/dates.h"
#include "service/core/values.h"

namespace tomewright::report_files {

long long centsOf(double amount) {
    // Amounts that are not finite, or at least 1e15, become zero cents, which keeps amount * 100
    // within long long range for llround.
    if (!std::isfinite(amount) || std::fabs(amount) >= 1e15) return 0;  // no report sum comes near
    return std::llround(amount * 100);
}

std::string groupedDigits(long long n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    // Commas go in from the right every three digits: for 1234567 they are inserted at positions 4
    // and then 1, giving "1,234,567".
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<size_t>(i), ",");
    return (n < 0 ? "-" : "") + digits;
}

std::string moneyText(double amount, const std::string& symbol) {
    const long long cents = centsOf(amount);
    // For -1234.5 with symbol "₱", the cents are -123450, the whole part 1234 and the remainder
    // 50, so the result is "-₱1,234.50", with the sign before the symbol.
    const long long whole = (cents < 0 ? -cents : cents) / 100;
    return (cents < 0 ? "-" : "") + symbol + groupedDigits(whole) + "." +
           zeroPad((cents < 0 ? -cents : cents) % 100, 2);
}

std::string dateText(const std::string& isoDate) { return monthDayYearText(isoDate); }

std::string ReportSheet::display(size_t column, const Json& value) const {
    // Null and the empty string both show as an em dash.
    if (value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty())) return "\u2014";
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        if (columns[column].type != CellType::Date) return text;
        auto known = dateWords_.find(text);
        // dateWords_ is mutable so this const method can fill its cache; each distinct date string
        // goes through dateText once.
        if (known == dateWords_.end()) known = dateWords_.emplace(text, dateText(text)).first;
        return known->second;
    }
    if (value.is_number()) {
        const double v = value.get<double>();
        if (columns[column].type == CellType::Money) return moneyText(v, currencySymbol);
        // A double with no fraction, such as 12.0, is shown like an integer ("12"); any other
        // number goes to numberText.
        if (value.is_number_integer() || v == std::trunc(v)) return groupedDigits(static_cast<long long>(v));
        return numberText(v);
    }
    return value.dump();
}

std::string ReportSheet::totalText(size_t column) const {
    if (!totals.is_object() || !totals.contains(columns[column].key)) return "";
    return display(column, totals[columns[column].key]);
}

}  // namespace tomewright::report_files
