/*
 * Registers the e-book endpoints, each with the access level it needs and a handler method from
 * Ebooks or EbookLending, and adds three upkeep jobs: loan and offer expiry in the Expiry stage,
 * and reader reminders and idle file handle closing in the Reminders stage.
 */
#include "service/ebooks/ebooks.h"
#include "service/ebooks/lending.h"

namespace tomewright {

void registerEbookRoutes(Registry& registry) {
    Router& r = registry.routes;
    // Listing, reading, page counts and file links are open to any user; adding and editing need a
    // librarian, and deleting needs an admin.
    r.add("GET", "/ebooks", Access::User, by(&Ebooks::ebooks));
    r.add("POST", "/ebooks", Access::Librarian, by(&Ebooks::uploadEbook));
    r.add("GET", "/ebooks/:id", Access::User, by(&Ebooks::ebook));
    r.add("PUT", "/ebooks/:id", Access::Librarian, by(&Ebooks::updateEbook));
    r.add("DELETE", "/ebooks/:id", Access::Admin, by(&Ebooks::deleteEbook));
    r.add("POST", "/ebooks/:id/page-count", Access::User, by(&Ebooks::pageCount));
    r.add("GET", "/ebooks/:id/file", Access::User, by(&Ebooks::fileLink));
    // Borrowing, returning and the waitlist are handled by EbookLending, the same class whose
    // upkeep runs below.
    r.add("POST", "/ebooks/:id/borrow", Access::User, by(&EbookLending::borrowEbook));
    r.add("POST", "/ebooks/:id/return", Access::User, by(&EbookLending::returnEbook));
    r.add("POST", "/ebooks/:id/waitlist", Access::User, by(&EbookLending::joinWaitlist));
    r.add("DELETE", "/ebooks/:id/waitlist", Access::User, by(&EbookLending::leaveWaitlist));
    // Each upkeep job builds a fresh EbookLending over the library it is given, as areas are made
    // for each use.
    registry.upkeep.add(UpkeepStage::Expiry, "e-book loan and offer expiry",
                        [](Library& lib) { EbookLending(lib).expireLoansAndOffers(); });
    registry.upkeep.add(UpkeepStage::Reminders, "e-book reminders",
                        [](Library& lib) { EbookLending(lib).remindReaders(); });
    // A file handle kept open holds a read snapshot; one no reader has used for half a minute goes.
    registry.upkeep.add(UpkeepStage::Reminders, "idle e-book file handles",
                        [](Library& lib) { lib.ebookFileReader().closeIdle(std::chrono::seconds(30)); });
}

}  // namespace tomewright
