// E-book lending: licence arithmetic, the lending status, borrowing, returning and the waitlist.
// Times compare as stored text (year first, zero-padded), which orders them as moments.
#include "service/ebooks/lending.h"

#include <chrono>
#include <cmath>

#include "service/accounts/accounts.h"
#include "service/circulation/fines.h"
#include "service/core/values.h"
#include "service/ebooks/ebooks.h"
#include "service/notices/notices.h"
#include "service/patrons/card_code.h"

namespace tomewright {
namespace {

// Stored licence count, falling back to 1 when unreadable. Unlike the record, no floor of 1 is
// applied here.
int64_t totalOf(const Row& ebook) { return wholeNumber(field(ebook, "total_licenses"), 1); }

int64_t idOf(const Json& v) { return wholeNumber(v, 0); }

// Every lending refusal is a validation error on the field "ebook"; it never returns, so callers
// can use it as a guard.
[[noreturn]] void refuse(const std::string& message) { throw ApiError::validation("ebook", message); }

}  // namespace

// Free titles and staff always read. A patron needs an open loan on this title; a waitlist offer
// alone does not open the file.
bool EbookLending::canRead(const Row& user, const Row& ebook) {
    if (!requiresLoan(ebook) || isStaff(user)) return true;
    return !db_->value("SELECT 1 FROM ebook_loans WHERE user_id = ? AND ebook_id = ? AND returned_at IS NULL",
                       {field(user, "id"), field(ebook, "id")})
                .is_null();
}

// Total minus open loans minus live offers, floored at 0. When a patron is given, that patron's
// own offer is left out, so a held licence counts as free to them alone. Example: 1 licence, no
// loans, an offer to patron 7 gives 1 for patron 7 and 0 for everyone else.
int64_t EbookLending::availableLicenses(const Row& ebook, std::optional<int64_t> patron) {
    const Json& id = field(ebook, "id");
    const std::string now = calendar_.now();
    const int64_t loans =
        db_->value("SELECT COUNT(*) FROM ebook_loans WHERE ebook_id = ? AND returned_at IS NULL", {id}).get<int64_t>();
    const int64_t offers =
        patron ? db_->value(
                        "SELECT COUNT(*) FROM ebook_waitlist WHERE ebook_id = ? AND notified_at IS NOT NULL "
                        "AND expires_at > ? AND user_id <> ?",
                        {id, now, *patron})
                     .get<int64_t>()
               : db_->value(
                        "SELECT COUNT(*) FROM ebook_waitlist WHERE ebook_id = ? AND notified_at IS NOT NULL "
                        "AND expires_at > ?",
                        {id, now})
                     .get<int64_t>();
    return std::max<int64_t>(0, totalOf(ebook) - loans - offers);
}

// A title's own loan_days wins when non-zero; a zero, or a missing value read as 0, falls back to
// the ebook_loan_days setting.
int64_t EbookLending::loanDays(const Row& ebook) {
    const int64_t own = wholeNumber(field(ebook, "loan_days"), 0);
    return own != 0 ? own : static_cast<int64_t>(setting("ebook_loan_days"));
}

// Rank counts only entries still waiting (not yet offered) ahead by position. With position 1
// offered and positions 2 and 4 waiting, the entry at 4 gets 1 + 1 = 2.
int64_t EbookLending::waitRank(int64_t ebookId, int64_t position) {
    return 1 + db_->value(
                      "SELECT COUNT(*) FROM ebook_waitlist WHERE ebook_id = ? AND notified_at IS NULL "
                      "AND position < ?",
                      {ebookId, position})
                   .get<int64_t>();
}

Json EbookLending::waitlistPlace(const Row& entry) {
    // An offer is live while its expires_at text sorts after now. Rank 0 marks a copy being held
    // for this patron.
    const bool offered = !field(entry, "notified_at").is_null() && text(field(entry, "expires_at")) > calendar_.now();
    if (offered) return Json{{"rank", 0}, {"offer_expires_at", recordTimestamp(entry["expires_at"])}};
    // A lapsed offer shows its patron a place as if still waiting until the expiry pass removes it.
    return Json{{"rank", waitRank(idOf(entry["ebook_id"]), idOf(entry["position"]))}, {"offer_expires_at", nullptr}};
}

Json EbookLending::lendingStatus(const Row& user, const Row& ebook) {
    const Json& userId = field(user, "id");
    const int64_t ebookId = idOf(field(ebook, "id"));
    Json loan = nullptr;
    // When several open loans exist, the one with the lowest id is reported.
    if (const Row open = db_->get("SELECT id, borrowed_at, due_at FROM ebook_loans WHERE user_id = ? AND ebook_id = ? "
                                  "AND returned_at IS NULL ORDER BY id LIMIT 1",
                                  {userId, ebookId});
        !open.is_null())
        loan = Json{{"id", open["id"]},
                    {"borrowed_at", recordTimestamp(open["borrowed_at"])},
                    {"due_at", recordTimestamp(open["due_at"])},
                    {"days_left", calendar_.daysLeft(text(open["due_at"]))}};
    Json waitlist = nullptr;
    if (const Row entry =
            db_->get("SELECT * FROM ebook_waitlist WHERE user_id = ? AND ebook_id = ?", {userId, ebookId});
        !entry.is_null()) {
        waitlist = waitlistPlace(entry);
        // waiting counts every entry on this title not yet offered, the patron's own included when
        // still waiting.
        waitlist["waiting"] =
            db_->value("SELECT COUNT(*) FROM ebook_waitlist WHERE ebook_id = ? AND notified_at IS NULL", {ebookId});
    }
    // The user's id is passed so that their own live offer shows as a free licence they can
    // borrow.
    return Json{{"requires_loan", requiresLoan(ebook)}, {"can_read", canRead(user, ebook)},
                {"total_licenses", totalOf(ebook)},     {"available_licenses", availableLicenses(ebook, idOf(userId))},
                {"loan_days", loanDays(ebook)},         {"loan", std::move(loan)},
                {"waitlist", std::move(waitlist)}};
}

// Refusal order: a title free to read, then staff, then an inactive card, then an expired card,
// then fines. The first failing check gives the message.
void EbookLending::ensureCanLend(const Row& user, const Row& ebook) {
    if (!requiresLoan(ebook)) refuse("This eBook is free to read — there is no need to borrow it.");
    if (isStaff(user)) refuse("Librarians can read every eBook without borrowing it.");
    // The card before the fines here (the desk's gate for print books asks the other way round).
    const std::string status = CardCodes(lib_).cardStatus(user);
    if (status == "inactive") refuse("Your library card is inactive. Please see the librarian.");
    if (status == "expired") refuse("Your library card has expired. Please renew it at the desk.");
    Fines fines(lib_);
    const double owed = fines.unpaidFines(idOf(user["id"]));
    // Whole cents: fines exactly at the ceiling still borrow.
    if (std::llround(owed * 100) > std::llround(setting("max_unpaid_fine") * 100))
        refuse("You have " + fines.money(owed) + " in unpaid fines. Please settle them at the desk before borrowing.");
}

// Rereads the title without reads_count, so the returned status reflects the change just written.
Json EbookLending::answer(const std::string& message, const Context& ctx, int64_t ebookId) {
    const Row fresh = Ebooks(lib_).ebookRow(ebookId, false);
    return Json{{"message", message}, {"lending", lendingStatus(ctx.user, fresh)}};
}

// Checks run in this order: lending gate, an existing open loan, the patron's loan limit, then a
// free licence. Only then is anything written.
Result EbookLending::borrowEbook(Context& ctx) {
    const Row ebook = Ebooks(lib_).loadEbook(ctx);
    const int64_t ebookId = idOf(ebook["id"]);
    const int64_t userId = idOf(ctx.user["id"]);
    ensureCanLend(ctx.user, ebook);
    if (!db_->value("SELECT 1 FROM ebook_loans WHERE user_id = ? AND ebook_id = ? AND returned_at IS NULL",
                    {userId, ebookId})
             .is_null())
        refuse("You already borrowed this eBook.");
    const double limit = setting("max_ebook_loans");
    const int64_t open =
        db_->value("SELECT COUNT(*) FROM ebook_loans WHERE user_id = ? AND returned_at IS NULL", {userId})
            .get<int64_t>();
    // The open count is compared to the setting as a double; with a limit of 3, three open loans
    // already refuse a fourth.
    if (static_cast<double>(open) >= limit)
        refuse("You can borrow up to " + numberText(limit) + " eBooks at a time. Return one first.");
    // The patron's own offer counts as free here, so the offered patron can borrow while everyone
    // else is told all copies are out.
    if (availableLicenses(ebook, userId) == 0) {
        const int64_t total = totalOf(ebook);
        refuse("All " + std::to_string(total) + (total == 1 ? " copy" : " copies") +
               " of this eBook are on loan. Join the waitlist to be next.");
    }

    // A loan of n days ends n × 24 hours later, to the second.
    const std::string due = calendar_.nowPlus(std::chrono::hours(24 * loanDays(ebook)));
    db_->transaction([&] {
        const std::string now = calendar_.now();
        // Removing the patron's waitlist entry also ends any offer held for them, so the licence
        // is counted once, by the new loan, rather than twice.
        db_->run("DELETE FROM ebook_waitlist WHERE user_id = ? AND ebook_id = ?", {userId, ebookId});
        db_->run(
            "INSERT INTO ebook_loans (user_id, ebook_id, borrowed_at, due_at, returned_at, created_at, updated_at) "
            "VALUES (?, ?, ?, ?, NULL, ?, ?)",
            {userId, ebookId, now, due, now, now});
    });
    return created(answer("Borrowed until " + monthDayYearTimeText(due) + ".", ctx, ebookId));
}

// Returning closes only the oldest open loan of this patron on this title.
Result EbookLending::returnEbook(Context& ctx) {
    const Row ebook = Ebooks(lib_).loadEbook(ctx);
    const int64_t ebookId = idOf(ebook["id"]);
    // No lending check: a lapsed card or unpaid fines never keep a patron from giving a copy back.
    const Json loanId = db_->value(
        "SELECT id FROM ebook_loans WHERE user_id = ? AND ebook_id = ? AND returned_at IS NULL ORDER BY id LIMIT 1",
        {ctx.user["id"], ebookId});
    if (loanId.is_null()) refuse("You don't have this eBook on loan.");
    // Closing the loan and offering the freed licence share one transaction, so both are written
    // together.
    db_->transaction([&] {
        const std::string now = calendar_.now();
        db_->run("UPDATE ebook_loans SET returned_at = ?, updated_at = ? WHERE id = ?", {now, now, loanId});
        offerNext(ebookId);
    });
    return answer("eBook returned. Thank you!", ctx, ebookId);
}

// Uses the same gate as borrowing, then refuses while a copy is free to this patron, so the list
// only grows when every licence is taken.
Result EbookLending::joinWaitlist(Context& ctx) {
    const Row ebook = Ebooks(lib_).loadEbook(ctx);
    const int64_t ebookId = idOf(ebook["id"]);
    const int64_t userId = idOf(ctx.user["id"]);
    ensureCanLend(ctx.user, ebook);
    if (!db_->value("SELECT 1 FROM ebook_loans WHERE user_id = ? AND ebook_id = ? AND returned_at IS NULL",
                    {userId, ebookId})
             .is_null())
        refuse("You already have this eBook on loan.");
    if (!db_->value("SELECT 1 FROM ebook_waitlist WHERE user_id = ? AND ebook_id = ?", {userId, ebookId}).is_null())
        refuse("You're already on the waitlist for this eBook.");
    if (availableLicenses(ebook, userId) > 0) refuse("A copy is free right now — borrow it instead.");

    // The position is one above the highest on this title, so an empty list starts at 1. Reading
    // and inserting sit in one transaction.
    const int64_t position = db_->transaction([&] {
        const int64_t next =
            db_->value("SELECT COALESCE(MAX(position), 0) + 1 FROM ebook_waitlist WHERE ebook_id = ?", {ebookId})
                .get<int64_t>();
        const std::string now = calendar_.now();
        db_->run(
            "INSERT INTO ebook_waitlist (user_id, ebook_id, position, notified_at, expires_at, created_at, "
            "updated_at) VALUES (?, ?, ?, NULL, NULL, ?, ?)",
            {userId, ebookId, next, now, now});
        return next;
    });
    // The shown rank leaves out entries already offered, so it can be lower than the stored
    // position.
    return created(answer("You're #" + std::to_string(waitRank(ebookId, position)) +
                              " on the waitlist. We'll let you know when a copy is free.",
                          ctx, ebookId));
}

Result EbookLending::leaveWaitlist(Context& ctx) {
    const Row ebook = Ebooks(lib_).loadEbook(ctx);
    const int64_t ebookId = idOf(ebook["id"]);
    const Row entry = db_->get("SELECT id, notified_at FROM ebook_waitlist WHERE user_id = ? AND ebook_id = ?",
                               {ctx.user["id"], ebookId});
    // Leaving is allowed whatever the card or fines, like returning.
    if (entry.is_null()) refuse("You're not on the waitlist for this eBook.");
    db_->transaction([&] {
        db_->run("DELETE FROM ebook_waitlist WHERE id = ?", {entry["id"]});
        // An offer held a licence back; it goes to the next in line at once.
        if (!entry["notified_at"].is_null()) offerNext(ebookId);
    });
    return answer("You left the waitlist.", ctx, ebookId);
}

// Offers up to the number of free licences, counting every live offer with no patron left out, to
// the waiting entries in order of position, then id. With 2 free and 3 waiting, only the first two
// get offers. Returns the user ids that received an offer.
std::vector<int64_t> EbookLending::offerNext(int64_t ebookId) {
    return db_->transaction([&] {
        std::vector<int64_t> offered;
        const Row ebook = Ebooks(lib_).ebookRow(ebookId, false);
        // A title that no longer exists offers nothing.
        if (ebook.is_null()) return offered;
        const int64_t free = availableLicenses(ebook);
        if (free == 0) return offered;
        const std::string now = calendar_.now();
        // Each offer lasts ebook_claim_hours from now, taken as whole hours.
        const std::string claimEnd =
            calendar_.nowPlus(std::chrono::hours(static_cast<int64_t>(setting("ebook_claim_hours"))));
        for (const Row& entry : db_->all("SELECT id, user_id FROM ebook_waitlist WHERE ebook_id = ? AND notified_at "
                                         "IS NULL ORDER BY position, id LIMIT ?",
                                         {ebookId, free})) {
            db_->run("UPDATE ebook_waitlist SET notified_at = ?, expires_at = ?, updated_at = ? WHERE id = ?",
                     {now, claimEnd, now, entry["id"]});
            // The notice is sent after the update so that it reads the new notified_at and
            // expires_at.
            sendOfferNotice(idOf(entry["id"]));
            offered.push_back(idOf(entry["user_id"]));
        }
        return offered;
    });
}

void EbookLending::sendOfferNotice(int64_t entryId) {
    const Row entry = db_->get(
        "SELECT w.id, w.user_id, w.ebook_id, w.notified_at, w.expires_at, e.title "
        "FROM ebook_waitlist w JOIN ebooks e ON e.id = w.ebook_id WHERE w.id = ?",
        {entryId});
    // Rereads the entry joined with its title, so the notice shows the title and the stored
    // expiry.
    if (entry.is_null() || entry["notified_at"].is_null()) return;  // the place has gone meanwhile
    // The offer's own moment is in the key, so a later offer to the same place is a new notice.
    Notices(lib_).notifyOnce("waitlist:" + std::to_string(entryId) + ":offer:" + text(entry["notified_at"]),
                             idOf(entry["user_id"]), "ebook_available", "Your eBook is available",
                             "A copy of " + curlyQuoted(text(entry["title"])) +
                                 " is waiting for you. Borrow it before " +
                                 monthDayTimeText(text(entry["expires_at"])) + ".",
                             "/ebook/" + std::to_string(idOf(entry["ebook_id"])));
}

}  // namespace tomewright
