/*
 * Binds the patron endpoints to methods of LibraryCard and PatronRecords on the shared router,
 * each with its access level: viewing the card needs only User, renewals, card photos and the
 * patron records Librarian, and deleting a patron Admin.
 */
#include "service/patrons/library_card.h"
#include "service/patrons/patron_records.h"

namespace tomewright {

void registerPatronRoutes(Registry& registry) {
    Router& r = registry.routes;
    r.add("GET", "/card", Access::User, by(&LibraryCard::card));
    r.add("POST", "/patrons/:id/renew", Access::Librarian, by(&LibraryCard::renewCard));
    r.add("POST", "/patrons/:id/photo", Access::Librarian, by(&LibraryCard::setCardPhoto));
    r.add("DELETE", "/patrons/:id/photo", Access::Librarian, by(&LibraryCard::removeCardPhoto));
    r.add("GET", "/patrons", Access::Librarian, by(&PatronRecords::patrons));
    r.add("POST", "/patrons", Access::Librarian, by(&PatronRecords::createPatron));
    r.add("GET", "/patrons/:id", Access::Librarian, by(&PatronRecords::patron));
    r.add("PUT", "/patrons/:id", Access::Librarian, by(&PatronRecords::updatePatron));
    r.add("DELETE", "/patrons/:id", Access::Admin, by(&PatronRecords::deletePatron));
}

}  // namespace tomewright
