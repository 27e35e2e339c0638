// Makes a report file: the report and the library's name come from the service (under its lock),
// the file is drawn afterwards without holding it.
#include "server/report_files/report_file.h"

#include <cstdio>

#include "server/report_files/report_sheet.h"
#include "service/core/dates.h"
#include "service/router/percent_decode.h"

namespace tomewright {
namespace {

// The export path is kPrefix, then one key segment, then kSuffix; keySegment strips both ends to
// find the key.
constexpr std::string_view kPrefix = "/reports/";
constexpr std::string_view kSuffix = "/export";

// The raw (still percent-encoded) key segment of an export path.
std::optional<std::string_view> keySegment(std::string_view path) {
    // One trailing slash is dropped before matching, so "/reports/x/export/" matches like
    // "/reports/x/export"; a lone "/" is kept.
    if (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    // The strict "<=" requires a key of at least one character: "/reports//export" is exactly as
    // long as prefix plus suffix (9 + 7 = 16) and is refused.
    if (path.size() <= kPrefix.size() + kSuffix.size() || !path.starts_with(kPrefix) || !path.ends_with(kSuffix))
        return std::nullopt;
    std::string_view key = path.substr(kPrefix.size(), path.size() - kPrefix.size() - kSuffix.size());
    // A slash inside the segment means a deeper path such as /reports/a/b/export, which is not an
    // export path.
    if (key.find('/') != std::string_view::npos) return std::nullopt;
    return key;
}

// Only the first occurrence of a repeated name counts, and a name sent without "=" yields an empty
// string rather than nullopt.
std::optional<std::string> firstValue(const Query& query, std::string_view name) {
    for (const auto& [k, v] : query)
        if (k == name) return v;
    return std::nullopt;
}

// Builds a fresh GET that carries only the caller's authorization, so the service checks the
// sub-request as the original caller; any non-200 answer is rethrown as an ApiError with the
// service's own status and body.
Answer ask(LibraryService& service, const Request& like, std::string path, Query query) {
    Request request;
    request.method = "GET";
    request.path = std::move(path);
    request.query = std::move(query);
    request.authorization = like.authorization;
    Answer answer = service.respond(request);
    if (answer.status != 200) throw ApiError(answer.status, answer.body);
    return answer;
}

// A missing or unknown column type falls back to Text.
report_files::CellType cellType(const std::string& type) {
    using report_files::CellType;
    if (type == "date") return CellType::Date;
    if (type == "number") return CellType::Number;
    if (type == "money") return CellType::Money;
    return CellType::Text;
}

// "Nov 5, 2026, 3:07 PM", the shared date-and-time display.
std::string dateAndTime(const std::string& stamp) {
    // Reads the hour from characters 11–12 and the minutes from 14–15, so the stamp must reach at
    // least that far; for "…T15:07" the hour is 15, which gives "3:07 PM", and hour 0 gives "12:07
    // AM".
    const int hour = std::stoi(stamp.substr(11, 2));
    char clock[16];
    std::snprintf(clock, sizeof clock, "%d:%s %s", hour % 12 == 0 ? 12 : hour % 12, stamp.substr(14, 2).c_str(),
                  hour < 12 ? "AM" : "PM");
    return monthDayYearText(stamp) + ", " + clock;
}

}  // namespace

std::string ReportFile::contentDisposition() const { return "attachment; filename=\"" + fileName + "\""; }

bool isReportExportPath(std::string_view path) { return keySegment(path).has_value(); }

ReportFile makeReportFile(LibraryService& service, const Request& request) {
    const std::optional<std::string_view> raw = keySegment(request.path);
    // A non-GET on an export path answers 404, the same as an unknown path.
    if (!raw || request.method != "GET") throw ApiError::notFound();
    std::string key;
    try {
        // The decoded key is only the fallback for the file name; the service itself is asked with
        // the still-encoded segment.
        key = percentDecode(*raw);
    } catch (const std::runtime_error&) {
        throw ApiError(400, "The address is malformed.");
    }

    // The service checks the caller, the key and the range exactly as for the report itself. The
    // bare word "analytics" would reach the analytics route; spelled with an escape it reaches the
    // report route, which refuses it as no report.
    Answer report =
        ask(service, request, "/reports/" + std::string(*raw == "analytics" ? "analytic%73" : *raw), request.query);
    // The format is checked only after the report request succeeds, so a caller without access, or
    // an unknown report, is refused before a bad format can give 422.
    const std::string format = firstValue(request.query, "format").value_or("");
    if (format != "pdf" && format != "xlsx") throw ApiError::validation("format", "Choose a file format: pdf or xlsx.");
    // The library name and currency symbol come from /config, asked with the same authorization.
    Answer config = ask(service, request, "/config", {});

    const Calendar& calendar = service.library().calendar();
    const std::string today = calendar.today();
    Json& body = report.body;
    // as_of_today decides both the period line and the file name's date part.
    const bool asOfToday = body.value("as_of_today", false);

    report_files::ReportSheet sheet;
    sheet.libraryName = config.body.value("library_name", "");
    sheet.currencySymbol = config.body.value("currency_symbol", "");
    sheet.title = body.value("title", "");
    sheet.periodLine = asOfToday ? "As of " + monthDayYearText(today) : body.value("period", "");
    sheet.madeAt = dateAndTime(calendar.now());
    for (const Json& c : body["columns"])
        sheet.columns.push_back({c.value("key", ""), c.value("label", ""), cellType(c.value("type", ""))});
    // Only rows and totals are moved out of the body; the from, to and key fields read below are
    // untouched.
    sheet.rows = std::move(body["rows"]);
    sheet.totals = std::move(body["totals"]);

    ReportFile file;
    // For a report from 2026-10-01 to 2026-10-31 as xlsx with key circulation, the name is
    // "tomewright-circulation-2026-10-01-to-2026-10-31.xlsx"; an as-of-today report uses today's
    // date alone.
    const std::string suffix = asOfToday ? today : body.value("from", "") + "-to-" + body.value("to", "");
    // The key in the report answer is preferred; the decoded path key is used only when the answer
    // has none.
    file.fileName = "tomewright-" + body.value("key", key) + "-" + suffix + "." + format;
    if (format == "pdf") {
        file.contentType = "application/pdf";
        file.bytes = report_files::pdfFile(sheet);
    } else {
        file.contentType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
        file.bytes = report_files::xlsxFile(sheet);
    }
    return file;
}

}  // namespace tomewright
