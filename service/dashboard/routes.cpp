/*
 * Exposes the dashboard as one GET route at librarian access.
 */
#include "service/dashboard/dashboard.h"

namespace tomewright {

void registerDashboardRoutes(Registry& registry) {
    registry.routes.add("GET", "/dashboard", Access::Librarian, by(&Dashboard::dashboard));
}

}  // namespace tomewright
