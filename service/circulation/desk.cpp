// The QR Desk: identify a borrower by card, check and lend a copy by its code, take it back.
#include "service/circulation/desk.h"

#include "service/accounts/accounts.h"
#include "service/catalogue/catalogue.h"
#include "service/circulation/fines.h"
#include "service/circulation/loans.h"
#include "service/core/copy_code.h"
#include "service/core/values.h"
#include "service/patrons/card_code.h"
#include "service/patrons/library_card.h"
#include "service/reservations/reservations.h"

namespace tomewright {
namespace {

const char* const kCodeRequired = "The code field is required.";

}  // namespace

// An unreadable code and a code with no matching copy end in the same validation error.
Row Desk::findCopy(const std::string& code) {
    const std::string rest = accessionFromCode(code);
    Row copy = rest.empty() ? Row(nullptr)
                            : db_->get(
                                  "SELECT c.*, b.title FROM book_copies c JOIN books b ON b.id = c.book_id "
                                  "WHERE c.accession_number = ?",
                                  {rest});
    if (copy.is_null())
        throw ApiError::validation("code", curlyQuoted(code) + " is not a book QR code. Codes look like TW-000123.");
    return copy;
}

Row Desk::findPatron(const std::string& code) {
    const std::string number = CardCodes(lib_).numberFrom(code, "patron");
    Row user = db_->get("SELECT * FROM users WHERE library_number = ?", {number});
    if (user.is_null())
        throw ApiError::validation("patron",
                                   "No library card found for " + curlyQuoted(number) + ". Check the Control Number.");
    // The role is checked before the card, so staff accounts are refused whatever the state of
    // their card.
    if (user["role"] != "patron")
        throw ApiError::validation("patron", "Librarian accounts can't borrow books. Scan a patron's library card.");
    LibraryCard(lib_).ensureCardCanBorrow(user, "patron");
    return user;
}

// Runs the checks in a fixed order and throws on the first failure: borrower, copy, withdrawn,
// copy already out, borrower already holding this title, and holds.
Desk::BorrowPlan Desk::resolveBorrow(const Context& ctx) {
    const std::string code = text(field(ctx.body(), "code"));
    if (code.empty()) throw ApiError::validation("code", kCodeRequired);

    Row borrower;
    // Staff name the borrower by scanning a card into "patron"; a patron's own card problems are
    // reported against "code", the one field a patron's request needs.
    if (ctx.user["role"] != "patron") {
        const std::string patron = text(field(ctx.body(), "patron"));
        if (patron.empty()) throw ApiError::validation("patron", "Scan the patron's library card first.");
        borrower = findPatron(patron);
    } else {
        // A patron at the desk always borrows in their own name.
        borrower = ctx.user;
        LibraryCard(lib_).ensureCardCanBorrow(borrower, "code");
    }

    Row copy = findCopy(code);
    const std::string title = copy["title"];
    const int64_t copyId = copy["id"];
    const int64_t bookId = copy["book_id"];
    const int64_t borrowerId = borrower["id"];
    if (flag(copy["withdrawn"]))
        throw ApiError::validation("code", "This copy of " + title + " has been withdrawn from circulation.");
    if (!db_->value("SELECT 1 FROM loans WHERE book_copy_id = ? AND returned_at IS NULL", {copyId}).is_null())
        throw ApiError::validation("code", "This copy of " + title + " is still checked out. Return it first.");
    // A borrower may hold only one open loan per title, whichever copy it is.
    if (!db_->value("SELECT 1 FROM loans l JOIN book_copies c ON c.id = l.book_copy_id "
                    "WHERE l.user_id = ? AND c.book_id = ? AND l.returned_at IS NULL",
                    {borrowerId, bookId})
             .is_null())
        throw ApiError::validation("code", borrower["name"].get<std::string>() + " already borrowed " + title + ".");
    const bool holdsReady =
        !db_->value("SELECT 1 FROM reservations WHERE user_id = ? AND book_id = ? AND status = 'ready'",
                    {borrowerId, bookId})
             .is_null();
    // A borrower with a ready hold may take the copy even when freeCopies is 0; anyone else is
    // refused when no copy is free.
    if (!holdsReady && Reservations(lib_).freeCopies(bookId) == 0) {
        // Names the holder whose hold became ready first, with ties broken by reservation id.
        Json holder = db_->value(
            "SELECT u.name FROM reservations r JOIN users u ON u.id = r.user_id "
            "WHERE r.book_id = ? AND r.status = 'ready' ORDER BY r.ready_at, r.id LIMIT 1",
            {bookId});
        const std::string name = holder.is_string() ? holder.get<std::string>() : "another patron";
        throw ApiError::validation("code", "This copy of " + title + " is on hold for " + name +
                                               " who reserved it. Please put it on the hold shelf.");
    }
    return {std::move(borrower), std::move(copy)};
}

Result Desk::deskPatron(Context& ctx) {
    return Json{{"data", Accounts(lib_).userRecord(findPatron(text(field(ctx.body(), "code"))), true)}};
}

// Runs the same checks as deskBorrow and previews the loan without writing anything.
Result Desk::deskBorrowCheck(Context& ctx) {
    BorrowPlan plan = resolveBorrow(ctx);
    Row book =
        db_->get("SELECT id, title, author, cover_url, shelf_location FROM books WHERE id = ?", {plan.copy["book_id"]});
    const std::string accession = plan.copy["accession_number"];
    return Json{
        {"patron", Accounts(lib_).userRecord(plan.borrower)},
        {"copy", {{"id", plan.copy["id"]}, {"code", copyCode(accession)}, {"accession_number", accession}}},
        {"book", book},
        {"borrowed_at", recordTimestamp(calendar_.now())},
        {"due_at", calendar_.dateInDays(static_cast<long>(setting("loan_days")))},
    };
}

Result Desk::deskBorrow(Context& ctx) {
    // The whole handler runs under the service lock, so nothing can slip in between these checks
    // and the write below.
    BorrowPlan plan = resolveBorrow(ctx);
    const std::string now = calendar_.now();
    const std::string due = calendar_.dateInDays(static_cast<long>(setting("loan_days"))) + " 00:00:00";
    // The loan insert and the reservation update commit together or not at all.
    const int64_t loanId = db_->transaction([&] {
        const int64_t id = db_->run(
                                  "INSERT INTO loans (book_copy_id, user_id, borrowed_at, due_at, returned_at, "
                                  "checked_out_by, checked_in_by, created_at, updated_at) "
                                  "VALUES (?, ?, ?, ?, NULL, ?, NULL, ?, ?)",
                                  {plan.copy["id"], plan.borrower["id"], now, due, ctx.user["id"], now, now})
                               .lastId;
        // Marks every waiting or ready reservation the borrower has for this book as fulfilled by
        // the new loan.
        db_->run(
            "UPDATE reservations SET status = 'fulfilled', fulfilled_loan_id = ?, updated_at = ? "
            "WHERE user_id = ? AND book_id = ? AND status IN ('waiting', 'ready')",
            {id, now, plan.borrower["id"], plan.copy["book_id"]});
        return id;
    });
    return created(Json{{"data", Loans(lib_).loanById(loanId)}});
}

Result Desk::deskReturn(Context& ctx) {
    const std::string code = text(field(ctx.body(), "code"));
    if (code.empty()) throw ApiError::validation("code", kCodeRequired);
    Row copy = findCopy(code);
    const std::string title = copy["title"];
    const int64_t bookId = copy["book_id"];
    Row open = db_->get("SELECT * FROM loans WHERE book_copy_id = ? AND returned_at IS NULL", {copy["id"]});
    if (open.is_null())
        throw ApiError::validation("code", title + " has no open loan. It may already be on the shelf.");
    // Staff may check in any copy; a patron may return only a loan in their own name.
    if (!isStaff(ctx.user) && open["user_id"] != ctx.user["id"])
        throw ApiError::validation("code", "This copy was borrowed by someone else. Please hand it to the librarian.");

    const int64_t loanId = open["id"];
    const int64_t borrowerId = open["user_id"];
    const std::string now = calendar_.now();
    // Days from the due date to today, 0 when the dates cannot be compared: a loan due three days
    // ago gives 3.
    const long daysLate = daysBetweenDates(open["due_at"].get<std::string>(), calendar_.today()).value_or(0);
    Fines fines(lib_);
    std::vector<Row> readied = db_->transaction([&] {
        db_->run("UPDATE loans SET returned_at = ?, checked_in_by = ?, updated_at = ? WHERE id = ?",
                 {now, ctx.user["id"], now, loanId});
        // A fine row is written only when the loan is late and the per-day rate is above 0.
        if (daysLate > 0 && setting("fine_per_day") > 0)
            db_->run(
                "INSERT INTO fines (loan_id, user_id, amount, days_overdue, status, paid_at, handled_by, note, "
                "created_at, updated_at) VALUES (?, ?, ?, ?, 'unpaid', NULL, NULL, NULL, ?, ?)",
                {loanId, borrowerId, fines.fineFor(daysLate), daysLate, now, now});
        // The hold is handed on in the same transaction as the return; the rows returned are the
        // reservations made ready.
        return Reservations(lib_).promoteNext(bookId);
    });

    Json fine = nullptr;
    // The fine is read back after the commit, found by its loan id.
    if (Row row = db_->get("SELECT id, amount, days_overdue FROM fines WHERE loan_id = ?", {loanId}); !row.is_null()) {
        const int64_t days = row["days_overdue"];
        const double amount = row["amount"].get<double>();
        fine = Json{{"id", row["id"]},
                    {"amount", row["amount"]},
                    {"days_overdue", days},
                    {"message", std::to_string(days) + (days == 1 ? " day" : " days") + " late: fine of " +
                                    fines.money(amount) + "."},
                    {"unpaid_total", fines.unpaidFines(borrowerId)}};
    }
    Json hold = nullptr;
    // Only the first reservation made ready is reported to the desk.
    if (!readied.empty()) {
        const Row& first = readied.front();
        Row holder = db_->get("SELECT id, name, library_number FROM users WHERE id = ?", {first["user_id"]});
        hold = Json{{"reservation_id", first["id"]},
                    {"patron", holder},
                    {"expires_at", recordTimestamp(first["expires_at"])},
                    {"message", "Reserved: place this copy on the hold shelf for " + holder["name"].get<std::string>() +
                                    " (" + holder["library_number"].get<std::string>() + ")."}};
    }
    // The same counts the catalogue shows for the book.
    const Row counts = Catalogue(lib_).bookWithCounts(bookId);
    return Json{{"data", Loans(lib_).loanById(loanId)},
                {"available_count", wholeNumber(counts["available_count"], 0)},
                {"copies_count", wholeNumber(counts["copies_count"], 0)},
                {"fine", fine},
                {"hold", hold}};
}

}  // namespace tomewright
