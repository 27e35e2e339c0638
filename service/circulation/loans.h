#pragma once
// Printed-book loans: the one query behind every loan list, the loan record, the librarians' loan
// list and the due-date reminders.
#include <cstdint>
#include <string>

#include "service/library/library.h"

namespace tomewright {

// Base SELECT of every loan list: each loan with its copy, the copy's book, the borrower and the
// loan's fine (at most one). Lists extend it with WHERE and ORDER BY using the aliases l (loans),
// c (book_copies), b (books), u (users) and f (fines).
const std::string& loanQuery();

class Loans : public Area {
public:
    using Area::Area;

    // A row of loanQuery() as the loan record.
    Json loanRecord(const Row& row);
    Json loanById(int64_t loanId);  // 404 when there is none

    Result loans(Context& ctx);

    // The reminder pass for printed loans: due in 0, 1 or 2 days, and overdue every k days.
    void remindBorrowers();
};

}  // namespace tomewright
