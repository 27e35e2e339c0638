#pragma once
// E-book records: the stored row and the record every e-book screen receives, the holdings list,
// the detail with the caller's own state, changing and deleting a title, PDF uploads, the file
// link the reader opens and the page count it reports back.
#include <cstdint>
#include <string>

#include "service/library/library.h"
#include "service/router/registry.h"

namespace tomewright {

// The largest PDF an upload may carry: 100 MB. The rule is the file's; a front that limits whole
// request bodies leaves room above it for the other fields and the multipart framing, so that a
// file of exactly the limit reaches the service (which refuses anything larger on `file`).
constexpr int64_t kMaxEbookFileBytes = 104'857'600;
constexpr int64_t kMaxUploadBodyBytes = kMaxEbookFileBytes + 1'048'576;

// Every uploaded PDF is lent; an online title only when a librarian marks it lendable.
bool requiresLoan(const Row& ebook);

class Ebooks : public Area {
public:
    using Area::Area;

    // The ebooks row with `reads_count` (reading sessions since the first of this month) when
    // withReads; null when there is none.
    Row ebookRow(int64_t id, bool withReads = true);
    // The row of the request's path id, with its reads; 404 "Not found." when there is none.
    Row loadEbook(const Context& ctx);
    // The row of an online title by its source and the source's own id, or null.
    Row ebookBySource(const std::string& source, const std::string& externalId);
    // The e-book record; `reads_count` only when the row carries it.
    Json ebookRecord(const Row& row);

    Result ebooks(Context& ctx);
    Result ebook(Context& ctx);
    Result updateEbook(Context& ctx);
    Result deleteEbook(Context& ctx);
    Result uploadEbook(Context& ctx);
    Result fileLink(Context& ctx);
    Result pageCount(Context& ctx);
};

void registerEbookRoutes(Registry& registry);

}  // namespace tomewright
