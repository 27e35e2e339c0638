// Notices to users: sending each one once, the notice record, and the user's own notice list.
#include "service/notices/notices.h"

#include "service/core/crypto.h"
#include "service/core/values.h"

namespace tomewright {
namespace {

const char* const kNoticeType = "App\\Notifications\\LibraryNotice";
const char* const kUserType = "App\\Models\\User";

// A random (version 4) UUID in its text form.
std::string randomUuid() {
    std::string b = randomBytes(16);
    b[6] = static_cast<char>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    const std::string hex = hexText(b);
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
           hex.substr(20);
}

const Json& textOr(const Json& data, const char* name, const Json& fallback) {
    const Json& v = field(data, name);
    return v.is_string() ? v : fallback;
}

}  // namespace

bool Notices::notifyOnce(const std::string& key, int64_t userId, const std::string& kind, const std::string& title,
                         const std::string& body, const Json& link) {
    auto send = [&] {
        const std::string now = calendar_.now();
        RunResult logged = db_->run("INSERT OR IGNORE INTO notification_logs (key, user_id, sent_at) VALUES (?, ?, ?)",
                                    {key, userId, now});
        if (logged.changes == 0) return false;  // this event has had its notice
        Json data = {{"kind", kind}, {"title", title}, {"body", body}, {"link", link}};
        db_->run(
            "INSERT INTO notifications (id, type, notifiable_type, notifiable_id, data, read_at, created_at, "
            "updated_at) VALUES (?, ?, ?, ?, ?, NULL, ?, ?)",
            {randomUuid(), kNoticeType, kUserType, userId, data.dump(), now, now});
        return true;
    };
    // The key and its notice go together: a logged key without its notice would never be sent.
    // Inside a caller's transaction (a return handing a copy on) they become part of it.
    return db_->transaction(send);
}

Json Notices::noticeRecord(const Row& row) {
    Json data = Json::object();
    if (const Json& stored = field(row, "data"); stored.is_string()) {
        data = Json::parse(stored.get_ref<const std::string&>(), nullptr, false);
        if (!data.is_object()) data = Json::object();  // unreadable data shows as an empty notice
    }
    static const Json info = "info", empty = "", none = nullptr;
    return Json{{"id", field(row, "id")},
                {"kind", textOr(data, "kind", info)},
                {"title", textOr(data, "title", empty)},
                {"body", textOr(data, "body", empty)},
                {"link", textOr(data, "link", none)},
                {"read_at", recordTimestamp(field(row, "read_at"))},
                {"created_at", recordTimestamp(field(row, "created_at"))}};
}

int64_t Notices::unreadOf(const Json& userId) {
    return db_
        ->value(
            "SELECT COUNT(*) FROM notifications WHERE notifiable_type = ? AND notifiable_id = ? AND read_at IS NULL",
            {kUserType, userId})
        .get<int64_t>();
}

Result Notices::notifications(Context& ctx) {
    Json data = Json::array();
    // Same-second notices: the later insert first.
    for (const Row& row : db_->all("SELECT * FROM notifications WHERE notifiable_type = ? AND notifiable_id = ? "
                                   "ORDER BY created_at DESC, rowid DESC LIMIT 30",
                                   {kUserType, ctx.user["id"]}))
        data.push_back(noticeRecord(row));
    return Json{{"data", std::move(data)}, {"unread", unreadOf(ctx.user["id"])}};
}

Result Notices::unreadCount(Context& ctx) { return Json{{"unread", unreadOf(ctx.user["id"])}}; }

Result Notices::readAllNotifications(Context& ctx) {
    const std::string now = calendar_.now();
    db_->run(
        "UPDATE notifications SET read_at = ?, updated_at = ? "
        "WHERE notifiable_type = ? AND notifiable_id = ? AND read_at IS NULL",
        {now, now, kUserType, ctx.user["id"]});
    return Json{{"unread", 0}};
}

Result Notices::readNotification(Context& ctx) {
    // Another user's notice is answered exactly like one that does not exist.
    const char* const find = "SELECT * FROM notifications WHERE id = ? AND notifiable_type = ? AND notifiable_id = ?";
    const Params key = {ctx.param("id"), kUserType, ctx.user["id"]};
    Row row = db_->get(find, key);
    if (row.is_null()) throw ApiError::notFound();
    if (row["read_at"].is_null()) {
        const std::string now = calendar_.now();
        db_->run("UPDATE notifications SET read_at = ?, updated_at = ? WHERE id = ?", {now, now, row["id"]});
        row = db_->get(find, key);
    }
    return Json{{"data", noticeRecord(row)}, {"unread", unreadOf(ctx.user["id"])}};
}

// Push delivery is the library server's; the local service accepts the calls and keeps nothing.
Result Notices::registerDeviceToken(Context&) { return created(Json{{"ok", true}}); }

Result Notices::removeDeviceToken(Context&) { return Json{{"ok", true}}; }

}  // namespace tomewright
