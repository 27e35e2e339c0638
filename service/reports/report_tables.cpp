// The six tabular reports: rows, typed columns and the totals row of each.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

#include "service/circulation/fines.h"
#include "service/core/copy_code.h"
#include "service/core/values.h"
#include "service/patrons/card_code.h"
#include "service/reports/natural_order.h"
#include "service/reports/reports.h"

namespace tomewright {
namespace {

// One column of a report table; columnsOf turns a braced list of these into the array of {key,
// label, type} objects each table carries.
struct Column {
    const char* key;
    const char* label;
    const char* type;  // text, date, number or money
};

Json columnsOf(std::initializer_list<Column> columns) {
    Json list = Json::array();
    // Columns keep the order they are listed in, which is also the order RowBuilder adds the
    // fields of each row.
    for (const Column& c : columns) list.push_back(Json{{"key", c.key}, {"label", c.label}, {"type", c.type}});
    return list;
}

// Rows are built field by field in column order; appending skips the key search of operator[],
// which matters for reports of tens of thousands of rows.
class RowBuilder {
public:
    // The object type here takes reserve and emplace_back, so fields keep insertion order.
    // Reserving the count up front avoids regrowth while a row is filled.
    explicit RowBuilder(size_t fields) : row_(Json::value_t::object) { object().reserve(fields); }
    RowBuilder& add(const char* key, Json value) {
        // emplace_back does not look for an existing key, so each key must be added only once per
        // row.
        object().emplace_back(key, std::move(value));
        return *this;
    }
    // Moves the object out; take must be the last call on a builder.
    Json take() { return std::move(row_); }

private:
    Json::object_t& object() { return row_.get_ref<Json::object_t&>(); }
    Json row_;
};

// SQL NULL becomes JSON null; an empty string stays an empty string, unlike in dateAt.
Json textAt(const StepRow& r, int column) {
    if (r.isNull(column)) return nullptr;
    return std::string(r.text(column));
}

// The date part (YYYY-MM-DD) of a stored date or timestamp, or null when there is none.
Json dateAt(const StepRow& r, int column) {
    if (r.isNull(column)) return nullptr;
    std::string_view v = r.text(column);
    // An empty stored value, such as a returned_at of '', is also reported as no date.
    if (v.empty()) return nullptr;
    // A stored timestamp YYYY-MM-DD hh:mm:ss keeps its first ten characters; a value shorter than
    // ten is kept whole.
    return std::string(v.substr(0, 10));
}

// Rounds to two decimals: 12.3456 becomes 1234.56 hundredths, rounds to 1235 and gives 12.35.
double cents(double amount) { return std::round(amount * 100) / 100; }

// Only exactly 1 is singular: 1 gives "1 book", while 0 gives "0 books" and 3 gives "3 books".
std::string plural(int64_t n, const std::string& noun) { return std::to_string(n) + " " + noun + (n == 1 ? "" : "s"); }

std::string capitalised(std::string_view word) {
    std::string s(word);
    // Only an ASCII lowercase first byte is raised: "ready" gives "Ready", and other text is
    // returned unchanged.
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return s;
}

// Appended field by field: a braced Json{{...}} list would copy the rows it is given.
Json answer(const ReportKind& kind, const ReportRange& range, ReportTable table) {
    // Nine fields, matching the reserve. The table arrives by value, so its columns, rows and
    // totals are moved in, not copied.
    return RowBuilder(9)
        .add("key", kind.key)
        .add("title", kind.title)
        .add("as_of_today", kind.asOfToday)
        .add("columns", std::move(table.columns))
        .add("rows", std::move(table.rows))
        .add("totals", std::move(table.totals))
        .add("from", range.from)
        .add("to", range.to)
        .add("period", Reports::periodText(range))
        .take();
}

}  // namespace

const std::vector<ReportKind>& reportKinds() {
    // Built once on first use and shared afterwards. The third field is true for overdue,
    // inventory and patrons, the three reports reportFor builds without the range.
    static const std::vector<ReportKind> kinds = {
        {"circulation", "Circulation", false}, {"overdue", "Overdue books", true},
        {"fines", "Fines collected", false},   {"reservations", "Reservations", false},
        {"inventory", "Inventory", true},      {"patrons", "Patron list", true},
    };
    return kinds;
}

Json Reports::reportFor(const ReportKind& kind, const ReportRange& range) {
    // The key is copied into a std::string so each comparison below is a string comparison.
    const std::string key = kind.key;
    if (key == "circulation") return answer(kind, range, circulation(range));
    if (key == "overdue") return answer(kind, range, overdue());
    if (key == "fines") return answer(kind, range, fines(range));
    if (key == "reservations") return answer(kind, range, reservations(range));
    if (key == "inventory") return answer(kind, range, inventory());
    // Any key not matched above yields the patron list.
    return answer(kind, range, patrons());
}

// Merges print and e-book loans borrowed within the range into one list, ordered by borrow day and
// then by natural title order.
ReportTable Reports::circulation(const ReportRange& range) {
    const std::string today = calendar_.today();
    // Each line keeps its sort fields beside the finished row, so sorting never has to look inside
    // the JSON.
    struct Line {
        std::string date;
        SortKey title;
        Json row;
    };
    std::vector<Line> lines;
    size_t printRows = 0, ebookRows = 0;

    // Print loans first, then e-book loans; the stable sort below keeps that order among equals.
    db_->each(
        "SELECT l.borrowed_at, b.title, c.accession_number, u.name, u.library_number, l.due_at, l.returned_at "
        "FROM loans l LEFT JOIN book_copies c ON c.id = l.book_copy_id LEFT JOIN books b ON b.id = c.book_id "
        "LEFT JOIN users u ON u.id = l.user_id WHERE l.borrowed_at BETWEEN ? AND ? ORDER BY l.borrowed_at, l.id",
        {range.start, range.end}, [&](const StepRow& r) {
            const std::string due(r.text(5).substr(0, 10));
            const bool returned = !r.isNull(6) && !r.text(6).empty();
            // Dates compare as YYYY-MM-DD strings. Returned on the due day gives "Returned", and
            // one day after gives "Returned late". Unreturned with a due date before today gives
            // "Overdue"; due today is still "On loan".
            const char* status = returned ? (std::string(r.text(6).substr(0, 10)) > due ? "Returned late" : "Returned")
                                          : (due < today ? "Overdue" : "On loan");
            Json title = textAt(r, 1);
            // A null title sorts as the empty string, ahead of every named title on the same day.
            Line line{std::string(r.text(0).substr(0, 10)), SortKey(title.is_string() ? r.text(1) : ""), nullptr};
            line.row = RowBuilder(9)
                           .add("borrowed_at", line.date)
                           .add("type", "Print")
                           .add("title", std::move(title))
                           .add("copy", r.isNull(2) ? Json(nullptr) : Json(copyCode(r.text(2))))
                           .add("patron", textAt(r, 3))
                           .add("library_number", textAt(r, 4))
                           .add("due_at", dateAt(r, 5))
                           .add("returned_at", dateAt(r, 6))
                           .add("status", status)
                           .take();
            lines.push_back(std::move(line));
            ++printRows;
        });
    db_->each(
        "SELECT el.borrowed_at, e.title, u.name, u.library_number, el.due_at, el.returned_at "
        "FROM ebook_loans el LEFT JOIN ebooks e ON e.id = el.ebook_id LEFT JOIN users u ON u.id = el.user_id "
        "WHERE el.borrowed_at BETWEEN ? AND ? ORDER BY el.borrowed_at, el.id",
        {range.start, range.end}, [&](const StepRow& r) {
            // E-book loans have only two states: lateness is neither checked nor reported for
            // them.
            const bool returned = !r.isNull(5) && !r.text(5).empty();
            Json title = textAt(r, 1);
            Line line{std::string(r.text(0).substr(0, 10)), SortKey(title.is_string() ? r.text(1) : ""), nullptr};
            line.row = RowBuilder(9)
                           .add("borrowed_at", line.date)
                           .add("type", "eBook")
                           .add("title", std::move(title))
                           .add("copy", nullptr)
                           .add("patron", textAt(r, 2))
                           .add("library_number", textAt(r, 3))
                           .add("due_at", dateAt(r, 4))
                           .add("returned_at", dateAt(r, 5))
                           .add("status", returned ? "Returned" : "On loan")
                           .take();
            lines.push_back(std::move(line));
            ++ebookRows;
        });

    // Indices are sorted instead of the lines, so the JSON rows are moved only once, into their
    // final places.
    std::vector<size_t> order(lines.size());
    std::iota(order.begin(), order.end(), 0);
    // Compares by borrow day only, then by SortKey. The stable sort keeps query order for full
    // ties, so print loans stay ahead of e-book loans with the same day and title.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (lines[a].date != lines[b].date) return lines[a].date < lines[b].date;
        return lines[a].title < lines[b].title;
    });
    Json rows = Json::array();
    rows.get_ref<Json::array_t&>().reserve(lines.size());
    for (size_t i : order) rows.push_back(std::move(lines[i].row));

    // The totals row fills only the title column, for example "12 print, 3 eBook".
    return ReportTable{columnsOf({{"borrowed_at", "Borrowed", "date"},
                                  {"type", "Type", "text"},
                                  {"title", "Title", "text"},
                                  {"copy", "Copy", "text"},
                                  {"patron", "Patron", "text"},
                                  {"library_number", "Control no.", "text"},
                                  {"due_at", "Due", "date"},
                                  {"returned_at", "Returned", "date"},
                                  {"status", "Status", "text"}}),
                       std::move(rows),
                       Json{{"title", std::to_string(printRows) + " print, " + std::to_string(ebookRows) + " eBook"}}};
}

