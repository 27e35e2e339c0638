#pragma once
// The QR Desk: identify a borrower by card, check and lend a copy by its code, take it back.
#include <string>

#include "service/library/library.h"
#include "service/router/registry.h"

namespace tomewright {

class Desk : public Area {
public:
    using Area::Area;

    Result deskPatron(Context& ctx);
    Result deskBorrowCheck(Context& ctx);
    Result deskBorrow(Context& ctx);
    Result deskReturn(Context& ctx);

private:
    struct BorrowPlan {
        Row borrower;  // users row
        Row copy;      // book_copies row with the book's `title`
    };
    Row findCopy(const std::string& code);
    Row findPatron(const std::string& code);
    // Every borrowing rule, in order; the first that fails is the refusal.
    BorrowPlan resolveBorrow(const Context& ctx);
};

void registerCirculationRoutes(Registry& registry);

}  // namespace tomewright
