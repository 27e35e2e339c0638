#include "service/dashboard/dashboard.h"

#include <cmath>

#include "service/circulation/loans.h"
#include "service/core/values.h"
#include "service/ebooks/ebooks.h"

namespace tomewright {
namespace {

double cents(double amount) { return std::round(amount * 100) / 100; }

}  // namespace

Json Dashboard::holdingsByType() {
    Json byType = Json::object();
    // Ties have no meaning on the screen; the type's name keeps them in one order.
    db_->each(
        "SELECT material_type, COUNT(*) AS n FROM ebooks WHERE is_holding = 1 "
        "GROUP BY material_type ORDER BY n DESC, material_type",
        {}, [&](const StepRow& r) { byType[std::string(r.text(0))] = r.integer(1); });
    return byType;
}

Json Dashboard::tiles(const Json& byType) {
    const std::string today = calendar_.today();
    const std::string monthStart = calendar_.monthStart();
    // Due dates are stored as "YYYY-MM-DD" or "YYYY-MM-DD 00:00:00"; either sorts before today's
    // "YYYY-MM-DD" exactly when its day is earlier, so the comparison can use the index.
    const Row t = db_->get(
        "SELECT "
        "(SELECT COUNT(*) FROM ebooks WHERE is_holding = 1) AS ebook_titles, "
        "(SELECT COUNT(*) FROM loans WHERE returned_at IS NULL) AS on_loan, "
        // Copies not withdrawn: all copies (counted without reading rows) less the withdrawn ones,
        // which are few; the flag is never null.
        "(SELECT COUNT(*) FROM book_copies) - (SELECT COUNT(*) FROM book_copies WHERE withdrawn <> 0) AS print_copies, "
        "(SELECT COUNT(*) FROM loans WHERE returned_at IS NULL AND due_at < ?1) AS overdue, "
        "(SELECT COUNT(*) FROM reading_sessions WHERE created_at >= ?2) AS reading_sessions, "
        "(SELECT COUNT(DISTINCT user_id) FROM reading_sessions WHERE created_at >= ?2) AS active_readers, "
        "(SELECT COUNT(*) FROM users WHERE role = 'patron' AND is_active = 1) AS patrons, "
        "(SELECT COUNT(*) FROM loans WHERE borrowed_at >= ?2) AS borrowed_this_month, "
        "(SELECT COUNT(*) FROM reservations WHERE status = 'waiting') AS reservations_waiting, "
        "(SELECT COUNT(*) FROM reservations WHERE status = 'ready') AS reservations_ready, "
        "(SELECT COALESCE(SUM(amount), 0) FROM fines WHERE status = 'unpaid') AS fines_unpaid, "
        "(SELECT COALESCE(SUM(amount), 0) FROM fines WHERE status = 'paid' AND paid_at >= ?2) "
        "  AS fines_collected_this_month",
        {today, monthStart});
    auto whole = [&](const char* name) { return wholeNumber(t[name], 0); };
    auto money = [&](const char* name) { return numberValue(cents(t[name].get<double>())); };
    return Json{{"ebook_titles", whole("ebook_titles")},
                {"material_types", static_cast<int64_t>(byType.size())},
                {"on_loan", whole("on_loan")},
                {"print_copies", whole("print_copies")},
                {"overdue", whole("overdue")},
                {"reading_sessions", whole("reading_sessions")},
                {"active_readers", whole("active_readers")},
                {"patrons", whole("patrons")},
                {"borrowed_this_month", whole("borrowed_this_month")},
                {"reservations_waiting", whole("reservations_waiting")},
                {"reservations_ready", whole("reservations_ready")},
                {"fines_unpaid", money("fines_unpaid")},
                {"fines_collected_this_month", money("fines_collected_this_month")}};
}

Json Dashboard::mostReadThisMonth() {
    Ebooks records(lib_);
    Json list = Json::array();
    // Every e-book counts, in the holdings or opened from an online source; only those read this
    // month can rank, so counting sessions first keeps this to the month's reading.
    for (const Row& row : db_->all("SELECT e.*, t.n AS reads_count FROM "
                                   "(SELECT ebook_id, COUNT(*) AS n FROM reading_sessions WHERE created_at >= ? "
                                   " GROUP BY ebook_id) t JOIN ebooks e ON e.id = t.ebook_id "
                                   "ORDER BY t.n DESC, e.title, e.id LIMIT 6",
                                   {calendar_.monthStart()}))
        list.push_back(records.ebookRecord(row));
    return list;
}

Json Dashboard::oldestOverdue() {
    Loans loans(lib_);
    Json list = Json::array();
    for (const Row& row :
         db_->all(loanQuery() + " WHERE l.returned_at IS NULL AND l.due_at < ? ORDER BY l.due_at, l.id LIMIT 10",
                  {calendar_.today()}))
        list.push_back(loans.loanRecord(row));
    return list;
}

Result Dashboard::dashboard(Context&) {
    Json byType = holdingsByType();
    Json tileFigures = tiles(byType);
    return Json{{"tiles", std::move(tileFigures)},
                {"popular", mostReadThisMonth()},
                {"by_type", std::move(byType)},
                {"overdue", oldestOverdue()}};
}

}  // namespace tomewright