// Lists unreturned print loans due before today, whatever the range, with the fine each would
// carry if settled today.
ReportTable Reports::overdue() {
    const std::string today = calendar_.today();
    Fines fines(lib_);
    // Keyed by days late: many loans share a lateness, so fineFor runs once per distinct value.
    std::unordered_map<long, double> fineForDays;  // the rate is read once per distinct lateness
    Json rows = Json::array();
    double fineSum = 0;
    db_->each(
        "SELECT u.name, u.library_number, b.title, c.accession_number, l.due_at "
        "FROM loans l LEFT JOIN book_copies c ON c.id = l.book_copy_id LEFT JOIN books b ON b.id = c.book_id "
        "LEFT JOIN users u ON u.id = l.user_id WHERE l.returned_at IS NULL AND l.due_at < ? "
        "ORDER BY l.due_at, l.id",
        {today}, [&](const StepRow& r) {
            // A due date daysBetweenDates cannot read counts as 0 days late.
            const long days = daysBetweenDates(r.text(4), today).value_or(0);
            auto found = fineForDays.find(days);
            if (found == fineForDays.end()) found = fineForDays.emplace(days, fines.fineFor(days)).first;
            // Unrounded fines are summed here and rounded once, at the totals row.
            fineSum += found->second;
            rows.push_back(RowBuilder(7)
                               .add("patron", textAt(r, 0))
                               .add("library_number", textAt(r, 1))
                               .add("title", textAt(r, 2))
                               .add("copy", r.isNull(3) ? Json(nullptr) : Json(copyCode(r.text(3))))
                               .add("due_at", dateAt(r, 4))
                               .add("days_late", days)
                               .add("fine", numberValue(found->second))
                               .take());
        });
    Json totals = nullptr;
    // With no overdue loans the totals row stays null.
    if (!rows.empty())
        totals =
            Json{{"patron", plural(static_cast<int64_t>(rows.size()), "book")}, {"fine", numberValue(cents(fineSum))}};
    return ReportTable{columnsOf({{"patron", "Patron", "text"},
                                  {"library_number", "Control no.", "text"},
                                  {"title", "Title", "text"},
                                  {"copy", "Copy", "text"},
                                  {"due_at", "Due", "date"},
                                  {"days_late", "Days late", "number"},
                                  {"fine", "Fine so far", "money"}}),
                       std::move(rows), std::move(totals)};
}

