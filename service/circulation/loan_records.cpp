// The loan record: one printed-book loan as every loan list of the service answers it.
#include <cmath>

#include "service/circulation/fines.h"
#include "service/circulation/loans.h"
#include "service/core/copy_code.h"
#include "service/core/values.h"

namespace tomewright {
namespace {

// A stored fine amount as a JSON number; a numeric column may hand back a number or text, and
// unparsable text, null or any other type gives 0.
Json amountOf(const Json& stored) {
    if (stored.is_number()) return numberValue(stored.get<double>());
    if (stored.is_string()) return numberValue(parseNumber(stored.get_ref<const std::string&>()).value_or(0));
    return 0;
}

// Null or non-text columns become an empty string, so a null returned_at makes the loan count as
// open below.
std::string stored(const Json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

}  // namespace

// Built once on first call and returned by reference, so callers append WHERE and ORDER BY to a
// copy. The fines join is LEFT, so a loan without a fine still appears, with null fine columns.
const std::string& loanQuery() {
    static const std::string sql =
        "SELECT l.id, l.book_copy_id, l.user_id, l.borrowed_at, l.due_at, l.returned_at, l.checked_out_by, "
        "l.checked_in_by, l.created_at, l.updated_at, "
        "c.accession_number, c.book_id, b.title, b.author, b.cover_url, b.shelf_location, "
        "u.name AS patron_name, u.library_number AS patron_library_number, u.category AS patron_category, "
        "f.id AS fine_id, f.amount AS fine_amount, f.status AS fine_status "
        "FROM loans l "
        "JOIN book_copies c ON c.id = l.book_copy_id "
        "JOIN books b ON b.id = c.book_id "
        "JOIN users u ON u.id = l.user_id "
        "LEFT JOIN fines f ON f.loan_id = l.id";
    return sql;
}

// Days late, fine and accrued fine are computed at read time from the dates, so the record changes
// day by day without any stored update.
Json Loans::loanRecord(const Row& row) {
    const int64_t id = wholeNumber(field(row, "id"), 0);
    const std::string due = stored(field(row, "due_at"));
    const std::string returned = stored(field(row, "returned_at"));
    const bool open = returned.empty();

    // Calendar days only: a returned loan counts to its return date, an open one to today.
    const long late = open ? -calendar_.daysUntil(due) : daysBetweenDates(due, returned).value_or(0);
    // Clamps early or on-time returns, which give negative days, to 0.
    const int64_t daysLate = std::max(0L, late);

    // Stays null when the loan has no fine row.
    Json fine = nullptr;
    if (!field(row, "fine_id").is_null())
        fine = Json{{"id", field(row, "fine_id")},
                    {"amount", amountOf(field(row, "fine_amount"))},
                    {"status", field(row, "fine_status")}};

    const std::string accession = stored(field(row, "accession_number"));
    // The reference pads the id, so loan 42 reads "L-00042". The accrued fine is shown only for
    // open loans already late, for example fineFor(4) at 4 days late; a returned loan shows 0
    // there and its settled charge appears under fine.
    return Json{
        {"id", id},
        {"reference", "L-" + zeroPad(id, 5)},
        {"borrowed_at", recordTimestamp(field(row, "borrowed_at"))},
        {"due_at", recordDate(field(row, "due_at"))},
        {"returned_at", recordTimestamp(field(row, "returned_at"))},
        {"days_late", daysLate},
        {"fine", std::move(fine)},
        {"accrued_fine", open && daysLate > 0 ? numberValue(Fines(lib_).fineFor(daysLate)) : Json(0)},
        {"copy", {{"id", field(row, "book_copy_id")}, {"code", copyCode(accession)}, {"accession_number", accession}}},
        {"book",
         {{"id", field(row, "book_id")},
          {"title", field(row, "title")},
          {"author", field(row, "author")},
          {"cover_url", field(row, "cover_url")},
          {"shelf_location", field(row, "shelf_location")}}},
        {"patron",
         {{"id", field(row, "user_id")},
          {"name", field(row, "patron_name")},
          {"library_number", field(row, "patron_library_number")},
          {"category", field(row, "patron_category")}}}};
}

Json Loans::loanById(int64_t loanId) {
    // Narrows the shared base query to one loan; no row means ApiError::notFound, which the caller
    // sees as 404.
    Row row = db_->get(loanQuery() + " WHERE l.id = ?", {loanId});
    if (row.is_null()) throw ApiError::notFound();
    return loanRecord(row);
}

}  // namespace tomewright
