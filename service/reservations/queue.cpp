// The reservation queue of printed books: reserving, the patron's own list, cancelling, the
// staff list, and handing copies on to the next patron in line as they come free.
#include "service/reservations/reservations.h"

#include "service/accounts/accounts.h"
#include "service/core/values.h"
#include "service/patrons/card_code.h"
#include "service/router/paging.h"

namespace tomewright {
namespace {

// Every reservation answer reads its row through this query: the reservation with its book's
// columns and its patron's name and number.
const char* const kReservationQuery =
    "SELECT r.id, r.user_id, r.book_id, r.status, r.position, r.ready_at, r.expires_at, r.fulfilled_loan_id, "
    "r.created_at, r.updated_at, "
    "b.title, b.author, b.cover_url, b.call_number, b.shelf_location, "
    "u.name AS patron_name, u.library_number AS patron_library_number "
    "FROM reservations r "
    "LEFT JOIN books b ON b.id = r.book_id "
    "LEFT JOIN users u ON u.id = r.user_id";

// The reservation query followed by a WHERE/ORDER BY tail.
std::string reservationSql(std::string_view tail) {
    // The tail is appended straight after the last LEFT JOIN with no separator, so every caller
    // starts it with a space, as in " WHERE r.id = ?".
    std::string sql = kReservationQuery;
    sql.append(tail);
    return sql;
}

}  // namespace

// Free copies are the unwithdrawn copies less open loans less ready holds. For example, 4 copies
// with 2 on loan and 1 ready hold give 1. Passing exceptUserId leaves that patron's own ready
// holds out of the count. The result is clamped at zero, so a count of open loans and holds above
// the copies reads as none free rather than a negative number.
int64_t Reservations::freeCopies(int64_t bookId, std::optional<int64_t> exceptUserId) {
    const int64_t copies =
        db_->value("SELECT COUNT(*) FROM book_copies WHERE book_id = ? AND withdrawn = 0", {bookId}).get<int64_t>();
    const int64_t lent = db_->value(
                                "SELECT COUNT(*) FROM loans l JOIN book_copies c ON c.id = l.book_copy_id "
                                "WHERE c.book_id = ? AND l.returned_at IS NULL",
                                {bookId})
                             .get<int64_t>();
    const int64_t held =
        exceptUserId
            ? db_->value("SELECT COUNT(*) FROM reservations WHERE book_id = ? AND status = 'ready' AND user_id <> ?",
                         {bookId, *exceptUserId})
                  .get<int64_t>()
            : db_->value("SELECT COUNT(*) FROM reservations WHERE book_id = ? AND status = 'ready'", {bookId})
                  .get<int64_t>();
    return std::max<int64_t>(0, copies - lent - held);
}

// The hold lasts to the last second of the day the setting names. With reservation_pickup_days at
// 3, it ends at 23:59:59 three calendar days from today. expireHolds compares this stored text
// with now.
std::string Reservations::pickupDeadline() {
    const long days = static_cast<long>(setting("reservation_pickup_days"));
    return calendar_.dateInDays(days) + " 23:59:59";
}

// promoteNext turns the oldest waiting reservations into ready ones, one per free copy, and
// returns their refreshed rows. It returns an empty list when nothing is free. With 2 free copies
// and waiting positions 3, 5 and 8, positions 3 and 5 become ready, and 8 keeps waiting.
std::vector<Row> Reservations::promoteNext(int64_t bookId) {
    // Inside a return or a cancellation this joins their transaction; alone it is its own.
    return db_->transaction([&] {
        std::vector<Row> readied;
        // No patron is excluded here, so every ready hold already counts against the copies.
        const int64_t free = freeCopies(bookId);
        if (free == 0) return readied;
        const std::vector<Row> next = db_->all(
            "SELECT id FROM reservations WHERE book_id = ? AND status = 'waiting' ORDER BY position, id LIMIT ?",
            {bookId, free});
        // Every reservation readied in one call shares the same ready time and pickup deadline.
        const std::string now = calendar_.now();
        const std::string deadline = pickupDeadline();
        for (const Row& waiting : next) {
            db_->run(
                "UPDATE reservations SET status = 'ready', ready_at = ?, expires_at = ?, updated_at = ? WHERE id = ?",
                {now, deadline, now, waiting["id"]});
            // The row is read again through the joined query, so both the notice and the caller
            // see the new status and the book's columns.
            Row row = db_->get(reservationSql(" WHERE r.id = ?"), {waiting["id"]});
            sendReadyNotice(row);
            readied.push_back(std::move(row));
        }
        return readied;
    });
}

// Books with at least one lapsed hold are gathered first. Holds with a null or empty expires_at
// never lapse.
void Reservations::expireHolds() {
    const std::string now = calendar_.now();
    const std::vector<Row> books = db_->all(
        "SELECT DISTINCT book_id FROM reservations "
        "WHERE status = 'ready' AND expires_at IS NOT NULL AND expires_at <> '' AND expires_at <= ? ORDER BY book_id",
        {now});
    for (const Row& book : books) {
        const int64_t bookId = book["book_id"].get<int64_t>();
        // Each book gets its own transaction, so the copies freed by expiry go to the next patrons
        // in line before the next book is handled.
        db_->transaction([&] {
            db_->run(
                "UPDATE reservations SET status = 'expired', updated_at = ? "
                "WHERE book_id = ? AND status = 'ready' AND expires_at IS NOT NULL AND expires_at <> '' "
                "AND expires_at <= ?",
                {now, bookId, now});
            promoteNext(bookId);
        });
    }
}

// The checks run in this order, and the first one that fails gives the answer: the book exists,
// the account is not staff, the card is usable, there is no open reservation or loan of this book,
// the patron is under the limit, and the book has lendable copies.
Result Reservations::reserveBook(Context& ctx) {
    Row book = db_->get("SELECT id, title FROM books WHERE id = ?", {ctx.id()});
    if (book.is_null()) throw ApiError::notFound();
    const int64_t bookId = book["id"].get<int64_t>();
    const int64_t userId = ctx.user["id"].get<int64_t>();

    if (isStaff(ctx.user)) throw ApiError::validation("book", "Librarian accounts can't reserve books.");
    const std::string status = CardCodes(lib_).cardStatus(ctx.user);
    if (status == "expired")
        throw ApiError::validation("book",
                                   "Your library card has expired. Please renew it at the desk before reserving.");
    if (status == "inactive")
        throw ApiError::validation("book", "Your library card is inactive. Please see the librarian.");
    // Only waiting or ready reservations count, so a cancelled or expired one does not stop a
    // patron from reserving again.
    if (!db_->get("SELECT 1 FROM reservations WHERE user_id = ? AND book_id = ? AND status IN ('waiting', 'ready')",
                  {userId, bookId})
             .is_null())
        throw ApiError::validation("book", "You already reserved this book.");
    if (!db_->get("SELECT 1 FROM loans l JOIN book_copies c ON c.id = l.book_copy_id "
                  "WHERE l.user_id = ? AND c.book_id = ? AND l.returned_at IS NULL",
                  {userId, bookId})
             .is_null())
        throw ApiError::validation("book", "You already have this book on loan.");
    const double limit = setting("max_reservations");
    const int64_t open =
        db_->value("SELECT COUNT(*) FROM reservations WHERE user_id = ? AND status IN ('waiting', 'ready')", {userId})
            .get<int64_t>();
    // With max_reservations at 5, a patron holding 5 open reservations is refused, and one holding
    // 4 may reserve.
    if (static_cast<double>(open) >= limit)
        throw ApiError::validation(
            "book", "You can have up to " + numberText(limit) + " reservations at a time. Cancel one first.");
    // A book whose copies are all withdrawn is refused here, since a reservation for it could
    // never become ready.
    if (db_->value("SELECT COUNT(*) FROM book_copies WHERE book_id = ? AND withdrawn = 0", {bookId}).get<int64_t>() ==
        0)
        throw ApiError::validation("book", "This book has no copies to lend.");

    const int64_t id = db_->transaction([&] {
        // The position comes from every reservation of the book, closed ones included, so
        // positions only grow. For example, after positions 1 to 4 the next one is 5, even if 2
        // was cancelled. The patron's place in line is counted separately when the record is
        // built.
        const int64_t position =
            db_->value("SELECT COALESCE(MAX(position), 0) + 1 FROM reservations WHERE book_id = ?", {bookId})
                .get<int64_t>();
        const std::string now = calendar_.now();
        // A copy that is free now is held at once with a pickup deadline. No ready notice goes out
        // here; remindHolders sends it later.
        const bool ready = freeCopies(bookId) > 0;
        return db_
            ->run(
                "INSERT INTO reservations (user_id, book_id, status, position, ready_at, expires_at, created_at, "
                "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                {userId, bookId, ready ? "ready" : "waiting", position, ready ? Json(now) : Json(nullptr),
                 ready ? Json(pickupDeadline()) : Json(nullptr), now, now})
            .lastId;
    });