// Lists fines paid within the range, with the amount, the days late it was charged for and who
// received it.
ReportTable Reports::fines(const ReportRange& range) {
    Json rows = Json::array();
    double sum = 0;
    // Left joins: a fine whose loan or book has gone is still money received; its title is null.
    db_->each(
        "SELECT f.paid_at, u.name, u.library_number, b.title, f.days_overdue, f.amount, h.name "
        "FROM fines f LEFT JOIN users u ON u.id = f.user_id LEFT JOIN loans l ON l.id = f.loan_id "
        "LEFT JOIN book_copies c ON c.id = l.book_copy_id LEFT JOIN books b ON b.id = c.book_id "
        "LEFT JOIN users h ON h.id = f.handled_by "
        "WHERE f.status = 'paid' AND f.paid_at BETWEEN ? AND ? ORDER BY f.paid_at, f.id",
        {range.start, range.end}, [&](const StepRow& r) {
            // Each row shows the stored amount; the total is rounded to cents only at the end.
            const double amount = r.real(5);
            sum += amount;
            rows.push_back(RowBuilder(7)
                               .add("paid_at", dateAt(r, 0))
                               .add("patron", textAt(r, 1))
                               .add("library_number", textAt(r, 2))
                               .add("title", textAt(r, 3))
                               .add("days_overdue", r.integer(4))
                               .add("amount", numberValue(amount))
                               .add("handled_by", textAt(r, 6))
                               .take());
        });
    // Waived fines add no rows. They are counted by updated_at falling in the range and appear
    // only in the totals text.
    const int64_t waived =
        db_->value("SELECT COUNT(*) FROM fines WHERE status = 'waived' AND updated_at BETWEEN ? AND ?",
                   {range.start, range.end})
            .get<int64_t>();
    std::string count = std::to_string(rows.size()) + " paid";
    // For example "3 paid, 1 waived"; the waived part is left out when it is 0. Unlike overdue,
    // this totals row is present even when no fine was paid.
    if (waived != 0) count += ", " + std::to_string(waived) + " waived";
    return ReportTable{columnsOf({{"paid_at", "Paid", "date"},
                                  {"patron", "Patron", "text"},
                                  {"library_number", "Control no.", "text"},
                                  {"title", "Title", "text"},
                                  {"days_overdue", "Days late", "number"},
                                  {"amount", "Amount", "money"},
                                  {"handled_by", "Received by", "text"}}),
                       std::move(rows), Json{{"patron", count}, {"amount", numberValue(cents(sum))}}};
}

