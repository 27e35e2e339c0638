// Book records with their availability counts, the copy list, the details answer and the search.
#include <climits>
#include <cmath>

#include "service/catalogue/catalogue.h"
#include "service/circulation/loans.h"
#include "service/core/copy_code.h"
#include "service/core/values.h"
#include "service/reservations/reservations.h"
#include "service/router/paging.h"

namespace tomewright {
namespace {

// A copy counts as withdrawn by the same flag rule as every other flag.
constexpr const char* kNotWithdrawn = "NOT (c.withdrawn IN (1, '1', 'true'))";

Json storedYear(const Json& year) {
    if (year.is_number_integer()) return year;
    if (year.is_null()) return nullptr;
    const int64_t n = wholeNumber(year, INT64_MIN);
    return n == INT64_MIN ? Json(nullptr) : Json(n);
}

}  // namespace

// available_count is copies minus open loans minus ready holds, floored at 0: 3 copies, 2 on loan
// and 2 ready gives -1, reported as 0. Waiting reservations are not subtracted. on_loan_count
// counts open loans on every copy of the book, withdrawn ones included.
const std::string& bookCountsSql() {
    // The text is built once, on the first call, and reused after that.
    static const std::string sql =
        std::string(
            "SELECT books.*, MAX(0, books.copies_count - books.on_loan_count - books.held_count) AS available_count "
            "FROM (SELECT b.*, "
            "(SELECT COUNT(*) FROM book_copies c WHERE c.book_id = b.id AND ") +
        kNotWithdrawn +
        ") AS copies_count, "
        "(SELECT COUNT(*) FROM loans l JOIN book_copies c ON c.id = l.book_copy_id "
        "WHERE c.book_id = b.id AND l.returned_at IS NULL) AS on_loan_count, "
        "(SELECT COUNT(*) FROM reservations r WHERE r.book_id = b.id AND r.status = 'ready') AS held_count, "
        "(SELECT COUNT(*) FROM reservations r WHERE r.book_id = b.id AND r.status = 'waiting') AS waiting_count "
        "FROM books b) AS books";
    return sql;
}

// The outer alias books lets a WHERE on books.id be appended to the shared query; the row is null
// when no book has that id.
Row Catalogue::bookWithCounts(int64_t bookId) { return db_->get(bookCountsSql() + " WHERE books.id = ?", {bookId}); }

Json Catalogue::bookCopies(int64_t bookId) {
    Json copies = Json::array();
    // open_due_at is the due date of the copy's lowest-id open loan, null when the copy is on the
    // shelf.
    for (const Row& c : db_->all("SELECT c.id, c.accession_number, c.condition, c.withdrawn, "
                                 "(SELECT l.due_at FROM loans l WHERE l.book_copy_id = c.id AND l.returned_at IS NULL "
                                 " ORDER BY l.id LIMIT 1) AS open_due_at, "
                                 "EXISTS (SELECT 1 FROM loans l WHERE l.book_copy_id = c.id AND l.returned_at IS NULL) "
                                 " AS on_loan "
                                 "FROM book_copies c WHERE c.book_id = ? ORDER BY c.accession_number, c.id",
                                 {bookId})) {
        const std::string accession = text(c["accession_number"]);
        // The QR code is derived from the accession number, the same text findCopy reads a scanned
        // code back into.
        copies.push_back(Json{{"id", c["id"]},
                              {"accession_number", c["accession_number"]},
                              {"code", copyCode(accession)},
                              {"condition", c["condition"]},
                              {"withdrawn", flag(c["withdrawn"])},
                              {"on_loan", flag(c["on_loan"])},
                              {"due_at", recordDate(c["open_due_at"])}});
    }
    return copies;
}

// withCounts reads the count columns that only rows from bookCountsSql carry; each falls back to
// 0.
Json Catalogue::bookRecord(const Row& row, bool withCounts, bool withCopies) {
    Json record = {
        {"id", field(row, "id")},
        {"kind", "book"},
        {"title", field(row, "title")},
        {"author", field(row, "author")},
        {"subject", field(row, "subject")},
        {"call_number", field(row, "call_number")},
        {"isbn", field(row, "isbn")},
        {"publisher", field(row, "publisher")},
        {"year", storedYear(field(row, "year"))},
        {"shelf_location", field(row, "shelf_location")},
        {"cover_url", field(row, "cover_url")},
        {"description", field(row, "description")},
    };
    if (withCounts) {
        record["copies_count"] = wholeNumber(field(row, "copies_count"), 0);
        record["available_count"] = wholeNumber(field(row, "available_count"), 0);
        record["held_count"] = wholeNumber(field(row, "held_count"), 0);
        record["waiting_count"] = wholeNumber(field(row, "waiting_count"), 0);
    }
    // row["id"] must hold an integer here, as it does in rows read from the books table.
    if (withCopies) record["copies"] = bookCopies(row["id"].get<int64_t>());
    record["created_at"] = recordTimestamp(field(row, "created_at"));
    return record;
}

Json Catalogue::bookShow(int64_t bookId, const Row& caller) {
    const Row row = bookWithCounts(bookId);
    if (row.is_null()) throw ApiError::notFound();

    // Both stay null for a caller with no id.
    Json myLoan = nullptr;
    Json myReservation = nullptr;
    const Json& callerId = field(caller, "id");
    if (!callerId.is_null()) {
        // The caller's lowest-id open loan on any copy of this book.
        const Json loanId = db_->value(
            "SELECT l.id FROM loans l JOIN book_copies c ON c.id = l.book_copy_id "
            "WHERE l.user_id = ? AND c.book_id = ? AND l.returned_at IS NULL ORDER BY l.id LIMIT 1",
            {callerId, bookId});
        if (!loanId.is_null()) myLoan = Loans(lib_).loanById(loanId.get<int64_t>());
        // The caller's newest reservation for this book that is still waiting or ready.
        const Row reservation = db_->get(
            "SELECT r.*, b.title, b.author, b.cover_url, b.call_number, b.shelf_location "
            "FROM reservations r JOIN books b ON b.id = r.book_id "
            "WHERE r.user_id = ? AND r.book_id = ? AND r.status IN ('waiting', 'ready') ORDER BY r.id DESC LIMIT 1",
            {callerId, bookId});
        if (!reservation.is_null()) myReservation = Reservations(lib_).reservationRecord(reservation, false);
    }
    return Json{{"data", bookRecord(row, true, true)},
                {"my_loan", std::move(myLoan)},
                {"my_reservation", std::move(myReservation)},
                {"loan_days", numberValue(setting("loan_days"))},
                {"pickup_days", numberValue(setting("reservation_pickup_days"))}};
}

Result Catalogue::books(Context& ctx) {
    // Page over the titles alone and count copies only for the page's titles: counting for the
    // whole catalogue first made every page as slow as the catalogue is large.
    Params params;
    std::string sql = "SELECT id FROM books";
    if (const std::string q = trim(ctx.query("q").value_or("")); !q.empty()) {
        // The trigram MATCH path needs at least three characters and no % or _; every other term
        // takes the LIKE path below.
        if (characterCount(q) >= 3 && q.find_first_of("%_") == std::string::npos) {
            // One phrase over the trigram index finds the term inside any searched column in a
            // single pass (a column-by-column LIKE read the index five times).
            std::string phrase = "\"";
            // Inner quotes are doubled, so Don "Q" becomes the phrase "Don ""Q""".
            for (char ch : q) phrase += ch == '"' ? std::string("\"\"") : std::string(1, ch);
            // The ?1 placeholder is numbered so that one bound value can serve every place it
            // appears.
            sql += " WHERE id IN (SELECT rowid FROM books_search WHERE books_search MATCH ?1)";
            params.push_back(phrase + "\"");
        } else {
            // Short terms and terms with LIKE wildcards (which keep their meaning) go column by column.
            sql +=
                " WHERE id IN (SELECT rowid FROM books_search WHERE title LIKE ?1 UNION "
                "SELECT rowid FROM books_search WHERE author LIKE ?1 UNION "
                "SELECT rowid FROM books_search WHERE subject LIKE ?1 UNION "
                "SELECT rowid FROM books_search WHERE call_number LIKE ?1 UNION "
                "SELECT rowid FROM books_search WHERE isbn LIKE ?1)";
            // The LIKE path binds one value, which ?1 reuses for all five columns.
            params.push_back("%" + q + "%");
        }
    }
    // Plain text order (capitals first); the id keeps equal titles in a stable order across pages.
    sql += " ORDER BY title, id";
    return paginate(*db_, sql, params, ctx, 48,
                    [this](const Row& row) { return bookRecord(bookWithCounts(row["id"]), true); });
}

Result Catalogue::book(Context& ctx) { return bookShow(ctx.id(), ctx.user); }

}  // namespace tomewright