    const Row row = db_->get(reservationSql(" WHERE r.id = ?"), {id});
    Json record = reservationRecord(row, false);
    // A waiting reservation reports its place in line from the record's rank rather than from its
    // stored position.
    std::string message = row["status"] == "ready"
                              ? "A copy is set aside for you until " +
                                    monthDayYearText(row["expires_at"].get<std::string>()) + ". Pick it up at the desk."
                              : "You're #" + text(record["rank"]) + " in line. We'll tell you when a copy is ready.";
    return created(Json{{"message", std::move(message)}, {"data", std::move(record)}});
}

// The patron sees ready holds first, then waiting ones, oldest first.
Result Reservations::myReservations(Context& ctx) {
    Json data = Json::array();
    for (const Row& row :
         db_->all(reservationSql(" WHERE r.user_id = ? AND r.status IN ('waiting', 'ready') "
                                 "ORDER BY CASE r.status WHEN 'ready' THEN 0 ELSE 1 END, r.created_at, r.id"),
                  {ctx.user["id"]}))
        data.push_back(reservationRecord(row, false));
    return Json{{"data", std::move(data)}};
}

Result Reservations::cancelReservation(Context& ctx) {
    Row row = db_->get("SELECT id, user_id, book_id, status FROM reservations WHERE id = ?", {ctx.id()});
    if (row.is_null()) throw ApiError::notFound();
    // A patron may cancel only their own reservations, while staff may cancel anyone's.
    if (row["user_id"] != ctx.user["id"] && !isStaff(ctx.user))
        throw ApiError(403, "You can only cancel your own reservations.");
    // A status that is not text becomes empty and is refused as already closed.
    const std::string status = row["status"].is_string() ? row["status"].get<std::string>() : std::string();
    if (status != "waiting" && status != "ready")
        throw ApiError::validation("book", "This reservation is already closed.");

    db_->transaction([&] {
        db_->run("UPDATE reservations SET status = 'cancelled', updated_at = ? WHERE id = ?",
                 {calendar_.now(), row["id"]});
        // A ready reservation held a copy back; the next patron in line may have it now.
        if (status == "ready") promoteNext(row["book_id"].get<int64_t>());
    });
    const Row updated = db_->get(reservationSql(" WHERE r.id = ?"), {row["id"]});
    return Json{{"message", "Reservation cancelled."}, {"data", reservationRecord(updated, false)}};
}

