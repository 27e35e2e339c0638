// The loan record: one printed-book loan as every loan list of the service answers it.
#include <cmath>

#include "service/core/values.h"
#include "service/router/local_backend.h"

namespace tomewright {
namespace {

Json amountOf(const Json& stored) {
    if (stored.is_number()) return numberValue(stored.get<double>());
    if (stored.is_string()) return numberValue(parseNumber(stored.get_ref<const std::string&>()).value_or(0));
    return 0;
}

std::string stored(const Json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

}  // namespace

Json LocalBackend::loanRes(const Row& row) {
    const int64_t id = wholeNumber(field(row, "id"), 0);
    const std::string due = stored(field(row, "due_at"));
    const std::string returned = stored(field(row, "returned_at"));
    const bool open = returned.empty();

    // Calendar days only: a returned loan counts to its return date, an open one to today.
    const long late = open ? -calendar_.daysUntil(due) : daysBetweenDates(due, returned).value_or(0);
    const int64_t daysLate = std::max(0L, late);

    Json fine = nullptr;
    if (!field(row, "fine_id").is_null())
        fine = Json{{"id", field(row, "fine_id")}, {"amount", amountOf(field(row, "fine_amount"))}, {"status", field(row, "fine_status")}};

    const std::string accession = stored(field(row, "accession_number"));
    return Json{{"id", id},
                {"reference", "L-" + zeroPad(id, 5)},
                {"borrowed_at", recordTimestamp(field(row, "borrowed_at"))},
                {"due_at", recordDate(field(row, "due_at"))},
                {"returned_at", recordTimestamp(field(row, "returned_at"))},
                {"days_late", daysLate},
                {"fine", std::move(fine)},
                {"accrued_fine", open && daysLate > 0 ? numberValue(fineFor(daysLate)) : Json(0)},
                {"copy", {{"id", field(row, "book_copy_id")}, {"code", "TW-" + accession}, {"accession_number", accession}}},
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

Json LocalBackend::loan(int64_t loanId) {
    Row row = db_->get(loanQuery() + " WHERE l.id = ?", {loanId});
    if (row.is_null()) throw ApiError::notFound();
    return loanRes(row);
}

}  // namespace tomewright
