// Analytics for the charts: totals of the period, twelve-month series and the ranked lists.
#include <cmath>
#include <map>

#include "service/core/values.h"
#include "service/reports/reports.h"

namespace tomewright {
namespace {

double cents(double amount) { return std::round(amount * 100) / 100; }

// Counts by month key ("YYYY-MM") laid over the twelve months, 0 for a month without any.
Json monthlySeries(Database& db, const std::string& sql, const Params& params, const std::vector<ReportMonth>& months) {
    std::map<std::string, int64_t> byMonth;
    db.each(sql, params, [&](const StepRow& r) { byMonth[std::string(r.text(0))] = r.integer(1); });
    Json counts = Json::array();
    for (const ReportMonth& m : months) {
        auto found = byMonth.find(m.key);
        counts.push_back(found == byMonth.end() ? 0 : found->second);
    }
    return counts;
}

}  // namespace

Json Reports::analyticsFor(const ReportRange& range) {
    const std::vector<ReportMonth> months = reportMonths(range.to);
    Json labels = Json::array();
    for (const ReportMonth& m : months) labels.push_back(m.label);
    const std::string windowStart = months.front().key + "-01 00:00:00";
    const Params period = {range.start, range.end};
    const Params window = {windowStart, range.end};

    auto count = [&](const char* sql) { return db_->value(sql, period).get<int64_t>(); };
    Json totals = {
        {"print_loans", count("SELECT COUNT(*) FROM loans WHERE borrowed_at BETWEEN ? AND ?")},
        {"returns", count("SELECT COUNT(*) FROM loans WHERE returned_at BETWEEN ? AND ?")},
        {"ebook_loans", count("SELECT COUNT(*) FROM ebook_loans WHERE borrowed_at BETWEEN ? AND ?")},
        {"reading_sessions", count("SELECT COUNT(*) FROM reading_sessions WHERE created_at BETWEEN ? AND ?")},
        {"new_patrons", count("SELECT COUNT(*) FROM users WHERE role = 'patron' AND created_at BETWEEN ? AND ?")},
        {"fines_collected",
         numberValue(cents(db_->value("SELECT COALESCE(SUM(amount), 0) FROM fines "
                                      "WHERE status = 'paid' AND paid_at BETWEEN ? AND ?",
                                      period)
                               .get<double>()))},
    };

    Json trend = {
        {"labels", labels},
        {"print", monthlySeries(*db_,
                                "SELECT substr(borrowed_at, 1, 7) AS month, COUNT(*) FROM loans "
                                "WHERE borrowed_at BETWEEN ? AND ? GROUP BY month",
                                window, months)},
        {"ebook", monthlySeries(*db_,
                                "SELECT substr(borrowed_at, 1, 7) AS month, COUNT(*) FROM ebook_loans "
                                "WHERE borrowed_at BETWEEN ? AND ? GROUP BY month",
                                window, months)},
    };

    // Ties in the ranked lists go by title, then by id so that equal titles keep one order.
    Json topBooks = Json::array();
    db_->each("SELECT b.id, b.title, b.author, COUNT(*) AS n FROM loans l "
              "JOIN book_copies c ON c.id = l.book_copy_id JOIN books b ON b.id = c.book_id "
              "WHERE l.borrowed_at BETWEEN ? AND ? GROUP BY b.id ORDER BY n DESC, b.title, b.id LIMIT 10",
              period, [&](const StepRow& r) {
                  topBooks.push_back(
                      Json{{"id", r.integer(0)}, {"title", r.value(1)}, {"author", r.value(2)}, {"count", r.integer(3)}});
              });
    Json topEbooks = Json::array();
    db_->each("SELECT e.id, e.title, e.author, COUNT(*) AS n, COUNT(DISTINCT s.user_id) FROM reading_sessions s "
              "JOIN ebooks e ON e.id = s.ebook_id WHERE s.created_at BETWEEN ? AND ? "
              "GROUP BY e.id ORDER BY n DESC, e.title, e.id LIMIT 10",
              period, [&](const StepRow& r) {
                  topEbooks.push_back(Json{{"id", r.integer(0)},
                                           {"title", r.value(1)},
                                           {"author", r.value(2)},
                                           {"count", r.integer(3)},
                                           {"readers", r.integer(4)}});
              });
    Json byCategory = Json::array();
    // Grouped by the folded name (not u.category itself), so that no category and an empty one
    // make one group.
    db_->each("SELECT COALESCE(NULLIF(TRIM(u.category), ''), 'Uncategorized') AS group_name, COUNT(*) AS n "
              "FROM loans l JOIN users u ON u.id = l.user_id WHERE l.borrowed_at BETWEEN ? AND ? "
              "GROUP BY group_name ORDER BY n DESC, group_name",
              period, [&](const StepRow& r) { byCategory.push_back(Json{{"category", r.value(0)}, {"count", r.integer(1)}}); });

    Json newPatrons = {
        {"labels", labels},
        {"counts", monthlySeries(*db_,
                                 "SELECT substr(created_at, 1, 7) AS month, COUNT(*) FROM users "
                                 "WHERE role = 'patron' AND created_at BETWEEN ? AND ? GROUP BY month",
                                 window, months)},
    };

    return Json{{"from", range.from},         {"to", range.to},         {"totals", std::move(totals)},
                {"trend", std::move(trend)},  {"top_books", std::move(topBooks)}, {"top_ebooks", std::move(topEbooks)},
                {"by_category", std::move(byCategory)}, {"new_patrons", std::move(newPatrons)}};
}

}  // namespace tomewright
