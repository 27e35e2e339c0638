#include "service/online/online.h"

namespace tomewright {

void registerOnlineRoutes(Registry& registry) {
    Router& r = registry.routes;
    // Literal segments win over parameters, so these never reach GET /ebooks/:id or
    // POST /ebooks/:id/open.
    r.add("GET", "/ebooks/online", Access::User, by(&OnlineSources::online));
    r.add("POST", "/ebooks/online/open", Access::User, by(&OnlineSources::openOnline));
    r.add("POST", "/ebooks/holdings", Access::Librarian, by(&OnlineSources::addHolding));
}

}  // namespace tomewright
