/*
 * Serves the patron home answer at GET /home to users.
 */
#include "service/home/home.h"

namespace tomewright {

void registerHomeRoutes(Registry& registry) { registry.routes.add("GET", "/home", Access::User, by(&Home::home)); }

}  // namespace tomewright
