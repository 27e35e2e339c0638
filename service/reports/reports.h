#pragma once
// Reports and analytics for a period the staff choose: totals and twelve-month series for the
// charts, and six tables with typed columns and a totals row. Everything is read afresh from the
// store on each request.
#include <string>
#include <vector>

#include "service/library/library.h"
#include "service/router/registry.h"

namespace tomewright {

// The period of a report: `from` and `to` as YYYY-MM-DD, and the stored-text bounds
// start ("from 00:00:00") and end ("to 23:59:59"), both inclusive.
struct ReportRange {
    std::string from, to, start, end;
};

struct ReportMonth {
    std::string key;    // "2025-11"
    std::string label;  // "Nov 2025"
};

// The six report keys with their titles, in the order staff see them.
struct ReportKind {
    const char* key;
    const char* title;
    bool asOfToday;  // rows describe the present state and ignore the period
};
const std::vector<ReportKind>& reportKinds();

// A report's table: its typed columns, its rows and its totals (null when it has none).
struct ReportTable {
    Json columns, rows, totals;
};

class Reports : public Area {
public:
    using Area::Area;

    // `from` and `to` of the query with their defaults (the month so far); refuses malformed or
    // reversed dates with 422.
    ReportRange reportRange(const Context& ctx);
    // The twelve calendar months ending with the month of `to`, oldest first.
    static std::vector<ReportMonth> reportMonths(const std::string& to);
    // "Oct 1, 2026" when both ends are one day, else "Oct 1, 2026 – Oct 31, 2026".
    static std::string periodText(const ReportRange& range);

    Json analyticsFor(const ReportRange& range);
    // One report for a known key; the table's rows, columns and totals.
    Json reportFor(const ReportKind& kind, const ReportRange& range);

    Result analytics(Context& ctx);
    Result report(Context& ctx);
    // The in-process service makes no files: every request is refused with one message.
    Result exportReport(Context& ctx);

private:
    ReportTable circulation(const ReportRange& range);
    ReportTable overdue();
    ReportTable fines(const ReportRange& range);
    ReportTable reservations(const ReportRange& range);
    ReportTable inventory();
    ReportTable patrons();
};

void registerReportRoutes(Registry& registry);

}  // namespace tomewright