// Lists reservations made within the range, and a totals row that counts them by status.
ReportTable Reports::reservations(const ReportRange& range) {
    Json rows = Json::array();
    // A short vector searched linearly; there are few statuses, and the vector keeps them in the
    // order first met.
    std::vector<std::pair<std::string, int64_t>> byStatus;  // in order of first appearance
    db_->each(
        "SELECT r.created_at, u.name, u.library_number, b.title, r.status, r.ready_at, r.expires_at "
        "FROM reservations r LEFT JOIN users u ON u.id = r.user_id LEFT JOIN books b ON b.id = r.book_id "
        "WHERE r.created_at BETWEEN ? AND ? ORDER BY r.created_at, r.id",
        {range.start, range.end}, [&](const StepRow& r) {
            // The raw status feeds the counts; only the displayed cell is capitalised.
            const std::string status(r.text(4));
            auto seen =
                std::find_if(byStatus.begin(), byStatus.end(), [&](const auto& s) { return s.first == status; });
            if (seen == byStatus.end())
                byStatus.emplace_back(status, 1);
            else
                ++seen->second;
            rows.push_back(RowBuilder(7)
                               .add("created_at", dateAt(r, 0))
                               .add("patron", textAt(r, 1))
                               .add("library_number", textAt(r, 2))
                               .add("title", textAt(r, 3))
                               .add("status", capitalised(status))
                               .add("ready_at", dateAt(r, 5))
                               .add("expires_at", dateAt(r, 6))
                               .take());
        });
    Json totals = nullptr;
    if (!rows.empty()) {
        std::string summary;
        for (const auto& [status, n] : byStatus)
            summary += (summary.empty() ? "" : ", ") + std::to_string(n) + " " + lower(status);
        // With no rows the totals row stays null, as in the overdue report.
        totals = Json{{"patron", summary}};
    }
    return ReportTable{columnsOf({{"created_at", "Reserved", "date"},
                                  {"patron", "Patron", "text"},
                                  {"library_number", "Control no.", "text"},
                                  {"title", "Title", "text"},
                                  {"status", "Status", "text"},
                                  {"ready_at", "Ready", "date"},
                                  {"expires_at", "Pick up by", "date"}}),
                       std::move(rows), std::move(totals)};
}

namespace {

// Per-title counts of the inventory, by book id: a flat table when the ids are dense (the usual
// case: ids are only ever added, and few titles are deleted), else a hash map. The flat table
// spares a hash look-up per title, which is most of the work when joining a large catalogue.
class CountsByBook {
public:
    // Per-title tallies, all starting at zero for a title that has none.
    struct Counts {
        int64_t copies = 0, withdrawn = 0, onLoan = 0, held = 0;
    };
    CountsByBook(int64_t maxId, int64_t titles) {
        // Flat when the largest id is at most four times the title count plus 1024. For 1000
        // titles, a max id of 3000 (3000 ≤ 5024) gives a table of 3001 entries, while a max id of
        // 10000 gives the map. An empty books table has max id 0 and a one-entry table.
        if (maxId >= 0 && maxId <= 4 * titles + 1024)
            flat_.resize(static_cast<size_t>(maxId) + 1);
        else
            sparse_.reserve(static_cast<size_t>(titles));
    }
    Counts& at(int64_t id) {
        // Ids that fall outside the flat table, or any id when the map was chosen, go to the map,
        // where operator[] creates a zero entry on first use.
        if (!flat_.empty() && id >= 0 && static_cast<size_t>(id) < flat_.size()) return flat_[static_cast<size_t>(id)];
        return sparse_[id];
    }

private:
    std::vector<Counts> flat_;
    std::unordered_map<int64_t, Counts> sparse_;
};

}  // namespace

