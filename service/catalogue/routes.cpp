/*
 * Binds the catalogue endpoints to Catalogue handlers with their access levels: users list and
 * read books, librarians create, edit, add and change copies and look up ISBNs, and deleting a
 * book needs Access::Admin.
 */
#include "service/catalogue/catalogue.h"

namespace tomewright {

void registerCatalogueRoutes(Registry& registry) {
    Router& r = registry.routes;
    r.add("GET", "/books", Access::User, by(&Catalogue::books));
    r.add("POST", "/books", Access::Librarian, by(&Catalogue::createBook));
    r.add("GET", "/books/:id", Access::User, by(&Catalogue::book));
    r.add("PUT", "/books/:id", Access::Librarian, by(&Catalogue::updateBook));
    r.add("DELETE", "/books/:id", Access::Admin, by(&Catalogue::deleteBook));
    r.add("POST", "/books/:id/copies", Access::Librarian, by(&Catalogue::addCopies));
    r.add("PUT", "/copies/:id", Access::Librarian, by(&Catalogue::updateCopy));
    r.add("GET", "/lookup/isbn/:isbn", Access::Librarian, by(&Catalogue::lookupIsbn));
}

}  // namespace tomewright
