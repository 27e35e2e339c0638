#pragma once
// Overdue fines: the arithmetic, the money text of the service's messages, the fine record and
// list, and settling a fine at the desk.
#include <cstdint>
#include <string>

#include "service/library/library.h"

namespace tomewright {

class Fines : public Area {
public:
    using Area::Area;

    // The fine for a number of days late at today's rate, in whole cents (halves up).
    double fineFor(int64_t days);
    // An amount as the service's messages write it: "₱1,234.50".
    std::string money(double amount);
    double unpaidFines(int64_t userId);
    // A patron's fines, unpaid first, at most 50.
    Json finesOf(int64_t userId);
    // A fines row with `book_id`, `book_title` (null when the loan chain is broken) and
    // `handler_name` (the settling user's name, or null) beside its own columns.
    Json fineRecord(const Row& row);

    Result payFine(Context& ctx);
    Result waiveFine(Context& ctx);

private:
    Result settle(Context& ctx, const char* status, const char* message);
};

}  // namespace tomewright
