#pragma once
// Serving uploaded PDFs: the signed, expiring link the reader is handed, and what a front answers
// when the link is followed (status, headers and the bytes of the asked range, read from the
// store a piece at a time so that a large file is never held whole).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "service/library/library.h"
#include "service/router/request.h"

namespace tomewright {

// The answer to a file link. For 200 and 206 the body is `length` bytes, fetched with `read`;
// otherwise it is `body` as JSON. `read(at, out, n)` copies up to n bytes starting `at` bytes into
// the answered range and returns how many it copied: 0 at the end, and 0 before the end when the
// file cannot be read any more (gone meanwhile, or a store error, which is logged); it never
// raises. It may be called from any thread, also after other requests ran.
struct FileAnswer {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    Json body;
    int64_t length = 0;
    std::function<size_t(int64_t at, char* out, size_t n)> read;

    int64_t ebookId = 0;  // the range within the stored file, for whoever fills in `read`
    int64_t offset = 0;
    int64_t fileSize = 0;
};

class EbookFiles : public Area {
public:
    using Area::Area;

    static constexpr int kLinkSeconds = 600;

    // The path and query of a signed link to a title's file, good for kLinkSeconds from now
    // ("/files/ebooks/12?expires=...&signature=..."), without the front's base address.
    std::string signedLink(int64_t ebookId);
    // Checks a link (its path below the service root and its query) and answers it: 403 with one
    // message for every bad or expired link, 404 when the file is gone, 206 for one satisfiable
    // byte range, 416 for an unsatisfiable one, else 200 with the whole file. `read` is left empty
    // for the caller, who knows how the store may be reached.
    FileAnswer answerLink(std::string_view path, const Query& query, std::string_view rangeHeader);

private:
    std::string signature(int64_t ebookId, long long expires);
};

}  // namespace tomewright
