// The reservation record: one place in a book's queue as every reservation answer shows it.
#include "service/core/values.h"
#include "service/router/local_backend.h"

namespace tomewright {

Json LocalBackend::reservationRes(const Row& row, bool withPatron) {
    const Json& status = field(row, "status");

    // The place in line is worked out on every read, so it moves up by itself as others leave.
    Json rank = nullptr;
    if (status == "waiting")
        rank = db_->value(
            "SELECT COUNT(*) + 1 FROM reservations WHERE book_id = ? AND status = 'waiting' AND position < ?",
            {field(row, "book_id"), field(row, "position")});

    Json book = nullptr;
    if (!field(row, "title").is_null())
        book = Json{{"id", field(row, "book_id")},
                    {"title", field(row, "title")},
                    {"author", field(row, "author")},
                    {"cover_url", field(row, "cover_url")},
                    {"call_number", field(row, "call_number")},
                    {"shelf_location", field(row, "shelf_location")}};

    Json record = {{"id", field(row, "id")},
                   {"status", status},
                   {"position", field(row, "position")},
                   {"rank", std::move(rank)},
                   {"ready_at", recordTimestamp(field(row, "ready_at"))},
                   {"expires_at", recordTimestamp(field(row, "expires_at"))},
                   {"created_at", recordTimestamp(field(row, "created_at"))},
                   {"book", std::move(book)}};
    if (withPatron)
        record["patron"] = {{"id", field(row, "user_id")},
                            {"name", field(row, "patron_name")},
                            {"library_number", field(row, "patron_library_number")}};
    return record;
}

}  // namespace tomewright
