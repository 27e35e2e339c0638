// The one query behind every list of print loans: each loan with its copy, the copy's book, the
// borrower and the loan's fine (at most one). Lists extend it with WHERE and ORDER BY using the
// aliases l (loans), c (book_copies), b (books), u (users) and f (fines).
#include "service/router/local_backend.h"

namespace tomewright {

const std::string& LocalBackend::loanQuery() {
    static const std::string sql =
        "SELECT l.id, l.book_copy_id, l.user_id, l.borrowed_at, l.due_at, l.returned_at, l.checked_out_by, "
        "l.checked_in_by, l.created_at, l.updated_at, "
        "c.accession_number, c.book_id, b.title, b.author, b.cover_url, b.shelf_location, "
        "u.name AS patron_name, u.library_number AS patron_library_number, u.category AS patron_category, "
        "f.id AS fine_id, f.amount AS fine_amount, f.status AS fine_status "
        "FROM loans l "
        "JOIN book_copies c ON c.id = l.book_copy_id "
        "JOIN books b ON b.id = c.book_id "
        "JOIN users u ON u.id = l.user_id "
        "LEFT JOIN fines f ON f.loan_id = l.id";
    return sql;
}

}  // namespace tomewright
