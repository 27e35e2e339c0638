// The reminder pass of the upkeep round and the reservation-ready notice. The pass looks at the
// whole state every time; the notice keys make sure each event is told once.
#include <algorithm>
#include <cmath>

#include "service/core/values.h"
#include "service/notices/notice_texts.h"
#include "service/router/local_backend.h"

namespace tomewright {
namespace {

std::string stored(const Json& v) { return v.is_string() ? v.get<std::string>() : text(v); }

int64_t idOf(const Json& v) { return wholeNumber(v, 0); }

// Due in 0, 1 or 2 days, and overdue every k days counted from the first day late.
void remindPrintLoans(LocalBackend& service) {
    const Calendar& calendar = service.calendar();
    const std::string today = calendar.today();
    const auto k = std::max<int64_t>(1, static_cast<int64_t>(std::trunc(service.setting("overdue_reminder_days", 3))));

    for (const Row& loan : service.db().all(LocalBackend::loanQuery() + " WHERE l.returned_at IS NULL ORDER BY l.id")) {
        const int64_t loanId = idOf(loan["id"]);
        const int64_t userId = idOf(loan["user_id"]);
        const std::string title = curlyQuoted(stored(loan["title"]));
        const std::string due = stored(loan["due_at"]);
        const long d = calendar.daysUntil(due);
        const std::string key = "loan:" + std::to_string(loanId);

        if (d == 0) {
            service.notifyOnce(key + ":due:0", userId, "due_today", "Due today",
                               title + " is due back today. Return it at the QR Desk to avoid a fine.", "/shelf");
        } else if (d == 1) {
            service.notifyOnce(key + ":due:1", userId, "due_soon", "Due tomorrow", title + " is due back tomorrow.",
                               "/shelf");
        } else if (d == 2) {
            service.notifyOnce(key + ":due:2", userId, "due_soon", "Due in 2 days",
                               title + " is due back on " + weekdayMonthDayText(due) + ".", "/shelf");
        } else if (d < 0 && (-d - 1) % k == 0) {
            const int64_t n = -d;
            service.notifyOnce(key + ":overdue:" + today, userId, "overdue", "Overdue book",
                               title + " is " + std::to_string(n) + (n == 1 ? " day" : " days") +
                                   " late. Fine so far: " + service.money(service.fineFor(n)) +
                                   ". Please return it soon.",
                               "/shelf");
        }
    }
}

// Ready reservations: their ready notice if it has not gone out (one made ready at reservation
// time gets it here), and a last call the day before the hold lapses.
void remindHeldReservations(LocalBackend& service) {
    const std::string tomorrow = service.calendar().dateInDays(1);
    for (const Row& reservation : service.db().all(
             "SELECT r.*, b.title FROM reservations r JOIN books b ON b.id = r.book_id "
             "WHERE r.status = 'ready' ORDER BY r.id")) {
        service.sendReadyNotice(reservation);
        if (stored(reservation["expires_at"]).substr(0, 10) != tomorrow) continue;
        service.notifyOnce("reservation:" + std::to_string(idOf(reservation["id"])) + ":expiring",
                           idOf(reservation["user_id"]), "reservation_expiring", "Pick up your reserved book",
                           curlyQuoted(stored(reservation["title"])) +
                               " is held for you until tomorrow. After that it goes to the next person.",
                           "/shelf");
    }
}

}  // namespace

void LocalBackend::sendReadyNotice(const Row& reservation) {
    // Read afresh: the caller's row may predate the update that made it ready.
    Row row = db_->get("SELECT r.id, r.user_id, r.book_id, r.expires_at, b.title FROM reservations r "
                       "JOIN books b ON b.id = r.book_id WHERE r.id = ?",
                       {field(reservation, "id")});
    if (row.is_null()) return;  // gone in the meantime: nothing to tell
    notifyOnce("reservation:" + std::to_string(idOf(row["id"])) + ":ready", idOf(row["user_id"]), "reservation_ready",
               "Your reserved book is ready",
               curlyQuoted(stored(row["title"])) + " is on the hold shelf for you until " +
                   monthDayText(stored(row["expires_at"])) + ". Show your card at the QR Desk.",
               "/book/" + std::to_string(idOf(row["book_id"])));
}

// Each step stands alone, so later kinds of reminder are one more step here.
void LocalBackend::sendReminders() {
    // One commit for the whole pass: a busy day's reminders would otherwise pay one disk flush each.
    db_->transaction([this] {
        remindPrintLoans(*this);
        remindHeldReservations(*this);
    });
}

}  // namespace tomewright
