/*
 * Adds the settings screen's three routes to the registry's router. Any signed-in user may read
 * `config`, and only admins may read or save settings.
 */
#include "service/settings/settings.h"

namespace tomewright {

void registerSettingsRoutes(Registry& registry) {
    Router& r = registry.routes;
    r.add("GET", "/config", Access::User, by(&LibrarySettings::config));
    r.add("GET", "/admin/settings", Access::Admin, by(&LibrarySettings::adminSettings));
    r.add("PUT", "/admin/settings", Access::Admin, by(&LibrarySettings::saveAdminSettings));
}

}  // namespace tomewright
