// Analytics for the charts: totals of the period, twelve-month series and the ranked lists.
#include <cmath>

#include "service/core/values.h"
#include "service/reports/reports.h"

namespace tomewright {
namespace {

double cents(double amount) { return std::round(amount * 100) / 100; }

// Counts of one timestamp column over the twelve months, month by month: each is a range count on
// the column's index, which reads far less than grouping every row of the window by its month.
// Equal to grouping by the first seven characters between the window's start and `end`.
Json monthlySeries(Database& db, const std::string& table, const std::string& column, const std::string& filter,
                   const std::vector<ReportMonth>& months, const std::string& end) {
    const std::string where = "SELECT COUNT(*) FROM " + table + " WHERE " + filter + column + " >= ? AND " + column;
    Json counts = Json::array();
    for (size_t i = 0; i < months.size(); ++i) {
        const std::string from = months[i].key + "-01 00:00:00";
        if (i + 1 < months.size())
            counts.push_back(db.value(where + " < ?", {from, months[i + 1].key + "-01 00:00:00"}));
        else
            counts.push_back(db.value(where + " <= ?", {from, end}));
    }
    return counts;
}

}  // namespace

Json Reports::analyticsFor(const ReportRange& range) {
    const std::vector<ReportMonth> months = reportMonths(range.to);
    Json labels = Json::array();
    for (const ReportMonth& m : months) labels.push_back(m.label);
    const Params period = {range.start, range.end};

    auto count = [&](const char* sql) { return db_->value(sql, period).get<int64_t>(); };
    Json totals = {
        {"print_loans", count("SELECT COUNT(*) FROM loans WHERE borrowed_at BETWEEN ? AND ?")},
        {"returns", count("SELECT COUNT(*) FROM loans WHERE returned_at BETWEEN ? AND ?")},
        {"ebook_loans", count("SELECT COUNT(*) FROM ebook_loans WHERE borrowed_at BETWEEN ? AND ?")},
        {"reading_sessions", count("SELECT COUNT(*) FROM reading_sessions WHERE created_at BETWEEN ? AND ?")},
        {"new_patrons", count("SELECT COUNT(*) FROM users WHERE role = 'patron' AND created_at BETWEEN ? AND ?")},
        {"fines_collected", numberValue(cents(db_->value("SELECT COALESCE(SUM(amount), 0) FROM fines "
                                                         "WHERE status = 'paid' AND paid_at BETWEEN ? AND ?",
                                                         period)
                                                  .get<double>()))},
    };

    Json trend = {
        {"labels", labels},
        {"print", monthlySeries(*db_, "loans", "borrowed_at", "", months, range.end)},
        {"ebook", monthlySeries(*db_, "ebook_loans", "borrowed_at", "", months, range.end)},
    };

    // Ties in the ranked lists go by title, then by id so that equal titles keep one order.
    Json topBooks = Json::array();
    // CROSS JOIN keeps the period's loans as the outer loop (SQLite never reorders it): read
    // from the period index, joined by row id.
    db_->each(
        "SELECT b.id, b.title, b.author, COUNT(*) AS n FROM loans l "
        "CROSS JOIN book_copies c ON c.id = l.book_copy_id CROSS JOIN books b ON b.id = c.book_id "
        "WHERE l.borrowed_at BETWEEN ? AND ? GROUP BY b.id ORDER BY n DESC, b.title, b.id LIMIT 10",
        period, [&](const StepRow& r) {
            topBooks.push_back(
                Json{{"id", r.integer(0)}, {"title", r.value(1)}, {"author", r.value(2)}, {"count", r.integer(3)}});
        });
    Json topEbooks = Json::array();
    db_->each(
        "SELECT e.id, e.title, e.author, COUNT(*) AS n, COUNT(DISTINCT s.user_id) FROM reading_sessions s "
        "CROSS JOIN ebooks e ON e.id = s.ebook_id WHERE s.created_at BETWEEN ? AND ? "
        "GROUP BY e.id ORDER BY n DESC, e.title, e.id LIMIT 10",
        period, [&](const StepRow& r) {
            topEbooks.push_back(Json{{"id", r.integer(0)},
                                     {"title", r.value(1)},
                                     {"author", r.value(2)},
                                     {"count", r.integer(3)},
                                     {"readers", r.integer(4)}});
        });
    Json byCategory = Json::array();
    // Loans are counted per borrower first (from the period index alone), so each borrower's row
    // is read once; then grouped by the folded category, so that no category and an empty one make
    // one group.
    db_->each(
        "SELECT COALESCE(NULLIF(TRIM(u.category), ''), 'Uncategorized') AS group_name, SUM(t.n) AS n "
        "FROM (SELECT user_id, COUNT(*) AS n FROM loans WHERE borrowed_at BETWEEN ? AND ? GROUP BY user_id) t "
        "CROSS JOIN users u ON u.id = t.user_id GROUP BY group_name ORDER BY n DESC, group_name",
        period, [&](const StepRow& r) {
            byCategory.push_back(Json{{"category", r.value(0)}, {"count", r.integer(1)}});
        });

    Json newPatrons = {
        {"labels", labels},
        {"counts", monthlySeries(*db_, "users", "created_at", "role = 'patron' AND ", months, range.end)},
    };

    return Json{{"from", range.from},
                {"to", range.to},
                {"totals", std::move(totals)},
                {"trend", std::move(trend)},
                {"top_books", std::move(topBooks)},
                {"top_ebooks", std::move(topEbooks)},
                {"by_category", std::move(byCategory)},
                {"new_patrons", std::move(newPatrons)}};
}

}  // namespace tomewright
