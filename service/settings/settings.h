#pragma once
// The library's settings: reading them anywhere in the service (with the defaults of the
// settings catalogue), the configuration answer and the administrator's settings screen.
#include <string>

#include "service/library/library.h"
#include "service/router/registry.h"

namespace tomewright {

// The settings screen and the configuration every signed-in client reads.
class LibrarySettings : public Area {
public:
    using Area::Area;

    Result config(Context& ctx);
    Result adminSettings(Context& ctx);
    Result saveAdminSettings(Context& ctx);

private:
    Json settingsList();
};

void registerSettingsRoutes(Registry& registry);

}  // namespace tomewright
