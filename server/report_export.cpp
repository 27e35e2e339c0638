/*
 * Turns a GET for a report export into a file reply carrying the report file's status, type, bytes
 * and a Content-Disposition that browser scripts may read for the file name; an ApiError becomes
 * its own JSON answer.
 */
#include "server/report_export.h"

#include "server/report_files/report_file.h"

namespace tomewright {

std::optional<front::Reply> reportExportReply(LibraryService& service, const Request& request) {
    if (request.method != "GET" || !isReportExportPath(request.path)) return std::nullopt;
    try {
        ReportFile file = makeReportFile(service, request);
        front::Reply reply;
        reply.status = file.status;
        reply.contentType = file.contentType;
        reply.body = std::move(file.bytes);
        reply.headers = {{"Content-Disposition", file.contentDisposition()},
                         {"Access-Control-Expose-Headers", "Content-Disposition"}};
        return reply;
    } catch (const ApiError& e) {
        return front::jsonReply(e.status(), e.body());
    }
}

}  // namespace tomewright
