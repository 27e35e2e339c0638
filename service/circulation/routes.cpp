/*
 * Wires the circulation endpoints into the registry: patron lookup at the desk, the loan list and
 * settling fines need a librarian, while borrow check, borrow and return are open at user access.
 * Each route binds a Desk, Loans or Fines method through by().
 */
#include "service/circulation/desk.h"
#include "service/circulation/fines.h"
#include "service/circulation/loans.h"

namespace tomewright {

void registerCirculationRoutes(Registry& registry) {
    Router& r = registry.routes;
    r.add("POST", "/desk/patron", Access::Librarian, by(&Desk::deskPatron));
    r.add("POST", "/desk/borrow/check", Access::User, by(&Desk::deskBorrowCheck));
    r.add("POST", "/desk/borrow", Access::User, by(&Desk::deskBorrow));
    r.add("POST", "/desk/return", Access::User, by(&Desk::deskReturn));
    r.add("GET", "/loans", Access::Librarian, by(&Loans::loans));
    r.add("POST", "/fines/:id/pay", Access::Librarian, by(&Fines::payFine));
    r.add("POST", "/fines/:id/waive", Access::Librarian, by(&Fines::waiveFine));
    // The reminder pass runs as an upkeep stage, building a fresh Loans over the library on each
    // run.
    registry.upkeep.add(UpkeepStage::Reminders, "loan reminders", [](Library& lib) { Loans(lib).remindBorrowers(); });
}

}  // namespace tomewright
