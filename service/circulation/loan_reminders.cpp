// The reminder pass for printed loans. It looks at the whole state every time; the notice keys
// make sure each event is told once, and each notice commits on its own, so one that fails
// costs only itself.
#include <algorithm>
#include <cmath>
#include <iostream>

#include "service/circulation/fines.h"
#include "service/circulation/loans.h"
#include "service/core/values.h"
#include "service/notices/notices.h"

namespace tomewright {
namespace {

std::string stored(const Json& v) { return v.is_string() ? v.get<std::string>() : text(v); }

int64_t idOf(const Json& v) { return wholeNumber(v, 0); }

}  // namespace

// Due in 0, 1 or 2 days, and overdue every k days counted from the first day late.
void Loans::remindBorrowers() {
    const std::string today = calendar_.today();
    const auto k = std::max<int64_t>(1, static_cast<int64_t>(std::trunc(setting("overdue_reminder_days"))));
    Notices notices(lib_);
    Fines fines(lib_);

    for (const Row& loan : db_->all(loanQuery() + " WHERE l.returned_at IS NULL ORDER BY l.id")) {
        const int64_t loanId = idOf(loan["id"]);
        try {
            const int64_t userId = idOf(loan["user_id"]);
            const std::string title = curlyQuoted(stored(loan["title"]));
            const std::string due = stored(loan["due_at"]);
            const long d = calendar_.daysUntil(due);
            const std::string key = "loan:" + std::to_string(loanId);

            if (d == 0) {
                notices.notifyOnce(key + ":due:0", userId, "due_today", "Due today",
                                   title + " is due back today. Return it at the QR Desk to avoid a fine.", "/shelf");
            } else if (d == 1) {
                notices.notifyOnce(key + ":due:1", userId, "due_soon", "Due tomorrow", title + " is due back tomorrow.",
                                   "/shelf");
            } else if (d == 2) {
                notices.notifyOnce(key + ":due:2", userId, "due_soon", "Due in 2 days",
                                   title + " is due back on " + weekdayMonthDayText(due) + ".", "/shelf");
            } else if (d < 0 && (-d - 1) % k == 0) {
                const int64_t n = -d;
                notices.notifyOnce(key + ":overdue:" + today, userId, "overdue", "Overdue book",
                                   title + " is " + std::to_string(n) + (n == 1 ? " day" : " days") +
                                       " late. Fine so far: " + fines.money(fines.fineFor(n)) +
                                       ". Please return it soon.",
                                   "/shelf");
            }
        } catch (const std::exception& e) {
            std::cerr << "Local maintenance failed: reminder for loan " << loanId << ": " << e.what() << std::endl;
        }
    }
}

}  // namespace tomewright
