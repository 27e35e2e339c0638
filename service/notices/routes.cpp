/*
 * Registers the notification and device-token endpoints on the registry's router, each limited to
 * Access::User and dispatched to a Notices member through by(); device tokens use one path, with
 * POST adding and DELETE removing.
 */
#include "service/notices/notices.h"

namespace tomewright {

void registerNoticeRoutes(Registry& registry) {
    Router& r = registry.routes;
    r.add("GET", "/notifications", Access::User, by(&Notices::notifications));
    r.add("GET", "/notifications/unread-count", Access::User, by(&Notices::unreadCount));
    r.add("POST", "/notifications/read-all", Access::User, by(&Notices::readAllNotifications));
    r.add("POST", "/notifications/:id/read", Access::User, by(&Notices::readNotification));
    r.add("POST", "/device-tokens", Access::User, by(&Notices::registerDeviceToken));
    r.add("DELETE", "/device-tokens", Access::User, by(&Notices::removeDeviceToken));
}

}  // namespace tomewright
