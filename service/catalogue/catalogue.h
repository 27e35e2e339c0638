#pragma once
// The catalogue of printed books: book records with their availability counts, copies, the
// details answer, search, creating and changing records, and filling a new record in from its
// ISBN through Open Library.
#include <cstdint>
#include <string>

#include "service/library/library.h"
#include "service/router/registry.h"

namespace tomewright {

// Every book column plus `copies_count`, `available_count`, `held_count` and `waiting_count`, as
// one SELECT whose rows are named `books`: callers append WHERE, ORDER BY and LIMIT clauses.
const std::string& bookCountsSql();

class Catalogue : public Area {
public:
    using Area::Area;

    Row bookWithCounts(int64_t bookId);  // null when there is no such book
    Json bookRecord(const Row& row, bool withCounts, bool withCopies = false);
    Json bookCopies(int64_t bookId);
    // The details answer: the record with counts and copies, and the caller's loan and reservation.
    Json bookShow(int64_t bookId, const Row& caller);
    // The ISBN look-up result for a cleaned ISBN, or null; waits on the network, so call it
    // without the service lock.
    Json isbnDetails(const std::string& isbn);

    Result books(Context& ctx);
    Result book(Context& ctx);
    Result createBook(Context& ctx);
    Result updateBook(Context& ctx);
    Result deleteBook(Context& ctx);
    Result addCopies(Context& ctx);
    Result updateCopy(Context& ctx);
    Result lookupIsbn(Context& ctx);
};

void registerCatalogueRoutes(Registry& registry);

}  // namespace tomewright
