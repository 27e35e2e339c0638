// The report routes: analytics, one report by key, and the export that only the library server
// answers with a file.
#include "service/reports/reports.h"

namespace tomewright {

Result Reports::analytics(Context& ctx) { return analyticsFor(reportRange(ctx)); }

Result Reports::report(Context& ctx) {
    const std::string& key = ctx.param("report");
    for (const ReportKind& kind : reportKinds())
        if (key == kind.key) return reportFor(kind, reportRange(ctx));
    // Before the range is read: an unknown report is unknown whatever its dates.
    throw ApiError(404, "There is no such report.");
}

Result Reports::exportReport(Context&) {
    throw ApiError(422,
                   "PDF and Excel files are made by the library server. Connect this app to the server to export.");
}

void registerReportRoutes(Registry& registry) {
    Router& r = registry.routes;
    r.add("GET", "/reports/analytics", Access::Librarian, by(&Reports::analytics));
    r.add("GET", "/reports/:report", Access::Librarian, by(&Reports::report));
    r.add("GET", "/reports/:report/export", Access::Librarian, by(&Reports::exportReport));
}

}  // namespace tomewright