Result Reservations::reservations(Context& ctx) {
    Params params;
    std::string where;
    auto addCondition = [&](const std::string& condition) {
        where += (where.empty() ? " WHERE " : " AND ") + condition;
    };

    // With no status or "active", the list shows open reservations. "all" shows every reservation,
    // and any other value must match the stored status exactly, bound as a parameter.
    const std::string status = ctx.query("status").value_or("");
    if (status.empty() || status == "active") {
        addCondition("r.status IN ('waiting', 'ready')");
    } else if (status != "all") {
        addCondition("r.status = ?");
        params.push_back(status);
    }
    // The like helper appends its own bound values to params, so the search matches the patron's
    // name, library number or book title.
    if (const std::string q = trim(ctx.query("q").value_or("")); !q.empty())
        addCondition(like({"u.name", "u.library_number", "b.title"}, q, params));

    // Ready holds come first, ordered by soonest expiry. Null expiries sort as empty text, and the
    // rest are grouped by book and queue position.
    const std::string sql = reservationSql(where) +
                            " ORDER BY CASE r.status WHEN 'ready' THEN 0 WHEN 'waiting' THEN 1 ELSE 2 END, "
                            "COALESCE(r.expires_at, ''), r.book_id, r.position, r.id";
    // The staff list builds each record with the patron's id, name and library number.
    return paginate(*db_, sql, params, ctx, 100, [this](const Row& row) { return reservationRecord(row, true); });
}

}  // namespace tomewright