// Each title's copies split into on shelf, on loan, on the hold shelf and withdrawn, with column
// sums in the totals row.
ReportTable Reports::inventory() {
    // Counts per title gathered in one pass over each table, then joined here: one query per title
    // would be a hundred thousand queries in a large catalogue.
    const Row size = db_->get("SELECT COUNT(*) AS titles, COALESCE(MAX(id), 0) AS max_id FROM books");
    // The title count sizes both the flat-table choice and the row reserve.
    const int64_t titleCount = size["titles"].get<int64_t>();
    CountsByBook counts(size["max_id"].get<int64_t>(), titleCount);
    db_->each("SELECT book_id, COUNT(*) FROM book_copies GROUP BY book_id", {},
              [&](const StepRow& r) { counts.at(r.integer(0)).copies = r.integer(1); });
    // Flags hold 1 or 0, so "withdrawn = 1" and "withdrawn <> 0" agree; the latter has an index.
    db_->each("SELECT book_id, COUNT(*) FROM book_copies WHERE withdrawn <> 0 GROUP BY book_id", {},
              [&](const StepRow& r) { counts.at(r.integer(0)).withdrawn = r.integer(1); });
    // Open loans are counted per title through the loaned copy's book_id.
    db_->each(
        "SELECT c.book_id, COUNT(*) FROM loans l CROSS JOIN book_copies c ON c.id = l.book_copy_id "
        "WHERE l.returned_at IS NULL GROUP BY c.book_id",
        {}, [&](const StepRow& r) { counts.at(r.integer(0)).onLoan = r.integer(1); });
    // Only reservations in status 'ready' count as held.
    db_->each("SELECT book_id, COUNT(*) FROM reservations WHERE status = 'ready' GROUP BY book_id", {},
              [&](const StepRow& r) { counts.at(r.integer(0)).held = r.integer(1); });

    Json rows = Json::array();
    rows.get_ref<Json::array_t&>().reserve(static_cast<size_t>(titleCount));
    int64_t sumCopies = 0, sumShelf = 0, sumLoan = 0, sumHold = 0, sumWithdrawn = 0;
    // Equal titles go by call number, which the index keeps beside the title.
    db_->each("SELECT id, title, call_number FROM books ORDER BY title, call_number, id", {}, [&](const StepRow& r) {
        // A title absent from every tally above gets all zeros.
        const CountsByBook::Counts c = counts.at(r.integer(0));
        const int64_t lendable = c.copies - c.withdrawn;
        // The hold shelf can hold only copies that are neither withdrawn nor on loan. With 5
        // copies, 1 withdrawn, 3 on loan and 2 ready, lendable is 4, one copy is free, and onHold
        // is 1 and onShelf 0.
        const int64_t onHold = std::min(c.held, std::max<int64_t>(0, lendable - c.onLoan));
        // Clamped at 0 for when open loans exceed lendable copies: 2 copies, 1 withdrawn and 2 on
        // loan give lendable 1, onHold 0 and onShelf 0.
        const int64_t onShelf = std::max<int64_t>(0, lendable - c.onLoan - onHold);
        sumCopies += c.copies;
        sumShelf += onShelf;
        sumLoan += c.onLoan;
        sumHold += onHold;
        sumWithdrawn += c.withdrawn;
        rows.push_back(RowBuilder(7)
                           .add("title", textAt(r, 1))
                           .add("call_number", textAt(r, 2))
                           .add("copies", c.copies)
                           .add("available", onShelf)
                           .add("on_loan", c.onLoan)
                           .add("on_hold", onHold)
                           .add("withdrawn", c.withdrawn)
                           .take());
    });
    // The count of titles comes from the rows actually produced, not from the earlier COUNT.
    const int64_t titles = static_cast<int64_t>(rows.size());
    return ReportTable{columnsOf({{"title", "Title", "text"},
                                  {"call_number", "Call number", "text"},
                                  {"copies", "Copies", "number"},
                                  {"available", "On shelf", "number"},
                                  {"on_loan", "On loan", "number"},
                                  {"on_hold", "Hold shelf", "number"},
                                  {"withdrawn", "Withdrawn", "number"}}),
                       std::move(rows),
                       Json{{"title", plural(titles, "title")},
                            {"copies", sumCopies},
                            {"available", sumShelf},
                            {"on_loan", sumLoan},
                            {"on_hold", sumHold},
                            {"withdrawn", sumWithdrawn}}};
}

