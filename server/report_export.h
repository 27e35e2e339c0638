#pragma once
// The report export answered by the library server itself: a PDF or spreadsheet file.
#include <optional>

#include "server/reply.h"
#include "service/library_service.h"

namespace tomewright {

// The file for GET /reports/:report/export (or its refusal as JSON); nothing for any other request.
std::optional<front::Reply> reportExportReply(LibraryService& service, const Request& request);

}  // namespace tomewright
