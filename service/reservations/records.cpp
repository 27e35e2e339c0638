// The reservation record (one place in a book's queue as every reservation answer shows it) and
// the notices of the hold shelf.
#include "service/core/values.h"
#include "service/notices/notices.h"
#include "service/reservations/reservations.h"

namespace tomewright {
namespace {

std::string stored(const Json& v) { return v.is_string() ? v.get<std::string>() : text(v); }

int64_t idOf(const Json& v) { return wholeNumber(v, 0); }

}  // namespace

Json Reservations::reservationRecord(const Row& row, bool withPatron) {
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

void Reservations::sendReadyNotice(const Row& reservation) {
    // Read afresh: the caller's row may predate the update that made it ready.
    Row row = db_->get(
        "SELECT r.id, r.user_id, r.book_id, r.expires_at, b.title FROM reservations r "
        "JOIN books b ON b.id = r.book_id WHERE r.id = ?",
        {field(reservation, "id")});
    if (row.is_null()) return;  // gone in the meantime: nothing to tell
    Notices(lib_).notifyOnce("reservation:" + std::to_string(idOf(row["id"])) + ":ready", idOf(row["user_id"]),
                             "reservation_ready", "Your reserved book is ready",
                             curlyQuoted(stored(row["title"])) + " is on the hold shelf for you until " +
                                 monthDayText(stored(row["expires_at"])) + ". Show your card at the QR Desk.",
                             "/book/" + std::to_string(idOf(row["book_id"])));
}

// Ready reservations: their ready notice if it has not gone out (one made ready at reservation
// time gets it here), and a last call the day before the hold lapses.
void Reservations::remindHolders() {
    const std::string tomorrow = calendar_.dateInDays(1);
    Notices notices(lib_);
    for (const Row& reservation : db_->all("SELECT r.*, b.title FROM reservations r JOIN books b ON b.id = r.book_id "
                                           "WHERE r.status = 'ready' ORDER BY r.id")) {
        sendReadyNotice(reservation);
        if (stored(reservation["expires_at"]).substr(0, 10) != tomorrow) continue;
        notices.notifyOnce("reservation:" + std::to_string(idOf(reservation["id"])) + ":expiring",
                           idOf(reservation["user_id"]), "reservation_expiring", "Pick up your reserved book",
                           curlyQuoted(stored(reservation["title"])) +
                               " is held for you until tomorrow. After that it goes to the next person.",
                           "/shelf");
    }
}

}  // namespace tomewright
