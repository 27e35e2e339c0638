#pragma once
// A report as both file makers see it: the heading texts and the typed table of the service's
// report answer, with the display rules the screens use (dates "Nov 5, 2026", money "₱1,234.50",
// numbers "1,234", an empty value "—").
#include <string>
#include <unordered_map>
#include <vector>

#include "service/core/json.h"

namespace tomewright::report_files {

enum class CellType { Text, Date, Number, Money };

struct SheetColumn {
    std::string key;
    std::string label;
    CellType type;
};

struct ReportSheet {
    std::string libraryName;
    std::string title;       // "Circulation"
    std::string periodLine;  // "Oct 1, 2026 – Oct 31, 2026", or "As of Nov 5, 2026"
    std::string madeAt;      // "Nov 5, 2026, 10:00 AM"
    std::string currencySymbol;
    std::vector<SheetColumn> columns;
    Json rows;    // array of objects keyed by column key
    Json totals;  // object keyed by some column keys, or null

    bool right(size_t column) const {
        return columns[column].type == CellType::Number || columns[column].type == CellType::Money;
    }
    // A value of the column as the screens show it.
    std::string display(size_t column, const Json& value) const;
    // The totals cell of a column: its text, or the number in the column's style; empty when none.
    std::string totalText(size_t column) const;
    // The totals row is shown when there are rows and totals (as on the screen).
    bool showsTotals() const { return !rows.empty() && totals.is_object(); }

private:
    // A long report repeats few dates: each is put into words once.
    mutable std::unordered_map<std::string, std::string> dateWords_;
};

// Whole cents of an amount (halves away from zero).
long long centsOf(double amount);
std::string groupedDigits(long long n);
std::string moneyText(double amount, const std::string& symbol);
std::string dateText(const std::string& isoDate);  // "2026-11-05" → "Nov 5, 2026"

// Both makers answer the file's bytes; a failure of the library underneath is raised as
// std::runtime_error.
std::string xlsxFile(const ReportSheet& sheet);
std::string pdfFile(const ReportSheet& sheet);

}  // namespace tomewright::report_files
