// Physical copies: adding them, renumbering, condition notes, withdrawing and restoring.
#include <regex>

#include "service/catalogue/catalogue.h"
#include "service/catalogue/new_copies.h"
#include "service/core/values.h"

namespace tomewright {
namespace catalogue {

// A missing value becomes 0, which the range check refuses like any other count outside 1 to 200.
int64_t requestedCopies(const Json& body, const char* fieldName) {
    const int64_t n = wholeNumber(field(body, fieldName), 0);
    if (n < 1 || n > 200) throw ApiError::validation(fieldName, "The number of copies must be between 1 and 200.");
    return n;
}

// Each copy is inserted first and numbered from its row id afterwards. Row id 57 gives "000057",
// unless that number is taken, in which case 58 and upwards are tried.
void insertCopies(Database& db, int64_t bookId, int64_t count, const std::string& now) {
    for (int64_t i = 0; i < count; ++i) {
        // The row id is known only after the insert. Real accession numbers are upper-case, so this
        // lower-case placeholder never meets one, and it lives only until the next statement.
        const int64_t id = db.run(
                                 "INSERT INTO book_copies (book_id, accession_number, condition, withdrawn, "
                                 "created_at, updated_at) VALUES (?, 'new-copy', NULL, 0, ?, ?)",
                                 {bookId, now, now})
                               .lastId;
        // A copy renumbered by hand may already hold the number its row id gives: take the next
        // free one, so adding copies keeps working whatever was renumbered.
        int64_t number = id;
        // The zero-padded number is checked against every copy, renumbered ones included, until a
        // free one is found.
        while (!db.value("SELECT 1 FROM book_copies WHERE accession_number = ?", {zeroPad(number, 6)}).is_null())
            ++number;
        db.run("UPDATE book_copies SET accession_number = ? WHERE id = ?", {zeroPad(number, 6), id});
    }
}

}  // namespace catalogue

Result Catalogue::addCopies(Context& ctx) {
    const int64_t count = catalogue::requestedCopies(ctx.body(), "count");
    const int64_t bookId = ctx.id();
    // The book is checked before the transaction, so a missing book answers 404 and nothing is
    // inserted.
    if (db_->value("SELECT id FROM books WHERE id = ?", {bookId}).is_null()) throw ApiError::notFound();
    // The transaction adds either all the copies or none of them, so a half-numbered batch cannot
    // remain.
    db_->transaction([&] { catalogue::insertCopies(*db_, bookId, count, calendar_.now()); });
    return bookShow(bookId, ctx.user);
}

// Only fields present in the body change. The answer is always the book's details, even when
// nothing changed.
Result Catalogue::updateCopy(Context& ctx) {
    const Row copy = db_->get("SELECT id, book_id FROM book_copies WHERE id = ?", {ctx.id()});
    if (copy.is_null()) throw ApiError::notFound();
    const Json& body = ctx.body();
    auto present = [&](const char* name) { return body.is_object() && body.contains(name); };

    const bool withdrawing = present("withdrawn") && flag(body["withdrawn"]);
    // A copy with an open loan cannot be withdrawn. This is checked before any field is written.
    if (withdrawing &&
        !db_->value("SELECT id FROM loans WHERE book_copy_id = ? AND returned_at IS NULL LIMIT 1", {copy["id"]})
             .is_null())
        throw ApiError(422, "This copy is on loan. Return it before withdrawing.");

    std::string assignments;
    Params params;
    if (present("accession_number")) {
        static const std::regex kAccession("[A-Z0-9-]{1,32}");
        // The number is upper-cased before the pattern check, so "ab-1" is stored as "AB-1".
        const std::string number = upper(text(body["accession_number"]));
        if (!std::regex_match(number, kAccession))
            throw ApiError::validation("accession_number", "Use letters, digits and dashes only.");
        // The copy's own row is excluded, so sending back its current number is accepted.
        if (!db_->value("SELECT id FROM book_copies WHERE accession_number = ? AND id <> ?", {number, copy["id"]})
                 .is_null())
            throw ApiError::validation("accession_number", "The accession number has already been taken.");
        assignments += "accession_number = ?, ";
        params.push_back(number);
    }
    if (present("condition")) {
        Json condition = optionalText(body["condition"]);
        // The condition may be null, and otherwise holds at most 255 characters.
        ensureFits("condition", condition, 255);
        assignments += "condition = ?, ";
        params.push_back(std::move(condition));
    }
    if (present("withdrawn")) {
        assignments += "withdrawn = ?, ";
        // Sending withdrawn as false restores a withdrawn copy.
        params.push_back(withdrawing ? 1 : 0);
    }
    // When no field was sent, no UPDATE runs and updated_at keeps its old value.
    if (!assignments.empty()) {
        params.push_back(calendar_.now());
        params.push_back(copy["id"]);
        db_->run("UPDATE book_copies SET " + assignments + "updated_at = ? WHERE id = ?", params);
    }
    return bookShow(copy["book_id"].get<int64_t>(), ctx.user);
}

}  // namespace tomewright
