// Lending upkeep: loans whose time is up and offers whose claim time has lapsed end at the first
// pass after their moment, and their licences go to the next in line; loans ending tomorrow and
// live offers get their notices. Each notice is keyed, so looking at the whole state on every
// pass tells each event once.
#include <iostream>

#include "service/core/values.h"
#include "service/ebooks/lending.h"
#include "service/notices/notices.h"

namespace tomewright {

void EbookLending::expireLoansAndOffers() {
    const std::string now = calendar_.now();
    // Only titles with something due are touched.
    const std::vector<Row> due = db_->all(
        "SELECT ebook_id FROM ebook_loans WHERE returned_at IS NULL AND due_at <= ?1 "
        "UNION SELECT ebook_id FROM ebook_waitlist WHERE notified_at IS NOT NULL AND expires_at <= ?1 "
        "ORDER BY ebook_id",
        {now});
    for (const Row& row : due) {
        const Json ebookId = row["ebook_id"];
        // One title per transaction: a failure undoes that title and ends the pass, and the next
        // pass tries again; the licences of titles done before it are already offered on.
        db_->transaction([&] {
            db_->run(
                "UPDATE ebook_loans SET returned_at = ?1, updated_at = ?1 "
                "WHERE ebook_id = ?2 AND returned_at IS NULL AND due_at <= ?1",
                {now, ebookId});
            db_->run("DELETE FROM ebook_waitlist WHERE ebook_id = ?2 AND notified_at IS NOT NULL AND expires_at <= ?1",
                     {now, ebookId});
            offerNext(ebookId.get<int64_t>());  // does nothing when the title has gone
        });
    }
}

void EbookLending::remindReaders() {
    const std::string tomorrow = calendar_.dateInDays(1);
    Notices notices(lib_);
    for (const Row& loan : db_->all("SELECT l.id, l.user_id, l.ebook_id, e.title FROM ebook_loans l "
                                    "JOIN ebooks e ON e.id = l.ebook_id "
                                    "WHERE l.returned_at IS NULL AND substr(l.due_at, 1, 10) = ? ORDER BY l.id",
                                    {tomorrow})) {
        // Each notice commits on its own; one that fails costs only itself.
        try {
            notices.notifyOnce("ebookloan:" + text(loan["id"]) + ":expiring", loan["user_id"].get<int64_t>(),
                               "ebook_expiring", "eBook loan ends tomorrow",
                               "Your loan of " + curlyQuoted(text(loan["title"])) + " ends tomorrow.",
                               "/ebook/" + text(loan["ebook_id"]));
        } catch (const std::exception& e) {
            std::cerr << "Local maintenance failed: reminder for e-book loan " << text(loan["id"]) << ": " << e.what()
                      << std::endl;
        }
    }
    for (const Row& entry : db_->all("SELECT id FROM ebook_waitlist WHERE notified_at IS NOT NULL AND expires_at > ? "
                                     "ORDER BY id",
                                     {calendar_.now()})) {
        try {
            sendOfferNotice(entry["id"].get<int64_t>());
        } catch (const std::exception& e) {
            std::cerr << "Local maintenance failed: offer notice for waitlist place " << text(entry["id"]) << ": "
                      << e.what() << std::endl;
        }
    }
}

}  // namespace tomewright
