#pragma once
// Report files made by the library server: a report of the service as a spreadsheet (.xlsx) or a
// PDF. The in-process service refuses exports; tomewright-server answers
// GET /api/reports/:report/export?from=&to=&format=pdf|xlsx with makeReportFile.
#include <string>
#include <string_view>

#include "service/library_service.h"

namespace tomewright {

struct ReportFile {
    int status = 200;
    std::string contentType;
    std::string fileName;  // "tomewright-{key}-{from}-to-{to}.{format}", or today's date for reports as of today
    std::string bytes;

    // The Content-Disposition header value that offers the file for saving under fileName.
    std::string contentDisposition() const;
};

// True for the export path below the service root: /reports/<key>/export (one trailing "/" allowed).
bool isReportExportPath(std::string_view path);

// Makes the file for a GET of the export path. The caller's token, the report key and the range are
// checked by the service exactly as for GET /reports/:report; `format` must be pdf or xlsx. Refusals
// are raised as ApiError (401, 403, 404, 422); the report is read under the service's lock, the file
// is drawn outside it.
ReportFile makeReportFile(LibraryService& service, const Request& request);

}  // namespace tomewright
