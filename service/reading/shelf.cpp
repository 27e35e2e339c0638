// The patron's shelf: print loans, saved titles, reading history and bookmarks, reservations,
// fines, e-book loans and waitlist places in one answer for the shelf screen.
#include "service/circulation/fines.h"
#include "service/circulation/loans.h"
#include "service/core/values.h"
#include "service/ebooks/ebooks.h"
#include "service/ebooks/lending.h"
#include "service/reading/reading.h"
#include "service/reservations/reservations.h"

namespace tomewright {

// Builds every section from the requesting user's id and returns them in one object. Each e-book
// mentioned in any section is loaded through `record`, once per row, even when the same title
// appears in several sections.
Result Reading::shelf(Context& ctx) {
    const Json& userId = ctx.user["id"];
    Ebooks ebooks(lib_);
    // E-books inside the shelf are records without the reads count.
    auto record = [&](const Json& ebookId) {
        return ebooks.ebookRecord(ebooks.ebookRow(ebookId.get<int64_t>(), false));
    };

    Loans loans(lib_);
    Json printLoans = Json::array();
    // Open loans sort first (returned_at null or empty), then all loans by due date and id. The
    // list stops at 50, so old returned loans drop off first.
    for (const Row& row : db_->all(loanQuery() + " WHERE l.user_id = ? ORDER BY CASE WHEN l.returned_at IS NULL "
                                                 "OR l.returned_at = '' THEN 0 ELSE 1 END, l.due_at, l.id LIMIT 50",
                                   {userId}))
        printLoans.push_back(loans.loanRecord(row));

    Json saved = Json::array();
    // Newest saves first; the id breaks ties between items saved at the same timestamp.
    for (const Row& row :
         db_->all("SELECT ebook_id FROM shelf_items WHERE user_id = ? ORDER BY created_at DESC, id DESC", {userId}))
        saved.push_back(record(row["ebook_id"]));

    Json history = Json::array();
    // The 30 most recently opened titles, with the page reached in each; a missing page reads as
    // 0.
    for (const Row& row : db_->all("SELECT ebook_id, page, last_opened_at FROM reading_progress WHERE user_id = ? "
                                   "ORDER BY last_opened_at DESC, id DESC LIMIT 30",
                                   {userId}))
        history.push_back(Json{{"ebook", record(row["ebook_id"])},
                               {"page", wholeNumber(row["page"], 0)},
                               {"last_opened_at", recordTimestamp(row["last_opened_at"])}});

    Json bookmarks = Json::array();
    // Bookmarks are grouped by e-book, and pages run ascending within each group.
    for (const Row& row :
         db_->all("SELECT ebook_id, page FROM bookmarks WHERE user_id = ? ORDER BY ebook_id, page", {userId}))
        bookmarks.push_back(Json{{"ebook", record(row["ebook_id"])}, {"page", row["page"]}});

    // The patron's own reservation list has the order the shelf wants: ready first, then oldest.
    Json reservations = Reservations(lib_).myReservations(ctx).body["data"];

    Fines fines(lib_);
    // The id is converted once and shared by finesOf and unpaidFines below.
    const int64_t userNumber = userId.get<int64_t>();

    EbookLending lending(lib_);
    Json ebookLoans = Json::array();
    // Only loans without a returned_at are listed, soonest due first. days_left comes from the
    // calendar and the stored due timestamp.
    for (const Row& row : db_->all("SELECT id, ebook_id, borrowed_at, due_at FROM ebook_loans "
                                   "WHERE user_id = ? AND returned_at IS NULL ORDER BY due_at, id",
                                   {userId}))
        ebookLoans.push_back(Json{{"id", row["id"]},
                                  {"ebook", record(row["ebook_id"])},
                                  {"borrowed_at", recordTimestamp(row["borrowed_at"])},
                                  {"due_at", recordTimestamp(row["due_at"])},
                                  {"days_left", calendar_.daysLeft(text(row["due_at"]))}});
    Json waitlist = Json::array();
    for (const Row& entry :
         db_->all("SELECT * FROM ebook_waitlist WHERE user_id = ? ORDER BY created_at, id", {userId})) {
        Json place = lending.waitlistPlace(entry);
        waitlist.push_back(Json{{"ebook", record(entry["ebook_id"])},
                                {"rank", place["rank"]},
                                {"offer_expires_at", place["offer_expires_at"]}});
    }

    // Section arrays are moved into the answer; fines and the unpaid total are computed here, when
    // the object is built.
    return Json{{"loans", std::move(printLoans)},
                {"saved", std::move(saved)},
                {"history", std::move(history)},
                {"bookmarks", std::move(bookmarks)},
                {"reservations", std::move(reservations)},
                {"fines", fines.finesOf(userNumber)},
                {"unpaid_fines", numberValue(fines.unpaidFines(userNumber))},
                {"ebook_loans", std::move(ebookLoans)},
                {"ebook_waitlist", std::move(waitlist)}};
}

}  // namespace tomewright
