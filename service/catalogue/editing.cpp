// Creating, changing and deleting book records.
#include <cmath>

#include "service/catalogue/catalogue.h"
#include "service/catalogue/new_copies.h"
#include "service/core/values.h"

namespace tomewright {
namespace {

// Each optional text column with the most characters it may hold.
const std::pair<const char*, size_t> kTextFields[] = {
    {"author", 255},    {"subject", 255},        {"call_number", 64}, {"isbn", 32},
    {"publisher", 255}, {"shelf_location", 120}, {"cover_url", 2048}, {"description", 5000}};

// The columns a request sets, in table order. On create every field is taken (absent ones as
// null); on update only the fields present in the body.
std::vector<std::pair<std::string, Json>> bookFields(const Json& body, bool creating, int currentYear) {
    std::vector<std::pair<std::string, Json>> columns;
    // On create every name counts as present, so each column is written even when the body lacks
    // it; on update a body that is not an object sets nothing, and the list comes back empty.
    auto present = [&](const char* name) { return creating || (body.is_object() && body.contains(name)); };

    if (present("title")) {
        std::string title = text(field(body, "title"));
        // An update that leaves title out skips this block, but one that sends it may not blank
        // it.
        if (title.empty()) throw ApiError::validation("title", "The title field is required.");
        ensureFits("title", title, 255);
        columns.emplace_back("title", std::move(title));
    }
    // Columns are appended in kTextFields order, so the create and update statements list them in
    // that same order.
    for (const auto& [name, limit] : kTextFields) {
        if (!present(name)) continue;
        Json value = optionalText(field(body, name));
        ensureFits(name, value, limit);
        columns.emplace_back(name, std::move(value));
    }
    if (present("year")) {
        const std::string year = text(field(body, "year"));
        // An empty year clears the column instead of being refused.
        if (year.empty()) {
            columns.emplace_back("year", nullptr);
        } else {
            const auto n = parseNumber(year);
            // The year must be a whole number from 1500 up to the year after the current one: 1999
            // passes, 1999.5 fails the trunc test and 1499 fails the lower bound.
            if (!n || *n != std::trunc(*n) || *n < 1500 || *n > currentYear + 1)
                throw ApiError::validation("year", "The year is not valid.");
            columns.emplace_back("year", static_cast<int64_t>(*n));
        }
    }
    return columns;
}

}  // namespace

Result Catalogue::createBook(Context& ctx) {
    // The current year is the first four characters of today's date text; std::stoi throws if they
    // are not digits.
    const int year = std::stoi(calendar_.today().substr(0, 4));
    const auto columns = bookFields(ctx.body(), true, year);
    // The copy count is read before the transaction opens, so a refused count writes nothing.
    const int64_t copies = catalogue::requestedCopies(ctx.body(), "copies");

    const std::string now = calendar_.now();
    // The book row and its copies share one transaction, so a failure in insertCopies leaves no
    // book without copies.
    const int64_t bookId = db_->transaction([&] {
        std::string names, marks;
        Params params;
        // Column names come from bookFields' fixed list and never from request keys; names, marks
        // and params grow in step so each "?" meets its value.
        for (const auto& [name, value] : columns) {
            names += name + ", ";
            marks += "?, ";
            params.push_back(value);
        }
        // The two timestamps fill created_at and updated_at, which the statement appends after the
        // request's columns.
        params.push_back(now);
        params.push_back(now);
        const int64_t id =
            db_->run("INSERT INTO books (" + names + "created_at, updated_at) VALUES (" + marks + "?, ?)", params)
                .lastId;
        catalogue::insertCopies(*db_, id, copies, now);
        return id;
    });
    return created(bookShow(bookId, ctx.user));
}

Result Catalogue::updateBook(Context& ctx) {
    const int year = std::stoi(calendar_.today().substr(0, 4));
    // The body is validated before the id is checked, so a bad body on a missing book is reported
    // as a validation error, not as not-found.
    const auto columns = bookFields(ctx.body(), false, year);
    const int64_t bookId = ctx.id();
    if (db_->value("SELECT id FROM books WHERE id = ?", {bookId}).is_null()) throw ApiError::notFound();

    // A body with no known fields writes nothing and leaves updated_at as it was.
    if (!columns.empty()) {
        std::string assignments;
        Params params;
        for (const auto& [name, value] : columns) {
            assignments += name + " = ?, ";
            params.push_back(value);
        }
        // The last two params fill updated_at and the WHERE id, in the order they appear in the
        // statement.
        params.push_back(calendar_.now());
        params.push_back(bookId);
        db_->run("UPDATE books SET " + assignments + "updated_at = ? WHERE id = ?", params);
    }
    return bookShow(bookId, ctx.user);
}

Result Catalogue::deleteBook(Context& ctx) {
    const int64_t bookId = ctx.id();
    db_->transaction([&] {
        // The loan check and the delete run in one transaction, so the delete is refused on the
        // same data the check saw.
        const bool lent = db_->value(
                              "SELECT EXISTS (SELECT 1 FROM loans l JOIN book_copies c ON c.id = l.book_copy_id "
                              "WHERE c.book_id = ?)",
                              {bookId}) == 1;
        if (lent) throw ApiError(422, "This book has loan history. Withdraw its copies instead of deleting it.");
        // Copies and reservations go with the book (on delete cascade).
        db_->run("DELETE FROM books WHERE id = ?", {bookId});
    });
    return Json{{"ok", true}};
}

}  // namespace tomewright
