#pragma once
// Signed e-book file links (GET /api/files/ebooks/<id>?expires=&signature=) answered by the
// server itself: the PDF is streamed from the store a piece at a time and may be asked for in
// byte ranges, so the reader's page renderer fetches only the pages it shows.
#include <optional>

#include "server/reply.h"
#include "service/library_service.h"

namespace tomewright {

// Where the server serves file links, below its API root; handed to the service as the base of
// the links it gives out.
inline constexpr const char* kServerFileLinkBase = "/api";

// The file or its refusal for a file link; nothing for any other request.
std::optional<front::Reply> ebookFileReply(LibraryService& service, const Request& request);

}  // namespace tomewright
