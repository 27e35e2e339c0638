/*
 * Binds the reading endpoints to Reading methods, all at the User level: the shelf overview,
 * opening an e-book, saving the page reached, and toggling a bookmark or the saved title.
 */
#include "service/reading/reading.h"

namespace tomewright {

void registerReadingRoutes(Registry& registry) {
    Router& r = registry.routes;
    r.add("GET", "/shelf", Access::User, by(&Reading::shelf));
    r.add("POST", "/ebooks/:id/open", Access::User, by(&Reading::openEbook));
    r.add("PUT", "/ebooks/:id/progress", Access::User, by(&Reading::saveProgress));
    r.add("POST", "/ebooks/:id/bookmarks", Access::User, by(&Reading::toggleBookmark));
    r.add("POST", "/ebooks/:id/shelf", Access::User, by(&Reading::toggleShelf));
}

}  // namespace tomewright
