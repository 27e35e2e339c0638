/*
 * Builds the patron home answer from five lists: the three e-books the user opened most recently,
 * with their pages; the four most recently saved e-books; every open loan; the six newest items
 * across e-books and books; and the six most read holdings this month. home gathers these lists
 * along with the greeting counts, and takes the borrowed count from the size of the loan list.
 */
#include "service/home/home.h"

#include <algorithm>

#include "service/catalogue/catalogue.h"
#include "service/circulation/loans.h"
#include "service/core/values.h"
#include "service/ebooks/ebooks.h"

namespace tomewright {

// Most recently opened first, with the progress id breaking ties between equal open times; a
// stored page that is not a number falls back to 0.
Json Home::recent(int64_t userId) {
    Ebooks records(lib_);
    Json list = Json::array();
    // E-books that left the holdings still show: the patron was reading them.
    for (const Row& row : db_->all("SELECT e.*, p.page AS progress_page FROM reading_progress p "
                                   "JOIN ebooks e ON e.id = p.ebook_id WHERE p.user_id = ? "
                                   "ORDER BY p.last_opened_at DESC, p.id DESC LIMIT 3",
                                   {userId}))
        list.push_back(Json{{"ebook", records.ebookRecord(row)}, {"page", wholeNumber(row["progress_page"], 0)}});
    return list;
}

// There is no holdings filter here, so a saved title that has left the holdings still shows.
Json Home::saved(int64_t userId) {
    Ebooks records(lib_);
    Json list = Json::array();
    for (const Row& row : db_->all("SELECT e.* FROM shelf_items s JOIN ebooks e ON e.id = s.ebook_id "
                                   "WHERE s.user_id = ? ORDER BY s.created_at DESC, s.id DESC LIMIT 4",
                                   {userId}))
        list.push_back(records.ebookRecord(row));
    return list;
}

// Sorted by soonest due and not limited, since home counts borrowed loans from the size of this
// list.
Json Home::openLoans(int64_t userId) {
    Loans loans(lib_);
    Json list = Json::array();
    for (const Row& row :
         db_->all(loanQuery() + " WHERE l.user_id = ? AND l.returned_at IS NULL ORDER BY l.due_at, l.id", {userId}))
        list.push_back(loans.loanRecord(row));
    return list;
}

Json Home::newInCollection() {
    struct Item {
        std::string createdAt;
        Json record;
    };
    std::vector<Item> items;
    Ebooks ebooks(lib_);
    for (const Row& row :
         db_->all("SELECT * FROM ebooks WHERE is_holding = 1 ORDER BY created_at DESC, id DESC LIMIT 6"))
        items.push_back({text(row["created_at"]), ebooks.ebookRecord(row)});
    // The six newest titles first, then their counts: counting every title to keep six would read
    // the whole catalogue.
    Catalogue catalogue(lib_);
    for (const Row& row : db_->all("SELECT id FROM books ORDER BY created_at DESC, id DESC LIMIT 6")) {
        const Row book = catalogue.bookWithCounts(row["id"].get<int64_t>());
        items.push_back({text(book["created_at"]), catalogue.bookRecord(book, true)});
    }
    // Newest first; a stable sort keeps e-books ahead of books created in the same second.
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return a.createdAt > b.createdAt; });
    Json list = Json::array();
    // Up to twelve candidates, at most six of each kind, are cut to six; when every e-book is
    // newer than every book, all six are e-books.
    for (size_t i = 0; i < items.size() && i < 6; ++i) list.push_back(std::move(items[i].record));
    return list;
}

// Counts this month's sessions per title, then keeps only holdings, so titles with no reads this
// month never appear; ties go by title, then id. The count is passed along as reads_count so that
// ebookRecord shows it.
Json Home::popularHoldings() {
    Ebooks records(lib_);
    Json list = Json::array();
    for (const Row& row : db_->all("SELECT e.*, t.n AS reads_count FROM "
                                   "(SELECT ebook_id, COUNT(*) AS n FROM reading_sessions WHERE created_at >= ? "
                                   " GROUP BY ebook_id) t JOIN ebooks e ON e.id = t.ebook_id WHERE e.is_holding = 1 "
                                   "ORDER BY t.n DESC, e.title, e.id LIMIT 6",
                                   {calendar_.monthStart()}))
        list.push_back(records.ebookRecord(row));
    return list;
}

Result Home::home(Context& ctx) {
    const int64_t userId = ctx.user["id"].get<int64_t>();
    Json loans = openLoans(userId);
    // One query gives both counts, with ?1 used for the user id in each subquery.
    const Row counts = db_->get(
        "SELECT (SELECT COUNT(*) FROM reading_progress WHERE user_id = ?1) AS in_progress, "
        "(SELECT COUNT(*) FROM shelf_items WHERE user_id = ?1) AS saved",
        {userId});
    return Json{{"counts",
                 {{"borrowed", static_cast<int64_t>(loans.size())},
                  {"in_progress", wholeNumber(counts["in_progress"], 0)},
                  {"saved", wholeNumber(counts["saved"], 0)}}},
                {"recent", recent(userId)},
                {"saved", saved(userId)},
                {"loans", std::move(loans)},
                {"new", newInCollection()},
                {"popular", popularHoldings()}};
}

}  // namespace tomewright