// Lists every patron by name with card status, open loans and unpaid fines, whatever the range.
ReportTable Reports::patrons() {
    // Open loans and unpaid fines are each gathered in one grouped query, then looked up per
    // patron.
    std::unordered_map<int64_t, int64_t> openLoans;
    db_->each("SELECT user_id, COUNT(*) FROM loans WHERE returned_at IS NULL GROUP BY user_id", {},
              [&](const StepRow& r) { openLoans[r.integer(0)] = r.integer(1); });
    std::unordered_map<int64_t, double> unpaid;
    db_->each("SELECT user_id, SUM(amount) FROM fines WHERE status = 'unpaid' GROUP BY user_id", {},
              [&](const StepRow& r) { unpaid[r.integer(0)] = cents(r.real(1)); });

    // The card rule belongs to the card code area; patrons share few distinct (flag, end date)
    // pairs, so each pair is asked once.
    CardCodes cards(lib_);
    // Card status cache, keyed by the stored flag and the date part of valid_until.
    std::unordered_map<std::string, std::string> statusOf;
    Json rows = Json::array();
    // Reserved from a separate count of patrons, made before the listing query runs.
    rows.get_ref<Json::array_t&>().reserve(
        db_->value("SELECT COUNT(*) FROM users WHERE role = 'patron'").get<size_t>());
    int64_t sumLoans = 0;
    double sumFines = 0;
    db_->each(
        "SELECT id, library_number, name, category, is_active, valid_until, created_at FROM users "
        "WHERE role = 'patron' ORDER BY name, id",
        {}, [&](const StepRow& r) {
            const int64_t id = r.integer(0);
            Json active = r.value(4);  // read as stored: the flag may be 1 or text
            // dump() keeps a numeric 1 and a text "1" apart, for example `1|` against `"1"|`
            // followed by the date, so each stored form is asked separately.
            std::string cardKey = active.dump() + "|" + std::string(r.text(5).substr(0, 10));
            auto status = statusOf.find(cardKey);
            if (status == statusOf.end()) {
                const std::string word =
                    cards.cardStatus(Json{{"is_active", std::move(active)}, {"valid_until", r.value(5)}});
                status = statusOf.emplace(std::move(cardKey), capitalised(word)).first;
            }
            const auto loans = openLoans.find(id);
            const auto fines = unpaid.find(id);
            // A patron missing from either map has 0 open loans or 0 unpaid.
            const int64_t loanCount = loans == openLoans.end() ? 0 : loans->second;
            const double fineSum = fines == unpaid.end() ? 0 : fines->second;
            sumLoans += loanCount;
            // Sums per-patron amounts that are already rounded; the total is rounded once more for
            // the totals row.
            sumFines += fineSum;
            rows.push_back(RowBuilder(8)
                               .add("library_number", textAt(r, 1))
                               .add("name", textAt(r, 2))
                               .add("category", textAt(r, 3))
                               .add("card", status->second)
                               .add("valid_until", dateAt(r, 5))
                               .add("joined", dateAt(r, 6))
                               .add("active_loans", loanCount)
                               .add("unpaid_fines", numberValue(fineSum))
                               .take());
        });
    const int64_t patronCount = static_cast<int64_t>(rows.size());
    return ReportTable{columnsOf({{"library_number", "Control no.", "text"},
                                  {"name", "Name", "text"},
                                  {"category", "Category", "text"},
                                  {"card", "Card", "text"},
                                  {"valid_until", "Valid until", "date"},
                                  {"joined", "Joined", "date"},
                                  {"active_loans", "On loan", "number"},
                                  {"unpaid_fines", "Unpaid fines", "money"}}),
                       std::move(rows),
                       Json{{"name", plural(patronCount, "patron")},
                            {"active_loans", sumLoans},
                            {"unpaid_fines", numberValue(cents(sumFines))}}};
}

}  // namespace tomewright
