// Overdue fines: the arithmetic, the money text of the service's messages, the fine record and
// list, and settling a fine at the desk.
#include <cmath>

#include "service/circulation/fines.h"

#include "service/core/values.h"

namespace tomewright {
namespace {

// A fine with the book of its late copy and the name of whoever settled it. Inner joins: a fine
// whose loan, copy or book is gone is not listed.
const char* const kFineQuery =
    "SELECT f.*, b.id AS book_id, b.title AS book_title, h.name AS handler_name "
    "FROM fines f "
    "JOIN loans l ON l.id = f.loan_id "
    "JOIN book_copies c ON c.id = l.book_copy_id "
    "JOIN books b ON b.id = c.book_id "
    "LEFT JOIN users h ON h.id = f.handled_by";

std::string fineQuery(std::string_view tail) {
    std::string sql = kFineQuery;
    sql.append(tail);
    return sql;
}

// A stored numeric column as a double (numeric affinity may hand back integer, real or text).
double numberOf(const Json& v) {
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) return parseNumber(v.get_ref<const std::string&>()).value_or(0);
    return 0;
}

// Whole cents of |amount|, halves away from zero, decided on the amount's exact binary value:
// 0.125 gives 13 cents while 1.005 (really 1.00499999...) gives 100.
long long centsOf(double amount) {
    const double a = std::fabs(amount);
    const double p = a * 100;
    const double error = std::fma(a, 100, -p);  // a * 100 == p + error exactly
    const double whole = std::floor(p);
    const double rest = (p - whole) - 0.5;  // exact while p < 2^52
    return static_cast<long long>(rest + error >= 0 ? whole + 1 : whole);
}

std::string grouped(long long n) {
    std::string digits = std::to_string(n);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<size_t>(i), ",");
    return digits;
}

}  // namespace

double Fines::fineFor(int64_t days) {
    const double raw = static_cast<double>(days) * setting("fine_per_day") * 100;
    double cents = std::floor(raw);
    if (raw - cents >= 0.5) cents += 1;  // halves go up
    return cents / 100;
}

std::string Fines::money(double amount) {
    if (!std::isfinite(amount) || std::fabs(amount) >= 1e15) amount = 0;  // no real fine comes near
    const long long cents = centsOf(amount);
    std::string sign = amount < 0 && cents > 0 ? "-" : "";
    return settingText("currency_symbol") + sign + grouped(cents / 100) + "." + zeroPad(cents % 100, 2);
}

double Fines::unpaidFines(int64_t userId) {
    const double sum = numberOf(
        db_->value("SELECT COALESCE(SUM(amount), 0) FROM fines WHERE user_id = ? AND status = 'unpaid'", {userId}));
    // Every amount is whole cents; keep the floating-point sum from drifting off them, since it
    // is compared with the borrowing ceiling.
    return std::round(sum * 100) / 100;
}

Json Fines::finesOf(int64_t userId) {
    static const std::string sql =
        fineQuery(" WHERE f.user_id = ? ORDER BY (f.status = 'unpaid') DESC, f.created_at DESC, f.id DESC LIMIT 50");
    Json list = Json::array();
    for (const Row& row : db_->all(sql, {userId})) list.push_back(fineRecord(row));
    return list;
}

Json Fines::fineRecord(const Row& row) {
    Json book = nullptr;
    if (!field(row, "book_id").is_null())
        book = Json{{"id", field(row, "book_id")}, {"title", field(row, "book_title")}};
    const Json& handler = field(row, "handler_name");
    return Json{{"id", field(row, "id")},
                {"loan_id", field(row, "loan_id")},
                {"amount", numberValue(numberOf(field(row, "amount")))},
                {"days_overdue", field(row, "days_overdue")},
                {"status", field(row, "status")},
                {"paid_at", recordTimestamp(field(row, "paid_at"))},
                {"note", field(row, "note").is_string() ? field(row, "note") : Json(nullptr)},
                {"created_at", recordTimestamp(field(row, "created_at"))},
                {"book", std::move(book)},
                {"handled_by", handler.is_string() ? handler : Json(nullptr)}};
}

Result Fines::settle(Context& ctx, const char* status, const char* message) {
    const int64_t fineId = ctx.id();
    Row fine = db_->get("SELECT id, user_id, status FROM fines WHERE id = ?", {fineId});
    if (fine.is_null()) throw ApiError::notFound();
    if (fine["status"] != "unpaid")
        throw ApiError::validation("fine", "This fine is already " + text(fine["status"]) + ".");

    const Json note = optionalText(field(ctx.body(), "note"));
    ensureFits("note", note, 500);
    const std::string now = calendar_.now();
    db_->run("UPDATE fines SET status = ?, paid_at = ?, handled_by = ?, note = ?, updated_at = ? WHERE id = ?",
             {status, now, ctx.user["id"], note, now, fineId});

    // LEFT JOINs here: the settled fine is answered even if its book has gone in the meantime.
    Row settled = db_->get(
        "SELECT f.*, b.id AS book_id, b.title AS book_title, h.name AS handler_name FROM fines f "
        "LEFT JOIN loans l ON l.id = f.loan_id LEFT JOIN book_copies c ON c.id = l.book_copy_id "
        "LEFT JOIN books b ON b.id = c.book_id LEFT JOIN users h ON h.id = f.handled_by WHERE f.id = ?",
        {fineId});
    return Json{{"message", message},
                {"data", fineRecord(settled)},
                {"unpaid_total", numberValue(unpaidFines(fine["user_id"].get<int64_t>()))}};
}

Result Fines::payFine(Context& ctx) { return settle(ctx, "paid", "Fine marked as paid."); }

Result Fines::waiveFine(Context& ctx) { return settle(ctx, "waived", "Fine waived."); }

}  // namespace tomewright
