#pragma once
// Notices to users: sending each one once, the notice record, and the user's own notice list.
#include <cstdint>
#include <string>

#include "service/library/library.h"
#include "service/router/registry.h"

namespace tomewright {

class Notices : public Area {
public:
    using Area::Area;

    // Writes the notice once ever per key, the key and the notice in one transaction (joining the
    // caller's); false when the key was already sent.
    bool notifyOnce(const std::string& key, int64_t userId, const std::string& kind, const std::string& title,
                    const std::string& body, const Json& link);
    Json noticeRecord(const Row& row);

    Result notifications(Context& ctx);
    Result unreadCount(Context& ctx);
    Result readAllNotifications(Context& ctx);
    Result readNotification(Context& ctx);
    Result registerDeviceToken(Context& ctx);
    Result removeDeviceToken(Context& ctx);

private:
    int64_t unreadOf(const Json& userId);
};

void registerNoticeRoutes(Registry& registry);

}  // namespace tomewright
